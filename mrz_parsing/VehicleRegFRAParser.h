// The French vehicle registration certificate: two lines of 44 beginning
// "CRFRA". Line 1: registration number, vehicle identification number (VIN)
// and first registration date, each with a check digit, and the national
// type code; line 2: the national size code, make, model, the document
// number with its check digit and a composite check digit. The key MRZ text
// is the composite text.
#pragma once

#include <string>

#include "mrz_parsing/VehicleRegParser.h"

namespace lintara {

class TVehicleRegFRAParser : public TVehicleRegParser {
public:
    explicit TVehicleRegFRAParser(TMrzData& data);

    // "issuercode", "issuername", then the vehicle's fields.
    void writeDataFields(TMrzJsonWriter& data) override;
    // Registration number, VIN, registration date, document number and
    // composite all correct.
    bool allCheckDigitsOK() const override;
    bool assumeKeyDataOk() const override { return allCheckDigitsOK(); }
    // The composite text, whether fix or not.
    std::string getKMRZ(bool fix) const override;
    bool plausibleCorrect() const override { return true; }
    TMRZType mrzType() const override { return TMRZType::VEHICLE_FRA; }

    std::string registrationNumber, registrationCheckDigit;
    bool regNumCDOK = false;
    std::string vinNumber, vinCheckDigit;
    bool vinCheckOk = false;
    std::string registrationDate, registrationDateCheckDigit;
    bool regDateCDOk = false;
    std::string nationalTypeCode, nationalSizeCode, brand, model;
    std::string docnum, docnumCheck;
    bool docnumCheckOk = false;
    std::string composite, compCheck;
    bool compCheckOk = false;
};

}  // namespace lintara
