// The Slovak identity card: two lines of 34 beginning "I<SVK". Line 1 holds
// the name; line 2 the document number, nationality, birth date, sex, expiry
// date and a four-character personal number, each with its check digit, and
// a composite check digit over the rest of line 2.
#pragma once

#include <string>
#include <string_view>

#include "mrz_parsing/ID2x34Parser.h"

namespace lintara {

class TID2x34SVKParser : public TID2x34Parser {
public:
    explicit TID2x34SVKParser(TMrzData& data);

    // The ICAO data fields with the card's own "personalnumber", then
    // "composite".
    void writeDataFields(TMrzJsonWriter& data) override;
    // Personal number, composite, birth date, expiry date and document number.
    bool allCheckDigitsOK() const override;
    bool assumeKeyDataOk() const override { return keyCheckDigitsOk(); }
    std::string getKMRZ(bool fix) const override { return getTDKmrz(fix); }
    bool plausibleCorrect() const override { return datesNumeric(); }
    TMRZType mrzType() const override { return TMRZType::SVK_2x34; }

protected:
    std::string_view personalNumberField() const override;

public:
    // The card's own personal number; it hides the ICAO parsers' field of
    // the same name, which stays empty for this card.
    std::string personalNumber;
    std::string checkDigitPersonalNumber;
    bool isCheckDigitPersonalNumberOk = false;
    std::string composite;
};

}  // namespace lintara
