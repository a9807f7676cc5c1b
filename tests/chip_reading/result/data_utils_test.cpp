// The chip library's MRZ text helpers: character values, check digits
// (ICAO Doc 9303 examples) and name cleaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_reading/result/uDataUtils.h"

using namespace sorvane;

TEST(DataUtils, CharacterValues)
{
    const std::vector<std::pair<char, int32_t>> cases = {
        {'0', 0},  {'9', 9},  {'<', 0},  {'A', 10}, {'Z', 35}, {'a', -1},  {'z', -1},
        {' ', -1}, {'@', -1}, {'[', -1}, {'/', -1}, {':', -1}, {'\0', -1}, {'\xC3', -1},
    };
    for (const auto& [c, value] : cases) EXPECT_EQ(mrzCharValue(c), value) << int(c);
}

TEST(DataUtils, CheckDigits)
{
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"520727", 3},
        {"L898902C3", 6},
        {"7408122", 6},
        {"L898902C3674081221204159ZE184226B<<<<<1", 0},
        {"<<<", 0},
        {"", 0},
        // Outside the alphabet each character counts -1; the result takes
        // the sign of the sum.
        {"a", -7},
        {"aaaa", -8},
        {"a<<<<<<<<", -7},
        {"Aa", 7},
    };
    for (const auto& [text, digit] : cases) EXPECT_EQ(calcMrzCheckDigit(text), digit) << text;
}

TEST(DataUtils, StripFillers)
{
    struct Case {
        std::string text;
        bool capitalize;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"VAN<DER<<BERG<<<", true, "Van Der Berg"},
        {"VAN<DER<<BERG<<<", false, "VAN DER  BERG"},
        {"<<<<", true, ""},
        {"<<<<", false, ""},
        {"", true, ""},
        {"\t JAN  PIETER \r\n", true, "Jan Pieter"},
        {"\t JAN  PIETER \r\n", false, "JAN  PIETER"},
        {"O'NEIL-SMITH", true, "O'neil-smith"},
        {"'S<GRAVESANDE", true, "'s Gravesande"},
        {"mcDONALD", true, "Mcdonald"},
        // Bytes outside ASCII pass unchanged, also when they are no UTF-8.
        {"\xC3\x89LISE<M\xDCLLER", true, "\xC3\x89lise M\xDCller"},
        {"\xFF<<", false, "\xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripFillers(c.text, c.capitalize), c.result) << c.text << " " << c.capitalize;
}
