// The EU driving licence (ISO/IEC 18013 style): one line of 30 characters,
// "D", a configuration character, the issuing state, data, and a composite
// check digit over the first 29 characters. TEDLParser reads any such
// licence; the national parsers (Dutch, French, Irish) derive from it
// through TEDLIssuerParser. The key part (characters 2 to 29) opens the
// licence's chip with BAP.
#pragma once

#include <string>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzPart.h"

namespace lintara {

class TEDLParser : public TMrzBaseParser {
public:
    explicit TEDLParser(TMrzData& data);

    // The base members, then "composite".
    void writeDataFields(TMrzJsonWriter& data) override;
    bool allCheckDigitsOK() const override { return isCompositCheckDigitOk; }
    bool assumeKeyDataOk() const override { return isCompositCheckDigitOk; }
    // The key part for either value of fix: a licence's key carries no check
    // digit of its own to recompute.
    std::string getKMRZ(bool fix) const override;
    // Code and sub code read "D1".
    bool plausibleCorrect() const override;
    TMRZType mrzType() const override { return TMRZType::EUDL; }
    TMRZDocDataNfcType docDataType() const override { return TMRZDocDataNfcType::NFC_EDL; }

    // Part table, also read by the descendants.
    static const TMrzPart P_DOCUMENT_CODE;
    static const TMrzPart P_DOCUMENT_SUB_CODE;
    static const TMrzPart P_COMPOSITE_DATA;
    static const TMrzPart P_COMPOSITE_CHECK;
    static const TMrzPart P_KEY_PART;

    // Field values (cleaned: trailing fillers removed).
    std::string compositeData;
    std::string checkDigitComposite;
    bool isCompositCheckDigitOk = false;
    std::string keypart;

protected:
    // "comp" -> compositeData, "cd_comp" -> checkDigitComposite, "key" ->
    // keypart, and the "comp" record (replaced in place when run again).
    // Without verify only the values are read again (a licence that keeps no
    // composite record).
    void readComposite(bool verify = true);
    // Whether the line changed since the composite was last read: a
    // descendant's own corrections (usecorrector on) came after it.
    bool lineChangedSinceComposite() const;

private:
    std::string fCompositeLine;  // line 0 as the composite was read from it
};

}  // namespace lintara
