/*
 * Reads the header that every registration zone shares, in the base constructor, so the national
 * constructors can rely on issuingCountry being set.
 */
#include "mrz_parsing/VehicleRegParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

namespace {

// These are the same header positions as in the ICAO tables: code, sub code and three-letter
// country.
const TMrzPart P_DOCUMENT_CODE = newMrzPart("code", 0, 0, PC::DOCCODE, 1);
const TMrzPart P_DOCUMENT_SUB_CODE = newMrzPart("subcode", 0, 1, PC::NONE, 1);
const TMrzPart P_ISSUING_COUNTRY = newMrzPart("issue", 0, 2, PC::ALPHA_FILLER, 3);

}  // namespace

TVehicleRegParser::TVehicleRegParser(TMrzData& data) : TMrzBaseParser(data)
{
    documentCode = getPart(P_DOCUMENT_CODE);
    documentSubCode = getPart(P_DOCUMENT_SUB_CODE);
    issuingCountry = getPart(P_ISSUING_COUNTRY);
}

void TVehicleRegParser::writeDataFields(TMrzJsonWriter& data)
{
    TMrzBaseParser::writeDataFields(data);
    data.str("issuercode", issuingCountry);
    data.str("issuername", countryNameOfField(issuingCountry));
}

}  // namespace lintara
