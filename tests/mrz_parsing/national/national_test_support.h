// In-process parsing for the national and experimental parser tests: a
// parser built straight from its class, or chosen by the registry. "Today"
// is fixed and the parameters are at their defaults for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/MrzParserHandler.h"
#include "mrz_parsing/MrzSettings.h"
#include "platform/clock.h"
#include "tests/mrz_parsing/parser_test_support.h"

namespace national {

using json = nlohmann::ordered_json;

using parser_test::fixToday;
using parser_test::Parsed;
using parser_test::parseText;
using parser_test::parseWith;
using NationalTest = parser_test::ParserTest;
using parser_test::checkDigitIds;
using parser_test::checkItem;
using parser_test::failedCheckDigits;
using parser_test::memberNames;
using parser_test::rawPartIds;
// The record of one check digit, or null.
inline constexpr auto& checkDigit = parser_test::checkDigitRecord;

// The recorded value of a raw part, or null.
inline json rawPart(const json& doc, const std::string& id)
{
    for (const auto& part : doc["rawparts"])
        if (part["id"] == id) return part["val"];
    return nullptr;
}

// The text with one character replaced.
inline std::string withChar(std::string text, size_t pos, char c)
{
    text.replace(pos, 1, 1, c);
    return text;
}

}  // namespace national
