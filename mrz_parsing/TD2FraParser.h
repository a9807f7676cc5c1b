// The French national identity card (two lines of 36 beginning "IDFRA"): a
// zone of the TD2 size whose layout is not ICAO's. The surname and an
// administrative code fill line 1; line 2 holds the document number (its
// first six characters are the issue year and month and the issuing
// department), the given names, the birth date, the sex and a check digit
// over both lines. The card has no expiry date in its zone, so the expiry
// check of the ICAO parsers always fails for it.
#pragma once

#include <string>

#include "mrz_parsing/TDParser.h"

namespace lintara {

class TTD2FraParser : public TTDParser {
public:
    explicit TTD2FraParser(TMrzData& data);

    // The ICAO fields, then "issuedate", "issuedepartment" and "composite".
    void writeDataFields(TMrzJsonWriter& data) override;
    // Document number, birth date and composite correct (the personal
    // number's check digit is recorded but not required).
    bool allCheckDigitsOK() const override;
    // Document number and birth date correct.
    bool assumeKeyDataOk() const override;
    // Document number + check + birth date + check; with fix the check digits
    // are computed.
    std::string getKMRZ(bool fix) const override;
    bool plausibleCorrect() const override { return true; }
    TMRZType mrzType() const override { return TMRZType::FRA_NIC; }

    std::string issueDate;      // YYMM
    std::string issueDept;      // two characters
    std::string compositeData;  // both lines as written, without the composite check digit
};

}  // namespace lintara
