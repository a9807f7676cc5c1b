// The Australian visa label: two lines of 44 beginning "V". Line 1: the
// visa number, the number of persons and the name; line 2: the passport's
// number and nationality, the birth date, the sex and the visa classes. The
// label carries no check digits and no chip.
#pragma once

#include <string>

#include "mrz_parsing/MrzBaseParser.h"

namespace lintara {

class TAUSVisaParser : public TMrzBaseParser {
public:
    explicit TAUSVisaParser(TMrzData& data);

    // The two members of every parser, then the visa's fields; no "age".
    void writeDataFields(TMrzJsonWriter& data) override;
    bool allCheckDigitsOK() const override { return true; }
    bool assumeKeyDataOk() const override { return true; }
    std::string getKMRZ(bool) const override { return {}; }
    bool plausibleCorrect() const override { return true; }
    TMRZType mrzType() const override { return TMRZType::AUS_VISA; }

    std::string visaNumber, personAmount;
    std::string rawName, firstName, lastName;
    std::string passportNumber, passportNationality, dateOfBirth, sex, classes;
};

}  // namespace lintara
