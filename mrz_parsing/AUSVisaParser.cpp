/*
 * Reads the Australian visa label by cutting fixed parts out of its two lines in the constructor.
 * writeDataFields then writes them after the base members. The person count stays text until it is
 * written, when decimalOrZero turns it into an integer.
 */
#include "mrz_parsing/AUSVisaParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

namespace {

const TMrzPart P_DOCCODE = newMrzPart("doccode", 0, 0, PC::NONE, 1);
const TMrzPart P_VISA_NUMBER = newMrzPart("visanumber", 0, 1, PC::NONE, 12);
const TMrzPart P_PERSON_AMOUNT = newMrzPart("personamount", 0, 13, PC::NONE, 1);
const TMrzPart P_NAME_PARTS = newMrzPart("names", 0, 14, PC::NONE, 30);
const TMrzPart P_PPNUM = newMrzPart("passportnumber", 1, 0, PC::NONE, 14);
const TMrzPart P_PPNAT = newMrzPart("passportnationality", 1, 14, PC::NONE, 4);
const TMrzPart P_DOB = newMrzPart("dob", 1, 18, PC::NONE, 6);
const TMrzPart P_SEX = newMrzPart("sex", 1, 24, PC::NONE, 1);
const TMrzPart P_CLASSES = newMrzPart("classes", 1, 25, PC::NONE, 19);

// Digits only, read as a decimal number; anything else (a filler) is 0.
int32_t decimalOrZero(std::string_view text)
{
    // Ten or more digits could overflow int32_t, whose range holds every nine-digit value up to
    // 999999999. Such text, like empty text, gives 0. For example, "3" gives 3 and "<" gives 0.
    if (text.empty() || text.size() > 9) return 0;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

TAUSVisaParser::TAUSVisaParser(TMrzData& data) : TMrzBaseParser(data)
{
    documentCode = getPart(P_DOCCODE);
    // The label has no sub code of its own.
    documentSubCode.assign(1, '#');
    visaNumber = getPart(P_VISA_NUMBER);
    personAmount = getPart(P_PERSON_AMOUNT);

    rawName = getPart(P_NAME_PARTS);
    // The 30-character name is only split here; cleanMrzName is applied to each half when it is
    // written.
    splitMrzName(rawName, lastName, firstName);

    passportNumber = getPart(P_PPNUM);
    passportNationality = getPart(P_PPNAT);
    dateOfBirth = getPart(P_DOB);
    sex = getPart(P_SEX);
    classes = getPart(P_CLASSES);
}

void TAUSVisaParser::writeDataFields(TMrzJsonWriter& data)
{
    TMrzBaseParser::writeDataFields(data);
    data.str("visanumber", visaNumber);
    data.integer("numerofpersons", decimalOrZero(personAmount));
    data.str("firstname", cleanMrzName(firstName));
    data.str("lastname", cleanMrzName(lastName));
    data.str("passportnumber", passportNumber);
    // Fillers are stripped before the country lookup, so the name is looked up from the same code
    // that is written.
    const std::string nationalityCode = cleanFiller(passportNationality);
    data.str("nationalitycode", nationalityCode);
    data.str("nationalityname", countryNameOfField(nationalityCode));
    data.str("dateofbirth", mrzDateText(dateOfBirth, true, kMrzDateFormat, issueProc()));
    data.str("gendercode", sex);
    data.str("gendername", genderText(sex));
    data.str("classes", classes);
}

}  // namespace lintara
