// Part extraction (bounds, cleaning, the recorded values), corrections of
// parts while extracting, the text helpers and the issue list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "probe_parsers.h"

namespace {

using P = lintara::TMrzPartCorrentionType;

class PartsTest : public ::testing::Test {
protected:
    TBaseParserEnv env;
};

TEST_F(PartsTest, PartThatDoesNotFitRaisesWithItsDescription)
{
    auto data = lintara::TMrzData::fromItems({"P<UTO", "L8989"});
    TBareParser parser(*data);
    const TMrzPart cases[] = {
        newMrzPart("docnum", 1, 0, P::NONE, 9),  // line too short
        newMrzPart("docnum", 2, 0, P::NONE, 1),  // no such line
        newMrzPart("x", 0, 4, P::NONE, 2),       // runs past the end by one
        newMrzPart("x", -1, 0, P::NONE, 1),     newMrzPart("x", 0, -1, P::NONE, 1),
    };
    for (const auto& part : cases) {
        try {
            parser.getPart(part);
            ADD_FAILURE() << lintara::partDescription(part);
        } catch (const EMrzError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid Part: " + partDescription(part));
        }
    }
    try {
        parser.getPart(cases[0]);
    } catch (const EMrzError& e) {
        EXPECT_STREQ(e.what(), "Invalid Part: Part , docnum 1 - 0 : 9");
    }
    EXPECT_TRUE(parser.allParts().empty());
    // Exactly to the end of the line fits.
    EXPECT_EQ(parser.getPart(lintara::newMrzPart("x", 0, 3, P::NONE, 2)), "TO");
}

TEST_F(PartsTest, CleaningAndTheRecordedValue)
{
    auto data = lintara::TMrzData::fromItems({"P<UTO8501<<<<<<", "<<<<<<<<<<<<<<<"});
    TBareParser parser(*data);
    const TMrzPart date = newMrzPart("dob", 0, 5, P::NUMERIC, 6);
    EXPECT_EQ(parser.getPart(date), "8501");
    EXPECT_EQ(parser.getPartValue("dob"), "8501<<");
    EXPECT_EQ(parser.getPart(date, true), "8501<<");
    // A one-character part is never cleaned: a filler stays a filler.
    EXPECT_EQ(parser.getPart(lintara::newMrzPart("subcode", 0, 1, P::NONE, 1)), "<");
    // Fillers alone clean to nothing.
    EXPECT_EQ(parser.getPart(lintara::newMrzPart("filler", 1, 0, P::NONE, 3)), "");
    parser.setAutoCleanParts(false);
    EXPECT_EQ(parser.getPart(date), "8501<<");
    EXPECT_EQ(parser.getPartValue("none"), "");
}

TEST_F(PartsTest, DictionaryKeepsFirstPlaceAndLastExtraction)
{
    auto data = lintara::TMrzData::fromItems({"ABCDEFGHIJ", "KLMNOPQRST"});
    TBareParser parser(*data);
    parser.getPart(lintara::newMrzPart("comp", 1, 0, P::NONE, 5));
    parser.getPart(newMrzPart("other", 0, 0, P::NONE, 2));
    parser.getPart(newMrzPart("", 0, 2, P::NONE, 2));  // no id: not recorded
    parser.getPart(newMrzPart("comp", 0, 3, P::NONE, 4));
    const auto& parts = parser.allParts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].id, "comp");
    EXPECT_EQ(parts[0].val, "DEFG");
    EXPECT_EQ(parts[0].line, 0);
    EXPECT_EQ(parts[0].offset, 3);
    EXPECT_EQ(parts[0].length, 4);
    EXPECT_EQ(parts[1].id, "other");
}

struct CorrectionCase {
    std::string line;  // one line of 10
    TMrzPart part;
    bool corrector;  // usecorrector
    std::string value;
    std::string lineAfter;
};

TEST_F(PartsTest, CorrectionsWhileExtracting)
{
    const CorrectionCase cases[] = {
        {"74O8I2<<<<", lintara::newMrzPart("dob", 0, 0, P::NUMERIC, 6), true, "740812", "740812<<<<"},
        {"74O8I2<<<<", newMrzPart("dob", 0, 0, P::NUMERIC, 6), false, "74O8I2", "74O8I2<<<<"},
        {"74O8I2<<<<", newMrzPart("raw", 0, 0, P::NONE, 6), true, "74O8I2", "74O8I2<<<<"},
        {"ER1KSS0N<<", newMrzPart("name", 0, 0, P::ALPHA_FILLER, 10), true, "ERIKSSON<<", "ERIKSSON<<"},
        {"AAAAAH<<<<", newMrzPart("sex", 0, 5, P::GENDER, 1), true, "M", "AAAAAM<<<<"},
        {"F<UTO<<<<<", newMrzPart("code", 0, 0, P::DOCCODE, 1), true, "P", "P<UTO<<<<<"},
        // A filler in a check-digit position stays a filler.
        {"D23145890<", newMrzPart("cd_docnum", 0, 9, P::NUMERIC_FILLER, 1), true, "<", "D23145890<"},
        {"D2314589O7", newMrzPart("cd_docnum", 0, 9, P::NUMERIC_FILLER, 1), true, "7", "D2314589O7"},
        {"D23145890S", newMrzPart("cd_docnum", 0, 9, P::NUMERIC_FILLER, 1), true, "5", "D231458905"},
    };
    for (const auto& c : cases) {
        lintara::mrzParams().usecorrector = c.corrector;
        auto data = lintara::TMrzData::fromItems({c.line, "<<<<<<<<<<"});
        TBareParser parser(*data);
        EXPECT_EQ(parser.getPart(c.part, true), c.value) << c.line << " " << c.part.id;
        EXPECT_EQ(parser.getPartValue(c.part.id), c.value);
        EXPECT_EQ(data->GetLine(0), c.lineAfter);
        const bool changed = c.lineAfter != c.line;
        EXPECT_EQ(parser.WasCorrected(), changed) << c.line << " " << c.part.id;
        EXPECT_EQ(parser.correctedData(), changed ? c.lineAfter + "\n<<<<<<<<<<\n" : "");
        // The text as first read stays.
        EXPECT_EQ(parser.rawData(), c.line + "\n<<<<<<<<<<\n");
    }
}

TEST_F(PartsTest, LaterCorrectionsRefreshTheCorrectedText)
{
    lintara::mrzParams().usecorrector = true;
    auto data = lintara::TMrzData::fromItems({"74O812<<<<", "ABCDEFGHIJ"});
    TBareParser parser(*data);
    parser.getPart(lintara::newMrzPart("dob", 0, 0, P::NUMERIC, 6));
    EXPECT_EQ(parser.correctedData(), "740812<<<<\nABCDEFGHIJ\n");
    EXPECT_FALSE(parser.applyCorrection(newMrzPart("x", 1, 0, P::NONE, 3), "ABC"));
    EXPECT_TRUE(parser.applyCorrection(newMrzPart("x", 1, 0, P::NONE, 3), "XYZ"));
    EXPECT_EQ(parser.correctedData(), "740812<<<<\nXYZDEFGHIJ\n");
    EXPECT_EQ(parser.rawData(), "74O812<<<<\nABCDEFGHIJ\n");
}

TEST_F(PartsTest, TextHelpers)
{
    const std::pair<std::string, std::string> cleaned[] = {
        {"AB<<<", "AB"}, {"<<<", ""}, {"", ""}, {" AB< ", "AB"}, {"<A<B<", "<A<B"}, {"\tX\r\n", "X"},
    };
    for (const auto& [in, out] : cleaned) EXPECT_EQ(lintara::TMrzBaseParser::cleanPart(in), out) << in;

    EXPECT_TRUE(lintara::TMrzBaseParser::digitsOnly("", false));
    EXPECT_TRUE(lintara::TMrzBaseParser::digitsOnly("0123456789", false));
    EXPECT_FALSE(lintara::TMrzBaseParser::digitsOnly("8501<<", false));
    EXPECT_TRUE(lintara::TMrzBaseParser::digitsOnly("8501<<", true));
    EXPECT_FALSE(lintara::TMrzBaseParser::digitsOnly("85O1<<", true));
    EXPECT_FALSE(lintara::TMrzBaseParser::digitsOnly("85 1", true));
}

TEST_F(PartsTest, IssuesAreKeptAndWrittenToAConsole)
{
    auto data = lintara::TMrzData::fromItems({kSpecimenLine0, kSpecimenLine1});
    TBareParser parser(*data);
    EXPECT_FALSE(parser.hasIssue());

    setenv("BRELM_CONSOLE", "1", 1);
    testing::internal::CaptureStdout();
    parser.addIssue("first");
    // The date functions report through the same list.
    lintara::mrzDateText("851399", true, "dd-mm-yyyy", parser.issueProc());
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("BRELM_CONSOLE");

    EXPECT_TRUE(parser.hasIssue());
    EXPECT_EQ(parser.issueList(), (std::vector<std::string>{"first", "Date Parse Error: 851399, dob: True"}));
    EXPECT_EQ(out, "Issue: first\nIssue: Date Parse Error: 851399, dob: True\n");
}

TEST_F(PartsTest, CorrectorOffLeavesAPassportUntouched)
{
    // A passport full of characters the tables would change.
    auto data = lintara::TMrzData::fromItems({kSpecimenLine0, kSpecimenLine1});
    TProbeTD3Parser parser(*data);
    EXPECT_FALSE(parser.WasCorrected());
    EXPECT_EQ(data->GetLine(0), kSpecimenLine0);
    EXPECT_EQ(data->GetLine(1), kSpecimenLine1);
}

}  // namespace
