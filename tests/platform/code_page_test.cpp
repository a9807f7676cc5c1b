#include "platform/code_page.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(CodePage, Utf8ValidityAndRepair)
{
    struct Case {
        std::string in;
        bool valid;
        std::string repaired;
    } cases[] = {
        {"ABC<<", true, "ABC<<"},
        {"M\xC3\xBCller", true, "M\xC3\xBCller"},
        {"\xE2\x82\xAC", true, "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
        {"M\xFCller", false, "M\xEF\xBF\xBDller"},                        // Latin-1 byte
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xE2\x82", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.in), c.valid) << c.in;
        EXPECT_EQ(repairUtf8(c.in), c.repaired) << c.in;
    }
    EXPECT_EQ(latin1ToUtf8("M\xFCller"), "M\xC3\xBCller");
}

TEST(CodePage, AppendUtf8EncodesEachLengthAndReplacesNonCharacters)
{
    struct Case {
        char32_t cp;
        std::string bytes;
    } cases[] = {
        {0x00, std::string("\0", 1)},
        {0x41, "A"},
        {0x7F, "\x7F"},                 // last of one byte
        {0x80, "\xC2\x80"},             // first of two bytes
        {0xE9, "\xC3\xA9"},             // a Latin-1 letter
        {0x7FF, "\xDF\xBF"},            // last of two bytes
        {0x800, "\xE0\xA0\x80"},        // first of three bytes
        {0x20AC, "\xE2\x82\xAC"},       // euro sign
        {0xD7FF, "\xED\x9F\xBF"},       // last before the surrogates
        {0xD800, "\xEF\xBF\xBD"},       // high surrogate
        {0xDFFF, "\xEF\xBF\xBD"},       // low surrogate
        {0xE000, "\xEE\x80\x80"},       // first after the surrogates
        {0xFFFF, "\xEF\xBF\xBF"},       // last of three bytes
        {0x10000, "\xF0\x90\x80\x80"},  // first of four bytes
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},  // last code point
        {0x110000, "\xEF\xBF\xBD"},      // beyond Unicode
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<uint32_t>(c.cp);
        EXPECT_TRUE(isValidUtf8(out)) << std::hex << static_cast<uint32_t>(c.cp);
    }
    // Latin-1 through the same encoder: the edges of one and two bytes.
    EXPECT_EQ(latin1ToUtf8(std::string("\x00\x7F\x80\xA0\xFF", 5)),
              std::string("\x00\x7F\xC2\x80\xC2\xA0\xC3\xBF", 8));
}
