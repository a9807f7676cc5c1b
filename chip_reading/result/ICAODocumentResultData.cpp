/*
 * Fills passport and identity-card result data from the host's MRZ text.
 */
#include "chip_reading/result/ICAODocumentResultData.h"

#include <utility>

namespace sorvane {

TICAODocumentResultData::TICAODocumentResultData(TMrzParser parser)
    : TDocumentResultData(docICAO, std::move(parser))
{
}

void TICAODocumentResultData::fromOCR(const std::string& aMRZ)
{
    const auto res = parseOCR(aMRZ);
    // If the MRZ cannot be parsed, every field keeps its earlier value.
    if (!res) return;
    kMRZ = res->KMRZFixed();
    docCode = res->dataValue("documentcode");
    docSubCode = res->dataValue("documentsubcode");
    issuer = res->dataValue("issuercode");
    firstName = res->dataValue("firstname");
    lastName = res->dataValue("lastname");
    documentNumber = res->dataValue("documentnumber");
    personalNumber = res->dataValue("personalnumber");
    nationality = res->dataValue("nationalitycode");
    gender = res->dataValue("gendercode");
    optionalData2 = res->dataValue("optional2");
    // Built even when a part is empty. For example, an empty first name and the last name "DOE"
    // give " DOE".
    fullName = firstName + " " + lastName;
    birthDate = res->DateOfBirth();
    expirationDate = res->DateOfExpiry();
    refugeeID = res->RefugeeDocCode();
    refugeeName = res->RefugeeDocName();
    refugeeDesc = res->RefugeeDocDesc();
}

}  // namespace sorvane
