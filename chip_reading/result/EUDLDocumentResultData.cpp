#include "chip_reading/result/EUDLDocumentResultData.h"

#include <utility>

namespace sorvane {

TEUDLDocumentResultData::TEUDLDocumentResultData(TMrzParser parser)
    : TDocumentResultData(docEUEDL, std::move(parser))
{
}

void TEUDLDocumentResultData::fromOCR(const std::string& aMRZ)
{
    const auto res = parseOCR(aMRZ);
    if (!res) return;
    kMRZ = res->KMRZFixed();
    docCode = res->dataValue("documentcode");
    docSubCode = res->dataValue("documentsubcode");
    issuer = res->dataValue("issuercode");
    // Only the Dutch licence's MRZ holds the document number as such.
    if (res->ParserType() == "EUDL_NLD") documentNumber = res->dataValue("documentnumber");
}

}  // namespace sorvane
