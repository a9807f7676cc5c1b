// The registry's choice among the driving-licence parsers: by issuer prefix,
// the Irish parser only while experimental parsers are on, and the Swiss
// licence's two lines of 30 read as they are.
#include <gtest/gtest.h>

#include <string>

#include "dl_test_support.h"

namespace dl {
namespace {

const std::string kSwiss1 = "FACHE305142128097<<800126<<<<<";
const std::string kSwiss2 = "MARCHAND<<FABIENNE<<<<<<<<<<<<";

TEST_F(DlTest, RegistryChoosesTheLicenceParserByItsText)
{
    struct Case {
        const char* name;
        std::string text;
        const char* whenOff;  // parser type with experimental parsers off
        const char* whenOn;   // and on
    };
    const Case cases[] = {
        {"Dutch", "D1NLD11234567890ABCDEFGHIJKLM5", "EUDL_NLD", "EUDL_NLD"},
        {"French", "D1FRA1230AB4504300101DUPONT<<9", "EUDL_FRA", "EUDL_FRA"},
        {"Irish", "D<MURPHY<<<<<<IRL<123456789<<7", "EUDL", "EUDL_IRL"},
        {"Belgian", "D1BELABC1234567890<<<<<<<<<<<0", "EUDL", "EUDL"},
        // The Irish rule looks at fillers and letters, not at the issuer.
        {"Irish shape, other letters", withComposite("D<MURPHY<<<<<<GBR<123456789<<"), "EUDL", "EUDL_IRL"},
        {"Swiss with a line feed", kSwiss1 + "\n" + kSwiss2, "DL_CHE", "DL_CHE"},
        {"Swiss as 60 characters", kSwiss1 + kSwiss2, "DL_CHE", "DL_CHE"},
        {"one line of 30 beginning with I", "I1BELABC1234567890<<<<<<<<<<<0", "", ""},
    };
    for (const Case& c : cases) {
        for (bool experimental : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (experimental ? ", experimental on" : ""));
            lintara::mrzParams().enableexperimental = experimental;
            const Parsed p = parseText(c.text);
            const std::string expected = experimental ? c.whenOn : c.whenOff;
            if (expected.empty()) {
                EXPECT_FALSE(p);
                continue;
            }
            ASSERT_TRUE(p);
            EXPECT_EQ(p.doc["parsertype"], expected);
            EXPECT_EQ(p.doc["parserexperimental"], expected == "EUDL_IRL");
            EXPECT_EQ(p.doc["charperline"], 30);
        }
    }
}

// Two lines of 30 are read as they are first: a Swiss licence keeps its
// lines and is never padded to a two-line passport zone.
TEST_F(DlTest, SwissLicenceIsNeverPaddedToAPassportZone)
{
    const Parsed p = parseText(kSwiss1 + kSwiss2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.doc["parsertype"], "DL_CHE");
    EXPECT_EQ(p.doc["lines"], 2);
    EXPECT_EQ(p.doc["line-0"], kSwiss1);
    EXPECT_EQ(p.doc["line-1"], kSwiss2);
    EXPECT_EQ(p.doc["rawinput"], kSwiss1 + "\n" + kSwiss2 + "\n");
    EXPECT_EQ(p.doc["data"]["birthdate"], "26-01-1980");
    EXPECT_EQ(p.data->lines(), (std::vector<std::string>{kSwiss1, kSwiss2}));
}

}  // namespace
}  // namespace dl
