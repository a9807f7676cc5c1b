// Small document parsers that drive the base class without the real
// document parsers: TBareParser opens the protected helpers and lets a test
// set every answer of the abstract operations; TProbeTD3Parser reads a
// two-line 44-character text the way a passport parser does.
#pragma once

#include <string>
#include <vector>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzDataFormatUtils.h"
#include "mrz_parsing/MrzSettings.h"
#include "platform/clock.h"

using namespace lintara;

class TBareParser : public TMrzBaseParser {
public:
    using lintara::TMrzBaseParser::addCheckDigitInfo;
    using lintara::TMrzBaseParser::applyCorrection;
    using lintara::TMrzBaseParser::ClearCheckDigitInfo;
    using lintara::TMrzBaseParser::getPart;
    using lintara::TMrzBaseParser::removeCheckDigitInfo;
    using lintara::TMrzBaseParser::TMrzBaseParser;
    using lintara::TMrzBaseParser::verifyCheckDigit;

    bool allCheckDigitsOK() const override { return cdsOk; }
    std::string getKMRZ(bool fix) const override { return fix ? "FIXEDKEY" : "READKEY"; }
    bool assumeKeyDataOk() const override { return keyOk; }
    bool plausibleCorrect() const override { return true; }
    TMRZType mrzType() const override { return type; }
    TMRZDocDataNfcType docDataType() const override { return nfc; }

    // Extra check items after the base one, by their stateint.
    void buildChecks(lintara::TMrzJsonWriter& checks) override
    {
        lintara::TMrzBaseParser::buildChecks(checks);
        for (size_t i = 0; i < extraChecks.size(); ++i) {
            const int s = extraChecks[i];
            writeCheckItem(checks, "extra-" + std::to_string(i), "Extra", "", "", "",
                           s ? "SUCCESS" : "FAILED", s);
        }
    }

    void setCodes(const std::string& code, const std::string& subCode)
    {
        documentCode = code;
        documentSubCode = subCode;
    }

    TMRZType type = TMRZType::TD3;
    TMRZDocDataNfcType nfc = TMRZDocDataNfcType::NFC_ICAO;
    bool cdsOk = true;
    bool keyOk = true;
    std::vector<int> extraChecks;
};

// The part table of a passport-shaped text (two lines of 44).
namespace probe {
inline const TMrzPart kCode = newMrzPart("code", 0, 0, TMrzPartCorrentionType::DOCCODE, 1);
inline const TMrzPart kSubCode = newMrzPart("subcode", 0, 1, TMrzPartCorrentionType::NONE, 1);
inline const TMrzPart kIssuer = newMrzPart("issue", 0, 2, TMrzPartCorrentionType::ALPHA_FILLER, 3);
inline const TMrzPart kName = newMrzPart("name", 0, 5, TMrzPartCorrentionType::ALPHA_FILLER, 39);
inline const TMrzPart kDocNum = newMrzPart("docnum", 1, 0, TMrzPartCorrentionType::NONE, 9);
inline const TMrzPart kDocNumCd = newMrzPart("cd_docnum", 1, 9, TMrzPartCorrentionType::NUMERIC_FILLER, 1);
inline const TMrzPart kDob = newMrzPart("dob", 1, 13, TMrzPartCorrentionType::NUMERIC, 6);
inline const TMrzPart kDobCd = newMrzPart("cd_dob", 1, 19, TMrzPartCorrentionType::NUMERIC_FILLER, 1);
inline const TMrzPart kSex = newMrzPart("sex", 1, 20, TMrzPartCorrentionType::GENDER, 1);
inline const TMrzPart kExp = newMrzPart("exp", 1, 21, TMrzPartCorrentionType::NUMERIC, 6);
inline const TMrzPart kExpCd = newMrzPart("cd_exp", 1, 27, TMrzPartCorrentionType::NUMERIC_FILLER, 1);
inline const TMrzPart kOpt = newMrzPart("opt1", 1, 28, TMrzPartCorrentionType::NONE, 15);
inline const TMrzPart kCompCd = newMrzPart("cd_comp", 1, 43, TMrzPartCorrentionType::NUMERIC_FILLER, 1);
}  // namespace probe

class TProbeTD3Parser : public TBareParser {
public:
    explicit TProbeTD3Parser(TMrzData& data) : TBareParser(data)
    {
        documentCode = getPart(probe::kCode);
        documentSubCode = getPart(probe::kSubCode);
        getPart(probe::kIssuer);
        getPart(probe::kName);
        docNum = getPart(probe::kDocNum, true);
        const std::string docCd = getPart(probe::kDocNumCd);
        docOk = verifyCheckDigit("docnum", "Document Number", docNum, docCd);
        dob = getPart(probe::kDob, true);
        dobOk = verifyCheckDigit("dob", "Date of Birth", dob, getPart(probe::kDobCd));
        getPart(probe::kSex);
        exp = getPart(probe::kExp, true);
        expOk = verifyCheckDigit("exp", "Expiration Date", exp, getPart(probe::kExpCd));
        const std::string opt = getPart(probe::kOpt, true);
        // The composite runs over the fields as printed, fillers included.
        compOk = verifyCheckDigit(
            "comp", "Composite",
            docNum + docCd + dob + getPartValue("cd_dob") + exp + getPartValue("cd_exp") + opt,
            getPart(probe::kCompCd));
    }

    bool allCheckDigitsOK() const override { return docOk && dobOk && expOk && compOk; }
    std::string getKMRZ(bool fix) const override
    {
        if (fix) return checkDigitPlusData(docNum) + checkDigitPlusData(dob) + checkDigitPlusData(exp);
        return docNum + getPartValue("cd_docnum") + dob + getPartValue("cd_dob") + exp +
               getPartValue("cd_exp");
    }
    bool assumeKeyDataOk() const override { return docOk && dobOk && expOk; }

    void writeDataFields(lintara::TMrzJsonWriter& data) override
    {
        lintara::TMrzBaseParser::writeDataFields(data);
        data.str("documentnumber", docNum);
        // A date that is no calendar date reports through the issue list.
        data.str("birthdate", lintara::mrzDateText(dob, true, "dd-mm-yyyy", issueProc()));
        data.integer("linecount", fRefData->LineCount());
    }

    std::string docNum, dob, exp;
    bool docOk = false, dobOk = false, expOk = false, compOk = false;
};

// The ICAO 9303 specimen passport.
inline const std::string kSpecimenLine0 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
inline const std::string kSpecimenLine1 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

// Parameters and "today" fixed for the test, restored after it.
class TBaseParserEnv {
public:
    TBaseParserEnv()
    {
        lintara::setMrzDefaults();
        plat::setFixedNow(plat::encodeDate(2026, 6, 15));
    }
    ~TBaseParserEnv()
    {
        lintara::setMrzDefaults();
        plat::setFixedNow(std::nullopt);
    }
};
