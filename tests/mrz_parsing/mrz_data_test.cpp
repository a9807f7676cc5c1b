// The MRZ text model: cutting raw text into lines, the data states, the
// invalid-character list and the line edits the parsers make.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mrz_parsing/MrzData.h"

using namespace lintara;

namespace {

// n valid characters that differ from position to position, so a wrong cut
// shows in the content as well as in the lengths.
std::string mrzText(size_t n)
{
    // The 37 valid characters. Because 7 and 37 are coprime, i * 7 walks all of them, and i / 37
    // shifts each round; for example i = 0 gives '<' and i = 1 gives '6'.
    static const std::string alphabet = "<0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[(i * 7 + i / 37) % alphabet.size()];
    return s;
}

// Lines are joined with no separator, so the result equals the input only if splitting dropped and
// added nothing.
std::string joined(const lintara::TMrzData& d)
{
    std::string s;
    for (const auto& l : d.lines()) s += l;
    return s;
}

TEST(MrzDataSplit, TextWithoutBreaksIsCutByItsLength)
{
    struct Case {
        size_t n;
        int32_t lines;
        int32_t perLine;
    };
    // Examples: 60 becomes 2 lines of 30, 78 becomes 3 of 26, 88 becomes 2 of 44 and 90 becomes 3
    // of 30. Lengths such as 59, 91, 101 and 123 stay one line.
    const Case cases[] = {
        {30, 1, 30},  {59, 1, 59},   {60, 2, 30},  {68, 2, 34},  {72, 2, 36},  {74, 2, 37},   {76, 2, 38},
        {78, 3, 26},  {80, 2, 40},   {87, 3, 29},  {88, 2, 44},  {90, 3, 30},  {91, 1, 91},   {99, 3, 33},
        {100, 2, 50}, {101, 1, 101}, {102, 3, 34}, {114, 3, 38}, {120, 3, 40}, {122, 1, 122}, {123, 1, 123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const std::string text = mrzText(c.n);
        auto d = lintara::TMrzData::fromRawString(text);
        ASSERT_EQ(d->LineCount(), c.lines);
        for (const auto& l : d->lines()) EXPECT_EQ(static_cast<int32_t>(l.size()), c.perLine);
        EXPECT_EQ(joined(*d), text);
        EXPECT_EQ(d->getDataState(), TMrzDataState::dsOK);
        // For valid text NumChars equals the per-line length.
        EXPECT_EQ(d->NumChars(), c.perLine);
    }
}

TEST(MrzDataSplit, LineBreaksAndTrimming)
{
    // Both are 44 characters with different content, so the 88-character case must cut exactly
    // between them.
    const std::string a = mrzText(44), b = mrzText(45).substr(1);
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // Blanks, tabs, CR and zero bytes are trimmed at the ends, a lone CR is removed, blank-only
    // text gives one empty line, and bytes above 0x7f are kept.
    const Case cases[] = {
        {"LF", a + "\n" + b, {a, b}},
        {"CR LF", a + "\r\n" + b, {a, b}},
        {"same 88 characters without a break", a + b, {a, b}},
        {"outer blanks and breaks, trailing blanks of a line", "\r\n  " + a + "\n" + b + "   \r\n", {a, b}},
        {"blanks around inner lines", "  AB  \n\t CD", {"AB", "CD"}},
        {"two LFs make an empty line", "ABC\n\nDEF", {"ABC", "", "DEF"}},
        {"CR alone is removed, not a break", "AB\rCD", {"ABCD"}},
        {"empty text", "", {""}},
        {"blanks only", "  \t \r\n ", {""}},
        {"zero bytes at the ends are trimmed", std::string("\0AB\0", 4), {"AB"}},
        {"bytes above 0x7f are not trimmed",
         "\xE9"
         "AB\xA0",
         {"\xE9"
          "AB\xA0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lintara::TMrzData::fromRawString(c.text)->lines(), c.lines);
    }
}

TEST(MrzDataState, StatesCountsAndValidity)
{
    const std::string l30 = mrzText(30);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        TMrzDataState state;
        int32_t charsPerLine;
        int32_t numChars;
    };
    // One empty line is dsEmpty, but two are mismatched lengths. Invalid characters win over
    // lengths, CharsPerLine is 0 when lengths differ, and NumChars is 0 unless the state is dsOK.
    const Case cases[] = {
        {"no lines", {}, TMrzDataState::dsEmpty, 0, 0},
        {"one empty line", {""}, TMrzDataState::dsEmpty, 0, 0},
        {"two empty lines", {"", ""}, TMrzDataState::dsNonMatchLineLengths, 0, 0},
        {"an empty line in the middle", {"ABC", "", "DEF"}, TMrzDataState::dsNonMatchLineLengths, 0, 0},
        {"lengths differ", {"AB", "CDE"}, TMrzDataState::dsNonMatchLineLengths, 0, 0},
        {"invalid, same lengths", {"ab", "cd"}, TMrzDataState::dsInvalidChars, 2, 0},
        {"invalid characters win over lengths", {"AAAAAA", "AAAAxAA"}, TMrzDataState::dsInvalidChars, 0, 0},
        {"a blank inside", {"A B"}, TMrzDataState::dsInvalidChars, 3, 0},
        {"three valid lines of 30", {l30, l30, l30}, TMrzDataState::dsOK, 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = lintara::TMrzData::fromItems(c.lines);
        EXPECT_EQ(d->getDataState(), c.state);
        EXPECT_EQ(d->isOK(), c.state == TMrzDataState::dsOK);
        EXPECT_EQ(d->CharsPerLine(), c.charsPerLine);
        EXPECT_EQ(d->NumChars(), c.numChars);
    }
}

TEST(MrzDataState, AlphabetAndInvalidCharacterList)
{
    // All 256 byte values are checked: only '<', digits and upper-case letters pass.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool valid = c == '<' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        EXPECT_EQ(lintara::isMrzChar(c), valid) << b;
    }
    auto d = lintara::TMrzData::fromItems({"A<b", "x9Z", "OK"});
    EXPECT_EQ(
        d->getInvalidCharInfo(),
        nlohmann::ordered_json::parse(R"([{"char":"b","line":1,"pos":3},{"char":"x","line":2,"pos":1}])"));
    EXPECT_TRUE(lintara::TMrzData::fromItems({"AB"})->getInvalidCharInfo().empty());
    // With no lines there is nothing invalid, so all characters count as valid.
    EXPECT_TRUE(lintara::TMrzData::fromItems({})->AllCharsValid());
}

TEST(MrzDataEdit, CompiledTextAndLineAccess)
{
    auto d = lintara::TMrzData::fromItems({"AB", "CD"});
    // The separator follows every line, the last one included; the clean form joins lines with
    // none.
    EXPECT_EQ(d->getCompiledData("\n"), "AB\nCD\n");
    EXPECT_EQ(d->getCompiledDataClean(), "ABCD");
    EXPECT_EQ(d->ToString(), "MRZDATA : 2x2\r\n\r\nLL Match    : Yes\r\nChars Valid : Yes\r\nAB\r\nCD\r\n");
    // addLine returns the new line count.
    EXPECT_EQ(d->addLine("EF"), 3);
    d->SetLine(2, "GH");
    EXPECT_EQ(d->GetLine(2), "GH");
    // Outside the list: an error, never a stray read.
    EXPECT_THROW(d->GetLine(3), std::out_of_range);
    EXPECT_THROW(d->GetLine(-1), std::out_of_range);
    EXPECT_THROW(d->SetLine(3, "X"), std::out_of_range);
}

TEST(MrzDataEdit, ReplacePartTellsWhetherTheLineChanged)
{
    const std::string line = "P<UTOL898902C36UTO7408122F";
    auto d = lintara::TMrzData::fromItems({"X", line});
    const TMrzPart docnum = newMrzPart("docnum", 1, 5, TMrzPartCorrentionType::NONE, 9);

    // Replacing with identical text reports false and leaves the line unchanged.
    EXPECT_FALSE(d->replacePart(docnum, "L898902C3"));
    EXPECT_EQ(d->GetLine(1), line);

    EXPECT_TRUE(d->replacePart(docnum, "L898902O3"));
    EXPECT_EQ(d->GetLine(1), "P<UTOL898902O36UTO7408122F");
    EXPECT_EQ(d->GetLine(0), "X");

    // A part that reaches past the end keeps the line's head; a part on a
    // line that does not exist is an error.
    auto shortLine = lintara::TMrzData::fromItems({"ABC"});
    // Offset 2 with length 5 runs past "ABC": the head "AB" is kept and "YZ" follows it.
    EXPECT_TRUE(shortLine->replacePart(
        lintara::newMrzPart("x", 0, 2, lintara::TMrzPartCorrentionType::NONE, 5), "YZ"));
    EXPECT_EQ(shortLine->GetLine(0), "ABYZ");
    EXPECT_THROW(
        shortLine->replacePart(lintara::newMrzPart("x", 1, 0, lintara::TMrzPartCorrentionType::NONE, 1), "Q"),
        std::out_of_range);
}

}  // namespace
