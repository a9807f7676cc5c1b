/*
 * Parses the three ICAO 9303 sizes from fixed part tables. Each constructor reads the header, then
 * the document number (with the long-number continuation taken from the optional data), the dates
 * and their check digits, the nationality, the composite and the name, in the order its layout
 * needs. The shared TTDParser methods fill the public fields and record a verdict for each check
 * digit. postParse splits the personal number out of "opt1" and drops the composite for visas.
 * writeDataFields and buildChecks turn the fields into output.
 */
#include "mrz_parsing/TDParser.h"

#include <string_view>

#include "mrz_parsing/MrzDataFormatUtils.h"
#include "mrz_parsing/MrzSettings.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

namespace {

// Part tables: id, line, offset, corrector, length.
namespace td1 {
const TMrzPart P_DOCUMENT_CODE = newMrzPart("code", 0, 0, PC::DOCCODE, 1);
const TMrzPart P_DOCUMENT_SUB_CODE = newMrzPart("subcode", 0, 1, PC::NONE, 1);
const TMrzPart P_ISSUING_COUNTRY = newMrzPart("issue", 0, 2, PC::ALPHA_FILLER, 3);
const TMrzPart P_DOCUMENT_NUMBER = newMrzPart("docnum", 0, 5, PC::NONE, 9);
// This position may hold "<", which readDocumentNumber reads as the long document number continued
// in opt1.
const TMrzPart P_DOCUMENT_NUMBER_CHECK_DIGIT = newMrzPart("cd_docnum", 0, 14, PC::NUMERIC_FILLER, 1);
const TMrzPart P_OPTIONAL_DATA_1 = newMrzPart("opt1", 0, 15, PC::NONE, 15);
const TMrzPart P_DATE_OF_BIRTH = newMrzPart("dob", 1, 0, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_BIRTH_CHECK_DIGIT = newMrzPart("cd_dob", 1, 6, PC::NUMERIC_FILLER, 1);
const TMrzPart P_GENDER = newMrzPart("sex", 1, 7, PC::GENDER, 1);
const TMrzPart P_DATE_OF_EXPIRY = newMrzPart("exp", 1, 8, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_EXPIRY_CHECK_DIGIT = newMrzPart("cd_exp", 1, 14, PC::NUMERIC_FILLER, 1);
const TMrzPart P_NATIONALITY = newMrzPart("nat", 1, 15, PC::ALPHA_FILLER, 3);
const TMrzPart P_OPTIONAL_DATA_2 = newMrzPart("opt2", 1, 18, PC::NONE, 11);
const TMrzPart P_COMPOSITE_CHECK_DIGIT = newMrzPart("cd_comp", 1, 29, PC::NUMERIC_FILLER, 1);
const TMrzPart P_NAME_IDENTIFIERS = newMrzPart("name", 2, 0, PC::ALPHA_FILLER, 30);
}  // namespace td1

namespace td2 {
const TMrzPart P_DOCUMENT_CODE = newMrzPart("code", 0, 0, PC::DOCCODE, 1);
const TMrzPart P_DOCUMENT_SUB_CODE = newMrzPart("subcode", 0, 1, PC::NONE, 1);
const TMrzPart P_ISSUING_COUNTRY = newMrzPart("issue", 0, 2, PC::ALPHA_FILLER, 3);
const TMrzPart P_NAME_IDENTIFIERS = newMrzPart("name", 0, 5, PC::ALPHA_FILLER, 31);
const TMrzPart P_DOCUMENT_NUMBER = newMrzPart("docnum", 1, 0, PC::NONE, 9);
const TMrzPart P_DOCUMENT_NUMBER_CHECK_DIGIT = newMrzPart("dc_docnum", 1, 9, PC::NUMERIC_FILLER, 1);
const TMrzPart P_NATIONALITY = newMrzPart("nat", 1, 10, PC::ALPHA_FILLER, 3);
const TMrzPart P_DATE_OF_BIRTH = newMrzPart("dob", 1, 13, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_BIRTH_CHECK_DIGIT = newMrzPart("cd_dob", 1, 19, PC::NUMERIC_FILLER, 1);
const TMrzPart P_GENDER = newMrzPart("sex", 1, 20, PC::GENDER, 1);
const TMrzPart P_DATE_OF_EXPIRY = newMrzPart("exp", 1, 21, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_EXPIRY_CHECK_DIGIT = newMrzPart("dc_exp", 1, 27, PC::NUMERIC_FILLER, 1);
const TMrzPart P_OPTIONAL_DATA = newMrzPart("opt1", 1, 28, PC::NONE, 7);
const TMrzPart P_COMPOSITE_CHECK_DIGIT = newMrzPart("cd_comp", 1, 35, PC::NUMERIC_FILLER, 1);
}  // namespace td2

namespace td3 {
const TMrzPart P_DOCUMENT_CODE = newMrzPart("code", 0, 0, PC::DOCCODE, 1);
const TMrzPart P_DOCUMENT_SUB_CODE = newMrzPart("subcode", 0, 1, PC::NONE, 1);
const TMrzPart P_ISSUING_COUNTRY = newMrzPart("issue", 0, 2, PC::ALPHA_FILLER, 3);
const TMrzPart P_NAME_IDENTIFIERS = newMrzPart("name", 0, 5, PC::ALPHA_FILLER, 39);
const TMrzPart P_DOCUMENT_NUMBER = newMrzPart("docnum", 1, 0, PC::NONE, 9);
const TMrzPart P_DOCUMENT_NUMBER_CHECK_DIGIT = newMrzPart("cd_docnum", 1, 9, PC::NUMERIC_FILLER, 1);
const TMrzPart P_NATIONALITY = newMrzPart("nat", 1, 10, PC::ALPHA_FILLER, 3);
const TMrzPart P_DATE_OF_BIRTH = newMrzPart("dob", 1, 13, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_BIRTH_CHECK_DIGIT = newMrzPart("cd_dob", 1, 19, PC::NUMERIC_FILLER, 1);
const TMrzPart P_GENDER = newMrzPart("sex", 1, 20, PC::GENDER, 1);
const TMrzPart P_DATE_OF_EXPIRY = newMrzPart("exp", 1, 21, PC::NUMERIC, 6);
const TMrzPart P_DATE_OF_EXPIRY_CHECK_DIGIT = newMrzPart("cd_exp", 1, 27, PC::NUMERIC_FILLER, 1);
// Covers the personal number and its check digit (positions 29 to 43).
const TMrzPart P_OPTIONAL_DATA = newMrzPart("opt1", 1, 28, PC::NONE, 15);
// Part of the layout, never extracted: "opt1" carries it.
[[maybe_unused]] const TMrzPart P_OPTIONAL_DATA_CHECK_DIGIT =
    newMrzPart("cd_opt1", 1, 42, PC::NUMERIC_FILLER, 1);
const TMrzPart P_COMPOSITE_CHECK_DIGIT = newMrzPart("cd_comp", 1, 43, PC::NUMERIC_FILLER, 1);
}  // namespace td3

}  // namespace

// ---------------------------------------------------------------------------
// TTDParser

TTDParser::TTDParser(TMrzData& data) : TMrzBaseParser(data) {}

// raw keeps the text as read, because the key MRZ text and the composite use it. cleaned goes
// through cleanPart only when AutoCleanParts is on; otherwise both hold the same text.
void TTDParser::readDate(const TMrzPart& part, std::string& cleaned, std::string& raw)
{
    raw = getPart(part, true);
    cleaned = AutoCleanParts() ? cleanPart(raw) : raw;
}

void TTDParser::readDocumentNumber(TMrzData& data, const TMrzPart& numberPart, const TMrzPart& checkPart,
                                   const TMrzPart& optionalPart)
{
    const std::string d = getPart(data, numberPart, true);
    const std::string c = getPart(data, checkPart, true);
    const std::string o = getPart(data, optionalPart, true);

    // 1-based position of the first filler of the optional data, 0 for none.
    const size_t firstFiller = o.find('<');
    // Example for TD1: number "D23145890", check "<" and opt1 "7345<<<<<<<<<<<". The first "<" is
    // at index 4, so p = 5. The check digit is o[3] = "5" and documentNumber becomes "D23145890" +
    // "734" = "D23145890734".
    const size_t p = firstFiller == std::string::npos ? 0 : firstFiller + 1;
    // A "<" check with the filler first in opt1 (p = 1), or with no filler at all (p = 0), is not
    // the long form. The number is then d alone and its check stays "<".
    const bool isLong = c == "<" && p >= 2;
    if (isLong) {
        checkDigitDocnumber = std::string(1, o[p - 2]);
        documentNumber = d + o.substr(0, p - 2);
    } else {
        documentNumber = d;
        checkDigitDocnumber = c;
    }
    const std::string asRead = documentNumber;

    if (mrzParams().usecorrector) {
        const std::string n = MrzCorrectorProvider->docNumChecks(documentNumber, checkDigitDocnumber);
        if (n != documentNumber) {
            // In the long form n is longer than the number part, so only its first d.size()
            // characters are written back there.
            bool changed = data.replacePart(numberPart, n.substr(0, d.size()));
            if (isLong) {
                // The number's continuation goes back where it was read; the
                // check position keeps its "<". documentNumber stays as read.
                TMrzPart continuation = optionalPart;
                continuation.length = static_cast<int32_t>(p - 2);
                // replacePart is evaluated before the ||, so the continuation is written even when
                // the number part already changed.
                changed = data.replacePart(continuation, n.substr(d.size())) || changed;
            } else {
                documentNumber = n;
            }
            if (changed) markCorrected();
        }
    }

    // Verified on the number as read, before any correction.
    isDocumentNumberCheckDigitCorrect =
        verifyCheckDigit("docnum", "Document Number", asRead, checkDigitDocnumber);
}

void TTDParser::readName(TMrzData& data, const TMrzPart& namePart)
{
    rawName = getPart(data, namePart);
    splitMrzName(rawName, lastName, firstName);
}

// Compares against checkDigitComposite, so each constructor sets that field before calling here.
void TTDParser::verifyComposite(std::string compositeData)
{
    isCompositeCheckDigitCorrect =
        verifyCheckDigit("comp", "Composite", std::move(compositeData), checkDigitComposite);
}

// Leaves out the composite, so a zone whose optional data is misread can still pass on the key
// fields.
bool TTDParser::keyCheckDigitsOk() const
{
    return isDocumentNumberCheckDigitCorrect && isDateOfBirthCheckDigitCorrect &&
           isDateOfExpiryCheckDigitCorrect;
}

// Builds the key fields in key-MRZ order, with the dates as written. Without fix, the check digits
// as read are used, so a misread digit stays in the text; e.g. "L898902C3" "6" "740812" "2"
// "120415" "9". In the long form documentNumber holds all 12 characters.
std::string TTDParser::getTDKmrz(bool fix) const
{
    if (fix)
        return joined({checkDigitPlusData(documentNumber), checkDigitPlusData(rawDateOfBirth),
                       checkDigitPlusData(rawDateOfExpiry)});
    return joined({documentNumber, checkDigitDocnumber, rawDateOfBirth, checkDigitDateOfBirth,
                   rawDateOfExpiry, checkDigitExpiryDate});
}

// Uses the cleaned dates: fillers pass, but any other letter makes plausibleCorrect false in the
// subclasses.
bool TTDParser::datesNumeric() const
{
    return digitsOnly(dateOfBirth, true) && digitsOnly(dateOfExpiry, true);
}

// The personal number's verdict sits in isCheckPersnumOk and is not required here.
bool TTDParser::allCheckDigitsOK() const
{
    return isDocumentNumberCheckDigitCorrect && isCompositeCheckDigitCorrect &&
           isDateOfBirthCheckDigitCorrect && isDateOfExpiryCheckDigitCorrect;
}

TMRZDocDataNfcType TTDParser::docDataType() const
{
    return TMRZDocDataNfcType::NFC_ICAO;
}

void TTDParser::postParse()
{
    isVISA = documentCode == "V";

    // The last character of opt1 is taken as the personal number's check digit. For TD3,
    // "ZE184226B<<<<<1" gives data "ZE184226B<<<<<", check "1" and personalNumber "ZE184226B". An
    // empty opt1 leaves both empty.
    const std::string o = getPartValue("opt1");
    const std::string data = o.empty() ? std::string() : o.substr(0, o.size() - 1);
    checkDigitPersNum = o.empty() ? std::string() : o.substr(o.size() - 1);
    personalNumber = trimMrzText(fillersToBlanks(data));

    if (isVISA) {
        // Visas carry no composite check digit.
        removeCheckDigitInfo("comp");
        checkDigitComposite.clear();
        // Set to true so that a visa's missing composite does not fail allCheckDigitsOK.
        isCompositeCheckDigitCorrect = true;
    } else if (checkDigitPersNum != "<" && !personalNumber.empty()) {
        isCheckPersnumOk = verifyCheckDigit("persnum", "Personal Number", data, checkDigitPersNum);
    }
}

void TTDParser::writeDataFields(TMrzJsonWriter& data)
{
    TMrzBaseParser::writeDataFields(data);
    // A Dutch personal number that passes the eleven test is the "bsn" and
    // also stands in "optional1".
    const bool bsn = issuingCountry == "NLD" && !personalNumber.empty() && elevenTestOk(personalNumber);
    data.str("issuercode", issuingCountry);
    data.str("issuername", countryNameOfField(issuingCountry));
    data.str("documentnumber", documentNumber);
    data.str("optional1", bsn ? personalNumber : optionalData1);
    data.str("optional2", optionalData2);
    data.str("nationalitycode", nationality);
    data.str("nationalityname", countryNameOfField(nationality));
    data.str("gendercode", gender);
    data.str("gendername", genderText(gender));
    data.str("personalnumber", personalNumberField());
    data.str("firstname", cleanMrzName(firstName));
    data.str("lastname", cleanMrzName(lastName));
    std::string rest, prefix;
    splitSurnamePrefix(lastName, rest, prefix);
    data.str("parsedlastname", rest);
    data.str("parsednameprefix", prefix);
    data.str("initials", makeInitials(firstName));

    const TMrzIssueProc onIssue = issueProc();
    data.str("expirationdate", mrzDateText(dateOfExpiry, false, kMrzDateFormat, onIssue));
    // The birth date is parsed once; both its text and the age come from that result.
    const TIcaoDate birth = parseIcaoDate(dateOfBirth, true);
    data.str("birthdate", icaoDateText(birth));
    const std::optional<int32_t> age = AgeInYears(icaoDateToDateTime(birth, onIssue));
    // No whole-number age for a birth date that is unknown: "000000", no
    // calendar date, or a year written as fillers. A reader that finds no
    // "age" gives no verdict of age.
    const bool yearKnown = rawDateOfBirth.size() >= 2 && digitsOnly(rawDateOfBirth.substr(0, 2), false);
    if (age && yearKnown) data.integer("age", *age);
    if (bsn) data.str("bsn", personalNumber);
}

// The view points into personalNumber, so it is valid only while this parser lives and the field
// is unchanged. Derived parsers override it to report another value.
std::string_view TTDParser::personalNumberField() const
{
    return personalNumber;
}

void TTDParser::buildChecks(TMrzJsonWriter& checks)
{
    TMrzBaseParser::buildChecks(checks);
    // The validity check uses the cleaned expiry date, not the raw one.
    writeExpiryCheck(checks, dateOfExpiry);
}

void TTDParser::readBirthGenderExpiry(const TMrzPart& birth, const TMrzPart& birthCheck,
                                      const TMrzPart& genderPart, const TMrzPart& expiry,
                                      const TMrzPart& expiryCheck)
{
    // Both check digits are verified over the cleaned dates, while the composite and the key MRZ
    // use the raw ones. With AutoCleanParts off, the two are the same text.
    readDate(birth, dateOfBirth, rawDateOfBirth);
    checkDigitDateOfBirth = getPart(birthCheck);
    isDateOfBirthCheckDigitCorrect =
        verifyCheckDigit("dob", "Date of Birth", dateOfBirth, checkDigitDateOfBirth);

    gender = getPart(genderPart);
    readDate(expiry, dateOfExpiry, rawDateOfExpiry);
    checkDigitExpiryDate = getPart(expiryCheck);
    isDateOfExpiryCheckDigitCorrect =
        verifyCheckDigit("exp", "Expiration Date", dateOfExpiry, checkDigitExpiryDate);
}

// ---------------------------------------------------------------------------
// TD1: three lines of 30

TTD1Parser::TTD1Parser(TMrzData& data) : TTDParser(data)
{
    using namespace td1;
    documentCode = getPart(P_DOCUMENT_CODE);
    documentSubCode = getPart(P_DOCUMENT_SUB_CODE);
    issuingCountry = getPart(P_ISSUING_COUNTRY);

    readDocumentNumber(data, P_DOCUMENT_NUMBER, P_DOCUMENT_NUMBER_CHECK_DIGIT, P_OPTIONAL_DATA_1);
    // opt1 is read whole even in the long form, where it begins with the number's continuation.
    optionalData1 = getPart(P_OPTIONAL_DATA_1);

    readBirthGenderExpiry(P_DATE_OF_BIRTH, P_DATE_OF_BIRTH_CHECK_DIGIT, P_GENDER, P_DATE_OF_EXPIRY,
                          P_DATE_OF_EXPIRY_CHECK_DIGIT);

    nationality = getPart(P_NATIONALITY);
    optionalData2 = getPart(P_OPTIONAL_DATA_2);
    checkDigitComposite = getPart(P_COMPOSITE_CHECK_DIGIT);

    // Upper line from the number on, then the dates with their check digits
    // and the second optional data (ICAO 9303), the dates as written.
    verifyComposite(joined({getPart(P_DOCUMENT_NUMBER, true), getPart(P_DOCUMENT_NUMBER_CHECK_DIGIT, true),
                            getPartValue("opt1"), rawDateOfBirth, checkDigitDateOfBirth, rawDateOfExpiry,
                            checkDigitExpiryDate, optionalData2}));

    readName(data, P_NAME_IDENTIFIERS);
}

// ---------------------------------------------------------------------------
// TD2: two lines of 36 (also the MRV-B visa)

TTD2Parser::TTD2Parser(TMrzData& data) : TTDParser(data)
{
    using namespace td2;
    documentCode = getPart(P_DOCUMENT_CODE);
    documentSubCode = getPart(P_DOCUMENT_SUB_CODE);
    issuingCountry = getPart(P_ISSUING_COUNTRY);

    readDocumentNumber(data, P_DOCUMENT_NUMBER, P_DOCUMENT_NUMBER_CHECK_DIGIT, P_OPTIONAL_DATA);
    optionalData1 = getPart(P_OPTIONAL_DATA);

    readBirthGenderExpiry(P_DATE_OF_BIRTH, P_DATE_OF_BIRTH_CHECK_DIGIT, P_GENDER, P_DATE_OF_EXPIRY,
                          P_DATE_OF_EXPIRY_CHECK_DIGIT);

    nationality = getPart(P_NATIONALITY);
    checkDigitComposite = getPart(P_COMPOSITE_CHECK_DIGIT);

    // TD2 and TD3 put the optional data last in the composite, whereas TD1 puts it right after the
    // number's check digit. In each layout the number comes from its 9-character part rather than
    // documentNumber, so a long number enters through opt1.
    verifyComposite(joined({getPart(P_DOCUMENT_NUMBER, true), getPart(P_DOCUMENT_NUMBER_CHECK_DIGIT, true),
                            rawDateOfBirth, checkDigitDateOfBirth, rawDateOfExpiry, checkDigitExpiryDate,
                            getPartValue("opt1")}));

    readName(data, P_NAME_IDENTIFIERS);
}

// ---------------------------------------------------------------------------
// TD3: two lines of 44 (also the MRV-A visa)

TTD3Parser::TTD3Parser(TMrzData& data) : TTDParser(data)
{
    using namespace td3;
    documentCode = getPart(P_DOCUMENT_CODE);
    documentSubCode = getPart(P_DOCUMENT_SUB_CODE);
    issuingCountry = getPart(P_ISSUING_COUNTRY);

    readDocumentNumber(data, P_DOCUMENT_NUMBER, P_DOCUMENT_NUMBER_CHECK_DIGIT, P_OPTIONAL_DATA);
    readName(data, P_NAME_IDENTIFIERS);

    readBirthGenderExpiry(P_DATE_OF_BIRTH, P_DATE_OF_BIRTH_CHECK_DIGIT, P_GENDER, P_DATE_OF_EXPIRY,
                          P_DATE_OF_EXPIRY_CHECK_DIGIT);

    nationality = getPart(P_NATIONALITY);
    optionalData1 = getPart(P_OPTIONAL_DATA);
    checkDigitComposite = getPart(P_COMPOSITE_CHECK_DIGIT);

    // Here opt1 includes the personal number's check digit at offset 42.
    verifyComposite(joined({getPart(P_DOCUMENT_NUMBER, true), getPart(P_DOCUMENT_NUMBER_CHECK_DIGIT, true),
                            rawDateOfBirth, checkDigitDateOfBirth, rawDateOfExpiry, checkDigitExpiryDate,
                            getPartValue("opt1")}));
}

}  // namespace lintara
