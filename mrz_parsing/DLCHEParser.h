// The Swiss driving licence: two lines of 30, "FA", the issuing state, the
// PIN (9 digits), a version number and the birth date on the first line, the
// name on the second. It has no check digits and no chip key.
#pragma once

#include <string>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzPart.h"

namespace lintara {

class TDLCHEParser : public TMrzBaseParser {
public:
    explicit TDLCHEParser(TMrzData& data);

    // The base members, then "issuercode", "issuername", "pin", "version",
    // "birthdate", "firstname" and "lastname". No "age".
    void writeDataFields(TMrzJsonWriter& data) override;
    // Nothing is verified, so everything counts as correct.
    bool allCheckDigitsOK() const override { return true; }
    bool assumeKeyDataOk() const override { return true; }
    std::string getKMRZ(bool) const override { return {}; }
    bool plausibleCorrect() const override { return true; }
    TMRZType mrzType() const override { return TMRZType::DL_CHE; }

    static const TMrzPart P_DOC_KIND;
    static const TMrzPart P_ISSUEING_STATE;
    static const TMrzPart P_PIN_CODE;
    static const TMrzPart P_VERSION_NUM;
    static const TMrzPart P_BIRTH_DATE;
    static const TMrzPart P_RAW_NAME;

    std::string docKind;
    std::string issuingState;
    std::string pincode;
    std::string versionNum;
    std::string birthDate;
    std::string rawName;
    std::string lastName;
    std::string firstName;
};

}  // namespace lintara
