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

inline std::vector<std::string> memberNames(const json& object)
{
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
    return names;
}

inline std::vector<std::string> checkDigitIds(const json& doc)
{
    std::vector<std::string> ids;
    for (const auto& cd : doc["checkdigits"]) ids.push_back(cd["id"].get<std::string>());
    return ids;
}

// The ids of the "checkdigits" records whose "match" is false.
inline std::vector<std::string> failedCheckDigits(const json& doc)
{
    std::vector<std::string> ids;
    for (const auto& cd : doc["checkdigits"])
        if (!cd["match"].get<bool>()) ids.push_back(cd["id"].get<std::string>());
    return ids;
}

// The record of one check digit, or null.
inline json checkDigit(const json& doc, const std::string& id)
{
    for (const auto& cd : doc["checkdigits"])
        if (cd["id"] == id) return cd;
    return nullptr;
}

inline json checkItem(const json& doc, const std::string& uid)
{
    for (const auto& item : doc["checks"])
        if (item["uid"] == uid) return item;
    return nullptr;
}

inline std::vector<std::string> rawPartIds(const json& doc)
{
    std::vector<std::string> ids;
    for (const auto& part : doc["rawparts"]) ids.push_back(part["id"].get<std::string>());
    return ids;
}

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
    text.at(pos) = c;
    return text;
}

}  // namespace national
