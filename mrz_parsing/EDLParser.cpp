/*
 * Reads the single line that all EU licences share. The constructor reads code and sub code, then
 * readComposite reads the first 29 characters, the check digit after them and the key part,
 * verifies the digit and keeps a copy of the line. lineChangedSinceComposite compares that copy
 * with the current line, so a descendant that corrects the line afterwards can tell that it must
 * read the composite again.
 */
#include "mrz_parsing/EDLParser.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

// id, line, offset, corrector, length
const TMrzPart TEDLParser::P_DOCUMENT_CODE = newMrzPart("code", 0, 0, PC::DOCCODE, 1);
const TMrzPart TEDLParser::P_DOCUMENT_SUB_CODE = newMrzPart("subcode", 0, 1, PC::NONE, 1);
const TMrzPart TEDLParser::P_COMPOSITE_DATA = newMrzPart("comp", 0, 0, PC::NONE, 29);
const TMrzPart TEDLParser::P_COMPOSITE_CHECK = newMrzPart("cd_comp", 0, 29, PC::NUMERIC_FILLER, 1);
// Offsets 1 to 28: the composite data without the leading document code.
const TMrzPart TEDLParser::P_KEY_PART = newMrzPart("key", 0, 1, PC::NONE, 28);

TEDLParser::TEDLParser(TMrzData& data) : TMrzBaseParser(data)
{
    documentCode = getPart(P_DOCUMENT_CODE);
    documentSubCode = getPart(P_DOCUMENT_SUB_CODE);
    // Default verify: the composite record is written and isCompositCheckDigitOk is set here,
    // before any descendant reads its own parts.
    readComposite();
}

void TEDLParser::readComposite(bool verify)
{
    // Trailing fillers count 0 at the end of the data, so cleaning them off
    // leaves the check digit as it is.
    compositeData = getPart(P_COMPOSITE_DATA);
    checkDigitComposite = getPart(P_COMPOSITE_CHECK);
    keypart = getPart(P_KEY_PART);
    // Copied after the check digit's own corrector may already have rewritten the line, so only
    // later changes count as a difference.
    fCompositeLine = fRefData->GetLine(P_COMPOSITE_DATA.line);
    if (verify)
        isCompositCheckDigitOk = verifyCheckDigit("comp", "Composite", compositeData, checkDigitComposite);
}

bool TEDLParser::lineChangedSinceComposite() const
{
    return fRefData->GetLine(P_COMPOSITE_DATA.line) != fCompositeLine;
}

void TEDLParser::writeDataFields(TMrzJsonWriter& data)
{
    TMrzBaseParser::writeDataFields(data);
    data.str("composite", compositeData);
}

std::string TEDLParser::getKMRZ(bool) const
{
    return keypart;
}

bool TEDLParser::plausibleCorrect() const
{
    // Both parts are one character each, so only code "D" with sub code "1" passes.
    return documentCode + documentSubCode == "D1";
}

}  // namespace lintara
