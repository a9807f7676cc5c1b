// The ICAO 9303 travel-document parsers: TD1 (three lines of 30: identity
// cards, residence permits), TD2 (two lines of 36) and TD3 (two lines of 44:
// passports); visas of the two-line sizes (MRV-B, MRV-A) go through the TD2
// and TD3 parsers. TTDParser holds what they share: the document number with
// the long-number rule, the name split, the personal number, the expiry
// check, the key MRZ text and the data fields. The national identity-card
// parsers derive from it as well.
#pragma once

#include <string>
#include <string_view>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzPart.h"

namespace lintara {

class TTDParser : public TMrzBaseParser {
public:
    explicit TTDParser(TMrzData& data);

    void writeDataFields(TMrzJsonWriter& data) override;
    // The base item, then "doc-valid-period".
    void buildChecks(TMrzJsonWriter& checks) override;
    // Document number, composite, birth and expiry check digits all correct.
    bool allCheckDigitsOK() const override;
    TMRZDocDataNfcType docDataType() const override;
    // The personal number from the optional data, and the visa's missing
    // composite check digit.
    void postParse() override;

    // Field values, for the registry's callers and the tests.
    bool isVISA = false;
    std::string issuingCountry, documentNumber, optionalData1, optionalData2;
    std::string dateOfBirth, dateOfExpiry, gender, nationality;
    std::string rawName, firstName, lastName;
    std::string checkDigitComposite, checkDigitDateOfBirth, checkDigitExpiryDate, checkDigitDocnumber;
    bool isCompositeCheckDigitCorrect = false;
    bool isDateOfBirthCheckDigitCorrect = false;
    bool isDateOfExpiryCheckDigitCorrect = false;
    bool isDocumentNumberCheckDigitCorrect = false;
    std::string personalNumber, checkDigitPersNum;
    bool isCheckPersnumOk = false;
    // The date fields as written, fillers included (6 characters): the key
    // MRZ text and the composite check digit are computed over these, as
    // ICAO 9303 defines them ("8501<<" keeps its fillers).
    std::string rawDateOfBirth, rawDateOfExpiry;

protected:
    // Sets documentNumber, checkDigitDocnumber and
    // isDocumentNumberCheckDigitCorrect. A "<" in the check position with a
    // "<" at position p >= 2 (1-based) of the optional data is the long
    // document number: the number continues with the optional data's first
    // p - 2 characters and its check digit is the one before that "<".
    // With usecorrector on, an O that should be a 0 is corrected in the MRZ
    // text; the check digit is verified on the number as read.
    void readDocumentNumber(TMrzData& data, const TMrzPart& numberPart, const TMrzPart& checkPart,
                            const TMrzPart& optionalPart);
    // rawName (cleaned); lastName before the first "<<", firstName after it,
    // fillers as blanks. Without "<<" all of it is the last name.
    void readName(TMrzData& data, const TMrzPart& namePart);
    // Reads a six-character date part into its cleaned and raw fields.
    void readDate(const TMrzPart& part, std::string& cleaned, std::string& raw);
    // Birth date and its check digit, gender, expiry date and its check
    // digit, in that order, both check digits verified ("dob", "exp").
    void readBirthGenderExpiry(const TMrzPart& birth, const TMrzPart& birthCheck, const TMrzPart& genderPart,
                               const TMrzPart& expiry, const TMrzPart& expiryCheck);

    // Document number, birth and expiry check digits correct.
    bool keyCheckDigitsOk() const;
    // Number + check + birth date + check + expiry date + check; with fix the
    // check digits are computed.
    std::string getTDKmrz(bool fix) const;
    // Both dates hold only digits and fillers.
    bool datesNumeric() const;

    // The composite check over the given data, recorded as "comp".
    void verifyComposite(std::string compositeData);
    // The "personalnumber" of the data: personalNumber here.
    virtual std::string_view personalNumberField() const;
};

class TTD1Parser : public TTDParser {
public:
    explicit TTD1Parser(TMrzData& data);

    std::string getKMRZ(bool fix) const override { return getTDKmrz(fix); }
    bool assumeKeyDataOk() const override { return keyCheckDigitsOk(); }
    bool plausibleCorrect() const override { return datesNumeric(); }
    TMRZType mrzType() const override { return TMRZType::TD1; }
};

class TTD2Parser : public TTDParser {
public:
    explicit TTD2Parser(TMrzData& data);

    std::string getKMRZ(bool fix) const override { return getTDKmrz(fix); }
    bool assumeKeyDataOk() const override { return keyCheckDigitsOk(); }
    bool plausibleCorrect() const override { return datesNumeric(); }
    TMRZType mrzType() const override { return TMRZType::TD2; }
};

class TTD3Parser : public TTDParser {
public:
    explicit TTD3Parser(TMrzData& data);

    std::string getKMRZ(bool fix) const override { return getTDKmrz(fix); }
    bool assumeKeyDataOk() const override { return keyCheckDigitsOk(); }
    bool plausibleCorrect() const override { return datesNumeric(); }
    TMRZType mrzType() const override { return TMRZType::TD3; }
};

}  // namespace lintara
