/*
 * Unit tests for the name-text, check-number and residence-type helpers that the MRZ parsers use.
 * Each test runs a table of inputs through one free function and compares the result. Fillers are
 * the MRZ '<' characters, and the expectations show which helpers turn them into blanks, which
 * trim or collapse blanks, and which change only ASCII letters. The surname-prefix tests depend on
 * the lower-case prefix table checked further down. The Dutch number tests pin down the 11-test,
 * the licence-number rule and the mapping from TD1 residence-document kinds to numbers.
 */
#include "mrz_parsing/MrzDataFormatUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "mrz_parsing/uVoorVoegsels.h"

using namespace lintara;

namespace {

// One input text and the output expected from the helper under test; the input is also streamed
// into the failure message.
struct TextCase {
    std::string in;
    std::string out;
};

TEST(NameTexts, CleanFillerTrimsBlanksAndControls)
{
    // Fillers become blanks and blanks or control characters are trimmed from both ends, but
    // blanks between words are kept as they are, so "A<<B" keeps two; the bytes of a UTF-8
    // character pass through untouched.
    const TextCase cases[] = {
        {"<<AB<C<<", "AB C"}, {"\t A \r\n", "A"}, {"", ""},
        {"<<<", ""},          {"A<<B", "A  B"},   {"\xC3\xA9<", "\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(lintara::cleanFiller(c.in), c.out) << c.in;
}

TEST(NameTexts, CapitalizeWords)
{
    // Words are split on any whitespace and joined again by single blanks. Only a word's first
    // character is raised and the rest is lowered, so letters after an apostrophe or hyphen stay
    // lower, and a leading non-letter leaves all the word's letters lower.
    const TextCase cases[] = {
        {" JAN  PIETER ", "Jan Pieter"},
        {"O'NEIL-SMITH", "O'neil-smith"},
        {"jAN\tpIETER\r\nKEES", "Jan Pieter Kees"},
        {"123ABC", "123abc"},
        {"'S GRAVESANDE", "'s Gravesande"},
        {"\xC3\x89LAN", "\xC3\x89lan"},  // only ASCII letters change
        {"", ""},
        {" \t ", ""},
        {"A", "A"},
        {"<JAN", "<jan"},  // fillers are not blanks here
    };
    for (const auto& c : cases) EXPECT_EQ(lintara::capitalizeWords(c.in), c.out) << c.in;
}

TEST(NameTexts, CleanMrzName)
{
    // Fillers become blanks and the words are then capitalized and joined again, so a double
    // filler ends up as one blank and a name made only of fillers ends up empty.
    const TextCase cases[] = {
        {"<<JAN<<PIETER<<", "Jan Pieter"},
        {"JEAN<<PIERRE", "Jean Pierre"},
        {"DUPONTMARTIN", "Dupontmartin"},
        {"<<<<", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lintara::cleanMrzName(c.in), c.out) << c.in;
}

TEST(NameTexts, FillersToBlanksChangesOnlyFillers)
{
    // Unlike cleanFiller, nothing is trimmed: the output always has the input's length, with each
    // '<' byte replaced by a blank.
    const TextCase cases[] = {
        {"<<AB<C<<", "  AB C  "},
        {"", ""},
        {" A\t", " A\t"},
        {"\xC3\xA9<", "\xC3\xA9 "},
    };
    for (const auto& c : cases) EXPECT_EQ(lintara::fillersToBlanks(c.in), c.out) << c.in;
}

TEST(NameTexts, SplitMrzNameAtTheFirstDoubleFiller)
{
    struct Case {
        const char* raw;
        const char* last;
        const char* first;
    } cases[] = {
        {"DE<BRUIJN<<JAN<PIETER", "DE BRUIJN", "JAN PIETER"},
        {"SMITH<<JOHN<<<<", "SMITH", "JOHN    "},
        {"A<<<B", "A", " B"},  // the first "<<" splits; the third filler leads the given names
        {"<<JAN", "", "JAN"},
        {"SMITH<<", "SMITH", ""},
        {"SMITH<JOHN", "SMITH JOHN", ""},  // no "<<": all of it is the surname
        {"", "", ""},
    };
    // The surname's fillers become blanks and the given names keep their trailing fillers as
    // blanks; neither part is trimmed or capitalized.
    for (const auto& c : cases) {
        // Stale values must not survive a name without given names.
        std::string last = "old", first = "old";
        lintara::splitMrzName(c.raw, last, first);
        EXPECT_EQ(last, c.last) << c.raw;
        EXPECT_EQ(first, c.first) << c.raw;
    }
}

// Prefixes match without regard to case and must be followed by exactly one blank, so "VAN DE
// L'ISLE" stops at "van de" while "VAN DE L' ISLE" takes "van de l'". A prefix with nothing after
// it, or a leading blank, gives no prefix, and the whole surname comes back capitalized as the
// rest. The rest has its fillers turned into blanks and is capitalized, and the prefix comes back
// lower case.
TEST(NameTexts, SplitSurnamePrefixTakesTheLongestPrefixFollowedByABlank)
{
    struct Case {
        const char* surname;
        const char* rest;
        const char* prefix;
    } cases[] = {
        {"VAN DER BERG", "Berg", "van der"},
        {"VAN DEN BERG", "Berg", "van den"},  // "van" matches too; the longer wins
        {"'S GRAVESANDE", "Gravesande", "'s"},
        {"'T HART", "Hart", "'t"},
        {"DE LA CRUZ GARCIA", "Cruz Garcia", "de la"},
        {"DE BRUIJN", "Bruijn", "de"},
        {"TER HORST", "Horst", "ter"},
        {"VAN DE L'ISLE", "L'isle", "van de"},
        {"VAN DE L' ISLE", "Isle", "van de l'"},
        {"VOOR IN 'T VELD", "Veld", "voor in 't"},
        {"van der berg", "Berg", "van der"},
        {"VAN  DER BERG", "Der Berg", "van"},  // two blanks: only "van" is followed by one
        {"VAN DER BERG<SMIT", "Berg Smit", "van der"},
        {"VAN", "Van", ""},
        {"VANDENBERG", "Vandenberg", ""},
        {"DE", "De", ""},
        {" VAN DER BERG", "Van Der Berg", ""},
        {"JANSEN", "Jansen", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start out non-empty, so each case shows that they are overwritten, also
        // when no prefix is found.
        std::string rest = "stale", prefix = "stale";
        lintara::splitSurnamePrefix(c.surname, rest, prefix);
        EXPECT_EQ(rest, c.rest) << c.surname;
        EXPECT_EQ(prefix, c.prefix) << c.surname;
    }
}

TEST(NameTexts, MakeInitials)
{
    // Fillers and runs of blanks separate words. Each word gives its first character, raised if it
    // is an ASCII letter, followed by a dot, and a multi-byte first character is copied whole.
    const TextCase cases[] = {
        {"JAN PIETER", "J.P."},
        {"<<JAN<PIETER<<", "J.P."},
        {"JAN  PIETER", "J.P."},
        {"jan pieter kees", "J.P.K."},
        {"\xC3\x89MILE ZOLA", "\xC3\x89.Z."},  // a whole UTF-8 character
        {"", ""},
        {"<<<", ""},
        {"1A", "1."},
    };
    for (const auto& c : cases) EXPECT_EQ(lintara::makeInitials(c.in), c.out) << c.in;
}

TEST(NameTexts, GenderText)
{
    // Only the exact single-character codes F, M, X and '<' are translated, and case counts; an
    // empty code stays empty and any other text comes back unchanged.
    const TextCase cases[] = {
        {"F", "Female"}, {"M", "Male"}, {"X", "Not Specified"}, {"<", "Unknown"}, {"", ""},
        {"f", "f"},      {"Q", "Q"},    {"FM", "FM"},
    };
    for (const auto& c : cases) EXPECT_EQ(lintara::genderText(c.in), c.out) << c.in;
}

TEST(SurnamePrefixTable, HoldsTheLowerCasePrefixesInOrder)
{
    // The table is compared by index, so its order is part of what is tested as well as its
    // contents.
    const auto table = lintara::voorVoegsels();
    ASSERT_EQ(table.size(), 167u);
    EXPECT_EQ(table.front(), "'s");
    EXPECT_EQ(table[1], "s");
    EXPECT_EQ(table[6], "aan 't");
    EXPECT_EQ(table[table.size() - 3], "zu");
    EXPECT_EQ(table.back(), "zur");
    std::set<std::string_view> unique;
    for (std::string_view e : table) {
        EXPECT_FALSE(e.empty());
        EXPECT_NE(e.front(), ' ') << e;
        EXPECT_NE(e.back(), ' ') << e;
        // Entries may hold no ASCII capitals; the prefix tests above expect the prefixes back in
        // lower case.
        EXPECT_TRUE(std::none_of(e.begin(), e.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << e;
        unique.insert(e);
    }
    // "s" and "t" are listed twice.
    EXPECT_EQ(unique.size(), 165u);
    EXPECT_EQ(std::count(table.begin(), table.end(), "s"), 2);
    EXPECT_EQ(std::count(table.begin(), table.end(), "t"), 2);
}

TEST(DutchNumbers, ElevenTest)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"111222333", true},                          // 9+8+7+12+10+8+9+6-3 = 66
        {"123456782", true},                          // 154
        {"999999990", true},                          // 396
        {"ABCDEFGHI", true},                          // no digits: sum 0
        {"000000000", true},   {"111222334", false},  // 65
        {"123456789", false},  {"12345678", false},   // eight characters
        {"1112223330", false},                        // ten
        {"", false},
    };
    // The text must be exactly nine characters long. The digits are weighted 9 down to 2 and the
    // last digit by -1, non-digits add nothing, and the sum must be divisible by 11. For
    // 123456782: 9+16+21+24+25+24+21+16-2 = 154 = 14 x 11.
    for (const auto& c : cases) EXPECT_EQ(lintara::elevenTestOk(c.text), c.ok) << c.text;
}

TEST(DutchNumbers, LicenceNumber)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"1234567890", true},  // 45 mod 9 = 0
        {"1234567891", false},
        {"1236", true},  // 6 mod 9 = 6
        {"0001236", true},
        {"90", true},  // 9 mod 9 = 0
        {"18", false},
        {"9", false},  // a last digit 9 never passes
        {"12 36", false},
        {" 1236", false},
        {"0", false},
        {"000", false},
        {"", false},
        {"-1236", false},
        {"+1236", false},
        {"0x4D2", false},
        {"12A6", false},
        {"99999999999999999999", false},  // beyond 64 bits
        {"9223372036854775807", false},   // 81 mod 9 = 0, last digit 7
        {"1000000000000000001", true},
    };
    // The cases expect a plain decimal string with a non-zero value that fits in 64 bits, where
    // the sum of all digits except the last, taken mod 9, equals the last digit. For 1236: 1+2+3 =
    // 6, and 6 mod 9 = 6 matches the last digit. For 18: 1 mod 9 = 1 against 8, so it fails.
    // Leading zeros are allowed; signs, blanks and hex are not.
    for (const auto& c : cases) EXPECT_EQ(lintara::dutchLicenceNumberOk(c.text), c.ok) << c.text;
}

TEST(DutchNumbers, IsUpperAlpha)
{
    // An empty text counts as upper case; only the ASCII letters A to Z pass, so fillers, blanks,
    // digits and UTF-8 letters all fail.
    EXPECT_TRUE(lintara::isUpperAlpha(""));
    EXPECT_TRUE(lintara::isUpperAlpha("ABCXYZ"));
    EXPECT_FALSE(lintara::isUpperAlpha("AbC"));
    EXPECT_FALSE(lintara::isUpperAlpha("A1"));
    EXPECT_FALSE(lintara::isUpperAlpha("A<"));
    EXPECT_FALSE(lintara::isUpperAlpha("A "));
    EXPECT_FALSE(lintara::isUpperAlpha("\xC3\x89"));
}

TEST(DutchNumbers, ResidenceTypeNumber)
{
    struct Case {
        TMRZType type;
        const char* code;
        const char* subCode;
        const char* optional2;
        int32_t number;
    } cases[] = {
        {TMRZType::TD1, "I", "R", "<<III<<<<<", 4},
        {TMRZType::TD1, "I", "T", "EU<<<<", 7},
        {TMRZType::TD1, "I", "W", "<W<<<", 10},
        {TMRZType::TD1, "I", "R", "  IV  ", 5},
        {TMRZType::TD1, "I", "R", "II<ABC", 3},
        {TMRZType::TD1, "I", "R", "XYZ", 1},
        {TMRZType::TD1, "I", "R", "<<<", 0},
        {TMRZType::TD1, "I", "R", "", 0},
        {TMRZType::TD1, "I", "W", "W<<", 0},  // a W document must begin with a filler
        {TMRZType::TD1, "I", "W", "", 0},
        {TMRZType::TD1, "I", "D", "<<III", 0},
        {TMRZType::TD1, "P", "<", "<<III", 0},
        {TMRZType::TD1, "", "IR", "<<III", 4},  // the codes are joined
        {TMRZType::TD3, "I", "R", "<<III", 0},
        {TMRZType::TD2, "I", "R", "<<III", 0},
    };
    // The code and sub code are joined before matching, and in these cases only TD1 documents with
    // the joined codes IR, IT and IW give a number. Fillers in the optional data act as blanks and
    // the first word names the kind. An unknown word gives 1 and no word gives 0, and for IW the
    // data must start with a filler.
    for (const auto& c : cases)
        EXPECT_EQ(lintara::residenceTypeNumber(c.type, c.code, c.subCode, c.optional2), c.number)
            << c.code << c.subCode << " " << c.optional2;

    // Each kind wrapped as "<kind<<" maps to its index plus two, so "I" gives 2 and "W" gives 10;
    // the loop bound of 9 matches the nine entries of kinds.
    const char* kinds[] = {"I", "II", "III", "IV", "V", "EU", "50", "FM", "W"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(lintara::residenceTypeNumber(TMRZType::TD1, "I", "T", std::string("<") + kinds[i] + "<<"),
                  i + 2)
            << kinds[i];
}

}  // namespace
