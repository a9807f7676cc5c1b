#include "mrz_parsing/EDLFRAParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

// id, line, offset, corrector, length
const TMrzPart TEDLFRAParser::P_ISSUING_AUTHORITY = newMrzPart("issuer", 0, 2, PC::ALPHA_FILLER, 3);
const TMrzPart TEDLFRAParser::P_DOCUMENT_NUMBER = newMrzPart("docnum", 0, 5, PC::NONE, 9);
const TMrzPart TEDLFRAParser::P_COMPOSITE_SMALL = newMrzPart("comp_small", 0, 0, PC::NONE, 14);
const TMrzPart TEDLFRAParser::P_COMPOSITE_SMALL_CHECK_DIGIT =
    newMrzPart("cd_comp_small", 0, 14, PC::NUMERIC_FILLER, 1);
const TMrzPart TEDLFRAParser::P_EXPIRATION_DATE = newMrzPart("exp", 0, 15, PC::NUMERIC, 6);
const TMrzPart TEDLFRAParser::P_LASTNAME = newMrzPart("lastname", 0, 21, PC::ALPHA_FILLER, 8);

TEDLFRAParser::TEDLFRAParser(TMrzData& data) : TEDLIssuerParser(data)
{
    issuingAuthority = getPart(P_ISSUING_AUTHORITY);
    docNumber = getPart(P_DOCUMENT_NUMBER);
    compositeSmall = getPart(P_COMPOSITE_SMALL);
    checkDigitCompositeSmall = getPart(P_COMPOSITE_SMALL_CHECK_DIGIT);

    // The O->0 trial runs on the short composite as written, fillers kept:
    // the candidate then has the part's length, so the line keeps its 30
    // characters and every later part stays in place (trailing fillers count
    // 0, so the check digit is the cleaned text's).
    const std::string asWritten = getPartValue(P_COMPOSITE_SMALL.id);
    const std::string candidate =
        MrzCorrectorProvider->subDocNumChecks(asWritten, 5, 9, checkDigitCompositeSmall);
    if (candidate.size() == asWritten.size() && candidate != asWritten) {
        fRefData->replacePart(P_COMPOSITE_SMALL, candidate);
        docNumber = getPart(P_DOCUMENT_NUMBER);
        compositeSmall = getPart(P_COMPOSITE_SMALL);
        readComposite();
    }
    checkDigitCompositeSmallOk =
        verifyCheckDigit("compsmall", "Composite Small", compositeSmall, checkDigitCompositeSmall);

    expirationDate = getPart(P_EXPIRATION_DATE);
    lastName = trimMrzText(fillersToBlanks(getPart(P_LASTNAME)));

    // With usecorrector on the expiry date and the surname may have been
    // corrected after the composite was read: the composite check and the key
    // part are then taken over the line as it now stands.
    if (lineChangedSinceComposite()) readComposite();
}

void TEDLFRAParser::writeDataFields(TMrzJsonWriter& data)
{
    TEDLIssuerParser::writeDataFields(data);
    data.str("documentnumber", docNumber);
    data.str("compositesmall", compositeSmall);
    data.str("expirationdate", mrzDateText(expirationDate, false, kMrzDateFormat, issueProc()));
    data.str("lastname", cleanMrzName(lastName));
}

void TEDLFRAParser::buildChecks(TMrzJsonWriter& checks)
{
    TEDLIssuerParser::buildChecks(checks);
    writeExpiryCheck(checks, expirationDate);
}

}  // namespace lintara
