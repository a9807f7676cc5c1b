#include "mrz_parsing/TD2FraParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

namespace {

// Part table: id, line, offset, corrector, length. The issue date and the
// issuing department lie inside the document number; the two composite parts
// share one id, so the one extracted last (line 1) is the one recorded.
const TMrzPart P_DOCUMENT_CODE = newMrzPart("code", 0, 0, PC::DOCCODE, 1);
const TMrzPart P_DOCUMENT_SUB_CODE = newMrzPart("subcode", 0, 1, PC::NONE, 1);
const TMrzPart P_ISSUING_COUNTRY = newMrzPart("issue", 0, 2, PC::ALPHA_FILLER, 3);
const TMrzPart P_LAST_NAME = newMrzPart("lastname", 0, 5, PC::ALPHA_FILLER, 25);
const TMrzPart P_PERSONAL_NUMBER = newMrzPart("opt1", 0, 30, PC::NONE, 6);
const TMrzPart P_DATE_OF_ISSUE = newMrzPart("issuedate", 1, 0, PC::NUMERIC, 4);
const TMrzPart P_ISSUING_DEPARTMENT = newMrzPart("issuedep", 1, 4, PC::NONE, 2);
const TMrzPart P_DOCUMENT_NUMBER = newMrzPart("docnum", 1, 0, PC::NONE, 12);
const TMrzPart P_DOCUMENT_NUMBER_CHECK_DIGIT = newMrzPart("dc_docnum", 1, 12, PC::NUMERIC_FILLER, 1);
const TMrzPart P_FIRST_NAME = newMrzPart("firstname", 1, 13, PC::ALPHA_FILLER, 14);
const TMrzPart P_DATE_OF_BIRTH = newMrzPart("dob", 1, 27, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_BIRTH_CHECK_DIGIT = newMrzPart("dc_dob", 1, 33, PC::NUMERIC_FILLER, 1);
const TMrzPart P_GENDER = newMrzPart("sex", 1, 34, PC::GENDER, 1);
const TMrzPart P_COMPOSITE1 = newMrzPart("comp", 0, 0, PC::NONE, 36);
const TMrzPart P_COMPOSITE2 = newMrzPart("comp", 1, 0, PC::NONE, 35);
const TMrzPart P_COMPOSITE_CHECK_DIGIT = newMrzPart("dc_comp", 1, 35, PC::NONE, 1);

std::string withoutFillers(std::string text)
{
    std::erase(text, '<');
    return text;
}

}  // namespace

TTD2FraParser::TTD2FraParser(TMrzData& data) : TTDParser(data)
{
    documentCode = getPart(P_DOCUMENT_CODE);
    documentSubCode = getPart(P_DOCUMENT_SUB_CODE);
    issuingCountry = getPart(P_ISSUING_COUNTRY);

    // The parts of a surname are joined without a blank on this card.
    lastName = trimMrzText(withoutFillers(getPart(P_LAST_NAME)));

    optionalData1 = getPart(P_PERSONAL_NUMBER);
    nationality = issuingCountry;

    issueDate = getPart(P_DATE_OF_ISSUE);
    issueDept = getPart(P_ISSUING_DEPARTMENT);

    documentNumber = getPart(P_DOCUMENT_NUMBER);
    checkDigitDocnumber = getPart(P_DOCUMENT_NUMBER_CHECK_DIGIT);
    isDocumentNumberCheckDigitCorrect =
        verifyCheckDigit("docnum", "Document Number", documentNumber, checkDigitDocnumber);

    firstName = trimMrzText(fillersToBlanks(getPart(P_FIRST_NAME)));

    readDate(P_DATE_OF_BIRTH, dateOfBirth, rawDateOfBirth);
    checkDigitDateOfBirth = getPart(P_DATE_OF_BIRTH_CHECK_DIGIT);
    isDateOfBirthCheckDigitCorrect =
        verifyCheckDigit("dob", "Date of Birth", dateOfBirth, checkDigitDateOfBirth);

    gender = getPart(P_GENDER);

    // The check digit covers every character of both lines as printed; the
    // fillers at the end of line 1 count, or the weights of line 2 shift.
    const std::string line2 = getPart(P_COMPOSITE2, true);
    const std::string line1 = getPart(P_COMPOSITE1, true);
    compositeData = line1 + line2;

    checkDigitComposite = getPart(P_COMPOSITE_CHECK_DIGIT);
    try {
        isCompositeCheckDigitCorrect =
            verifyCheckDigit("comp", "Composite", compositeData, checkDigitComposite);
    } catch (const EMrzError&) {
        // A corrected sex code can leave a character outside the MRZ
        // alphabet ("7" read as ">"): the check fails, the parse goes on.
        addCheckDigitInfo("comp", "Composite", compositeData, checkDigitComposite, "*");
        isCompositeCheckDigitCorrect = false;
    }
}

void TTD2FraParser::writeDataFields(TMrzJsonWriter& data)
{
    TTDParser::writeDataFields(data);
    // Year and month only: the day is today's (as for every date written
    // with a missing pair).
    data.str("issuedate", mrzDateText(issueDate, false, kMrzDateFormat, issueProc()));
    data.str("issuedepartment", issueDept);
    data.str("composite", compositeData);
}

bool TTD2FraParser::allCheckDigitsOK() const
{
    return isDocumentNumberCheckDigitCorrect && isDateOfBirthCheckDigitCorrect &&
           isCompositeCheckDigitCorrect;
}

bool TTD2FraParser::assumeKeyDataOk() const
{
    return isDocumentNumberCheckDigitCorrect && isDateOfBirthCheckDigitCorrect;
}

std::string TTD2FraParser::getKMRZ(bool fix) const
{
    // The birth date as written (fillers kept), like the ICAO key.
    if (fix) return checkDigitPlusData(documentNumber) + checkDigitPlusData(rawDateOfBirth);
    return documentNumber + checkDigitDocnumber + rawDateOfBirth + checkDigitDateOfBirth;
}

}  // namespace lintara
