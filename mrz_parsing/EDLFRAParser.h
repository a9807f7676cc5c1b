// The French driving licence: "D1FRA", the nine-character licence number
// under a short composite check digit (over the first 14 characters), the
// expiry date and the first eight letters of the surname, under the
// composite check digit of the whole line.
#pragma once

#include <string>

#include "mrz_parsing/EDLIssuerParser.h"

namespace lintara {

class TEDLFRAParser : public TEDLIssuerParser {
public:
    // Reads the licence. A licence number misread with the letter O where the
    // short composite needs the digit 0 is corrected in the MRZ text whatever
    // usecorrector says (without marking the parser corrected); a number that
    // no such trial fits keeps its value.
    explicit TEDLFRAParser(TMrzData& data);

    // The issuer members, then "documentnumber", "compositesmall",
    // "expirationdate" and "lastname".
    void writeDataFields(TMrzJsonWriter& data) override;
    // The base item, then "doc-valid-period" on the expiry date.
    void buildChecks(TMrzJsonWriter& checks) override;
    // The composite and the short composite check digits.
    bool allCheckDigitsOK() const override { return isCompositCheckDigitOk && checkDigitCompositeSmallOk; }
    TMRZType mrzType() const override { return TMRZType::EUDL_FRA; }

    static const TMrzPart P_ISSUING_AUTHORITY;
    static const TMrzPart P_DOCUMENT_NUMBER;
    static const TMrzPart P_COMPOSITE_SMALL;
    static const TMrzPart P_COMPOSITE_SMALL_CHECK_DIGIT;
    static const TMrzPart P_EXPIRATION_DATE;
    static const TMrzPart P_LASTNAME;

    std::string docNumber;
    std::string compositeSmall;
    std::string checkDigitCompositeSmall;
    bool checkDigitCompositeSmallOk = false;
    std::string expirationDate;
    std::string lastName;
};

}  // namespace lintara
