/*
 * Reads the Dutch licence's parts in the constructor: issuer at offsets 2 to 4, the version
 * character at 5 and the ten-character number from 6. It also records whether that number passes
 * its own test, which allCheckDigitsOK requires.
 */
#include "mrz_parsing/EDLNLDParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

// id, line, offset, corrector, length
const TMrzPart TEDLNLDParser::P_DOCUMENT_NUMBER = newMrzPart("docnum", 0, 6, PC::NONE, 10);
const TMrzPart TEDLNLDParser::P_ISSUING_AUTHORITY = newMrzPart("issue", 0, 2, PC::NONE, 3);
const TMrzPart TEDLNLDParser::P_DOCUMENT_BAP_CODE = newMrzPart("bap", 0, 5, PC::NONE, 1);

TEDLNLDParser::TEDLNLDParser(TMrzData& data) : TEDLIssuerParser(data)
{
    documentNumber = getPart(P_DOCUMENT_NUMBER);
    bapCode = getPart(P_DOCUMENT_BAP_CODE);
    issuingAuthority = getPart(P_ISSUING_AUTHORITY);
    // Tested on the cleaned number, so trailing fillers are stripped before the test.
    isDocNumRBWCheck = dutchLicenceNumberOk(documentNumber);
}

void TEDLNLDParser::writeDataFields(TMrzJsonWriter& data)
{
    TEDLIssuerParser::writeDataFields(data);
    data.str("documentnumber", documentNumber);
    data.str("versionid", bapCode);
}

}  // namespace lintara
