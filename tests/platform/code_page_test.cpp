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
