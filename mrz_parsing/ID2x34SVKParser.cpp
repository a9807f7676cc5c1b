/*
 * Reads a Slovak card in the constructor, in order: the name from the first line, then the
 * document number with its check digit, nationality, birth date, sex and expiry through the shared
 * helpers. After them come the four-character personal number and the composite, each verified as
 * it is read. The composite is taken after the correctors have run on the earlier parts of the
 * second line, so it checks the corrected text. allCheckDigitsOK needs all five results.
 */
#include "mrz_parsing/ID2x34SVKParser.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

namespace {

const TMrzPart P_NAME_IDENTIFIERS = newMrzPart("name", 0, 5, PC::ALPHA_FILLER, 29);
const TMrzPart P_DOCUMENT_NUMBER = newMrzPart("docnum", 1, 0, PC::NONE, 9);
const TMrzPart P_DOCUMENT_NUMBER_CHECK_DIGIT = newMrzPart("cd_docnum", 1, 9, PC::NUMERIC_FILLER, 1);
const TMrzPart P_NATIONALITY = newMrzPart("nat", 1, 10, PC::ALPHA_FILLER, 3);
const TMrzPart P_DATE_OF_BIRTH = newMrzPart("dob", 1, 13, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_BIRTH_CHECK_DIGIT = newMrzPart("cd_dob", 1, 19, PC::NUMERIC_FILLER, 1);
const TMrzPart P_GENDER = newMrzPart("sex", 1, 20, PC::GENDER, 1);
const TMrzPart P_EXPIRY_DATE = newMrzPart("exp", 1, 21, PC::NUMERIC, 6);
const TMrzPart P_EXPIRY_DATE_CHECK_DIGIT = newMrzPart("cd_exp", 1, 27, PC::NUMERIC_FILLER, 1);
const TMrzPart P_PERSONAL_NUMBER = newMrzPart("pers", 1, 28, PC::NONE, 4);
// No corrector here, so this digit is verified as read.
const TMrzPart P_PERSONAL_NUMBER_CHECK_DIGIT = newMrzPart("cd_pers", 1, 32, PC::NONE, 1);
// Offsets 0 to 32 of the second line, which covers every part of that line above; the composite's
// own digit at 33 is left out.
const TMrzPart P_COMPOSITE = newMrzPart("comp", 1, 0, PC::NONE, 33);
const TMrzPart P_COMPOSITE_CHECK_DIGIT = newMrzPart("cd_comp", 1, 33, PC::NONE, 1);
// No optional data follows the number, so the long-number rule never applies.
const TMrzPart P_NO_OPTIONAL_DATA = newMrzPart("", 0, 0, PC::NONE, 0);

}  // namespace

TID2x34SVKParser::TID2x34SVKParser(TMrzData& data) : TID2x34Parser(data)
{
    readName(data, P_NAME_IDENTIFIERS);
    readDocumentNumber(data, P_DOCUMENT_NUMBER, P_DOCUMENT_NUMBER_CHECK_DIGIT, P_NO_OPTIONAL_DATA);
    nationality = getPart(P_NATIONALITY);

    readBirthGenderExpiry(P_DATE_OF_BIRTH, P_DATE_OF_BIRTH_CHECK_DIGIT, P_GENDER, P_EXPIRY_DATE,
                          P_EXPIRY_DATE_CHECK_DIGIT);

    // Four characters, so automatic cleaning strips trailing fillers before the check below.
    personalNumber = getPart(P_PERSONAL_NUMBER);
    checkDigitPersonalNumber = getPart(P_PERSONAL_NUMBER_CHECK_DIGIT);
    // Plain verifyCheckDigit: a read digit with a character outside the MRZ alphabet in the number
    // ends the parse with EMrzError.
    isCheckDigitPersonalNumberOk =
        verifyCheckDigit("pers", "Personal Number", personalNumber, checkDigitPersonalNumber);

    // Line 2 up to its last character; only trailing fillers are cleaned
    // off, which leaves the check digit as it is.
    composite = getPart(P_COMPOSITE);
    checkDigitComposite = getPart(P_COMPOSITE_CHECK_DIGIT);
    // verifyOrFail because the composite includes the sex position, which the gender corrector may
    // set to a character outside the alphabet.
    isCompositeCheckDigitCorrect = verifyOrFail("comp", "Composite", composite, checkDigitComposite);
}

void TID2x34SVKParser::writeDataFields(TMrzJsonWriter& data)
{
    TID2x34Parser::writeDataFields(data);
    data.str("composite", composite);
}

// Gives the shared ICAO output this card's four-character number.
std::string_view TID2x34SVKParser::personalNumberField() const
{
    return personalNumber;
}

bool TID2x34SVKParser::allCheckDigitsOK() const
{
    // Name and nationality carry no check digit and take no part in this test.
    return isCheckDigitPersonalNumberOk && isCompositeCheckDigitCorrect && isDateOfBirthCheckDigitCorrect &&
           isDateOfExpiryCheckDigitCorrect && isDocumentNumberCheckDigitCorrect;
}

}  // namespace lintara
