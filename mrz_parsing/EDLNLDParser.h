// The Dutch driving licence: "D1NLD", a version character, the ten-digit
// licence number (whose last digit is the sum of the others modulo 9) and
// random characters, under the composite check digit.
#pragma once

#include <string>

#include "mrz_parsing/EDLIssuerParser.h"

namespace lintara {

class TEDLNLDParser : public TEDLIssuerParser {
public:
    explicit TEDLNLDParser(TMrzData& data);

    // The issuer members, then "documentnumber" and "versionid".
    void writeDataFields(TMrzJsonWriter& data) override;
    // The composite check digit and the licence number's own test.
    bool allCheckDigitsOK() const override { return isCompositCheckDigitOk && isDocNumRBWCheck; }
    TMRZType mrzType() const override { return TMRZType::EUDL_NLD; }

    static const TMrzPart P_DOCUMENT_NUMBER;
    static const TMrzPart P_ISSUING_AUTHORITY;
    static const TMrzPart P_DOCUMENT_BAP_CODE;

    std::string documentNumber;
    std::string bapCode;
    bool isDocNumRBWCheck = false;
};

}  // namespace lintara
