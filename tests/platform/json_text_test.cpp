#include "platform/json_text.h"

#include <gtest/gtest.h>

TEST(JsonText, EscapesAndNeverThrows)
{
    nlohmann::ordered_json j;
    j["b"] = "M\xC3\xBCller/\"x\"";
    j["a"] = std::string("bad \xFF byte");
    std::string text;
    ASSERT_NO_THROW(text = plat::jsonText(j));
    EXPECT_NE(text.find("\\u00fc"), std::string::npos);
    EXPECT_NE(text.find("\\ufffd"), std::string::npos);
    EXPECT_LT(text.find("\"b\""), text.find("\"a\""));  // order kept
    for (unsigned char c : text) EXPECT_LT(c, 0x80);
}
