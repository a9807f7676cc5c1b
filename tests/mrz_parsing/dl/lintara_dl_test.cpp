// The driving-licence parsers as a host meets them: liblintara.so loaded by
// absolute path, MRZ_Parse and then MRZ_GetResult twice. "Today" is fixed
// for the whole process (BRELM_FIXED_NOW, set by the test's registration).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/lintara_fixture.h"

namespace dl {
namespace {

using json = nlohmann::ordered_json;

// Four single 30-character licence lines and the two 30-character lines of the Swiss licence; each
// row below parses one of them as the whole input.
const std::string kDutch = "D1NLD11234567890ABCDEFGHIJKLM5";
const std::string kFrench = "D1FRA1230AB4504300101DUPONT<<9";
const std::string kIrish = "D<MURPHY<<<<<<IRL<123456789<<7";
const std::string kBelgian = "D1BELABC1234567890<<<<<<<<<<<0";
const std::string kSwiss1 = "FACHE305142128097<<800126<<<<<";
const std::string kSwiss2 = "MARCHAND<<FABIENNE<<<<<<<<<<<<";

// An empty subclass: the tests use LintaraDocumentTest's members as they are, and gtest reports
// them under this class's name.
class LintaraDl : public LintaraDocumentTest {};

TEST_F(LintaraDl, LicencesThroughTheExports)
{
    struct Case {
        const char* name;
        std::string text;
        bool experimental;
        const char* parsertype;
        const char* nfctypeid;
        // Expected for both status.kmrz and status.kmrzfixed: the line without its leading D, its
        // final character and its trailing fillers, so the French line gives
        // 1FRA1230AB4504300101DUPONT; it is empty for the Swiss licence.
        const char* kmrz;
        const char* documentnumber;  // nullptr: no such member
    };
    const Case cases[] = {
        {"Dutch", kDutch, false, "EUDL_NLD", "NFC_EDL", "1NLD11234567890ABCDEFGHIJKLM", "1234567890"},
        {"French", kFrench, false, "EUDL_FRA", "NFC_EDL", "1FRA1230AB4504300101DUPONT", "1230AB450"},
        {"Belgian", kBelgian, false, "EUDL", "NFC_EDL", "1BELABC1234567890", nullptr},
        // As this system runs (experimental parsers off) an Irish licence is
        // a generic one; with them on it reaches its own parser.
        {"Irish, experimental off", kIrish, false, "EUDL", "NFC_EDL", "<MURPHY<<<<<<IRL<123456789", nullptr},
        {"Irish, experimental on", kIrish, true, "EUDL_IRL", "NFC_EDL", "<MURPHY<<<<<<IRL<123456789",
         "123456789"},
        {"Swiss", kSwiss1 + "\n" + kSwiss2, false, "DL_CHE", "NFC_UNKNOWN", "", nullptr},
        // A scanner's 60 characters: the Swiss licence, not a padded passport.
        {"Swiss as 60 characters", kSwiss1 + kSwiss2, false, "DL_CHE", "NFC_UNKNOWN", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row sets parameter 3 from its own experimental flag, so no row inherits the value
        // left by the row before it.
        ASSERT_EQ(L->SetParam(3, c.experimental ? 1 : 0), 0);
        const json doc = parse(c.text);
        EXPECT_EQ(doc["valid"], true);
        EXPECT_EQ(doc["parsertype"], c.parsertype);
        EXPECT_EQ(doc["nfctypeid"], c.nfctypeid);
        EXPECT_EQ(doc["charperline"], 30);
        EXPECT_EQ(doc["status"]["kmrz"], c.kmrz);
        EXPECT_EQ(doc["status"]["kmrzfixed"], c.kmrz);
        EXPECT_EQ(doc["status"]["cdsok"], true);
        EXPECT_EQ(doc["overallstateid"], "SUCCESS");
        EXPECT_FALSE(doc["data"].contains("age"));
        // Only the Dutch, French and experimental Irish rows expect a document number; the French
        // one is the nine characters after D1FRA.
        if (c.documentnumber) {
            EXPECT_EQ(doc["data"]["documentnumber"], c.documentnumber);
        } else {
            EXPECT_FALSE(doc["data"].contains("documentnumber"));
        }
    }
}

// Position 8 holds the 0 in 1230AB450. The expected line-0 and document number have it back, but
// rawinput keeps the O and wascorrected stays false, so the French number repair is not reported
// as a correction.
TEST_F(LintaraDl, FrenchNumberTrialRunsWithTheCorrectorOff)
{
    std::string misread = kFrench;
    misread[8] = 'O';
    const json doc = parse(misread);
    EXPECT_EQ(doc["parsertype"], "EUDL_FRA");
    EXPECT_EQ(doc["line-0"], kFrench);
    EXPECT_EQ(doc["rawinput"], misread + "\n");
    EXPECT_EQ(doc["wascorrected"], false);
    EXPECT_EQ(doc["data"]["documentnumber"], "1230AB450");
    EXPECT_EQ(doc["status"]["kmrz"], "1FRA1230AB4504300101DUPONT");
    EXPECT_EQ(doc["status"]["cdsok"], true);
}

TEST_F(LintaraDl, CorrectorParameterSwitchesPartCorrections)
{
    // Position 6 turns the 0 of the pin 305142128, the nine characters after FACHE, into O.
    std::string pin = kSwiss1;
    pin[6] = 'O';
    const std::string text = pin + "\n" + kSwiss2;

    json doc = parse(text);
    EXPECT_EQ(doc["data"]["pin"], "3O5142128");
    EXPECT_EQ(doc["wascorrected"], false);

    // With parameter 2 set to 1, the same text gives the repaired pin, line-0 and correctedinput,
    // and wascorrected becomes true.
    ASSERT_EQ(L->SetParam(2, 1), 0);
    doc = parse(text);
    EXPECT_EQ(doc["data"]["pin"], "305142128");
    EXPECT_EQ(doc["line-0"], kSwiss1);
    EXPECT_EQ(doc["wascorrected"], true);
    EXPECT_EQ(doc["correctedinput"], kSwiss1 + "\n" + kSwiss2 + "\n");
}

}  // namespace
}  // namespace dl
