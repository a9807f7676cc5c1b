// In-process parsing for the document-parser tests: a parser built straight
// from its class, or chosen by the registry, with "today" fixed and the
// parameters at their defaults for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/MrzParserHandler.h"
#include "mrz_parsing/MrzSettings.h"
#include "platform/clock.h"

namespace parser_test {

using json = nlohmann::ordered_json;

struct Parsed {
    // The data first: it must outlive the parser that reads it.
    std::unique_ptr<lintara::TMrzData> data;
    std::unique_ptr<lintara::TMrzBaseParser> parser;
    json doc;

    explicit operator bool() const { return parser != nullptr; }
};

// The parser class P on the text, as the registry would run it.
template <class P>
Parsed parseWith(const std::string& text)
{
    Parsed p;
    p.data = lintara::TMrzData::fromRawString(text);
    p.parser = std::make_unique<P>(*p.data);
    p.parser->postParse();
    p.doc = p.parser->asJson();
    return p;
}

// The registry's choice on the text.
inline Parsed parseText(const std::string& text)
{
    Parsed p;
    p.data = lintara::TMrzData::fromRawString(text);
    lintara::TMrzParserHandler handler;
    p.parser = handler.parseData(*p.data);
    if (p.parser) p.doc = p.parser->asJson();
    return p;
}

inline void fixToday(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    plat::DateParts parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    parts.hour = hour;
    parts.minute = minute;
    parts.second = second;
    plat::setFixedNow(plat::encodeDateTime(parts));
}

// Defaults and a fixed "today" (2026-06-15) around every test.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lintara::setMrzDefaults();
        fixToday(2026, 6, 15);
    }
    void TearDown() override
    {
        lintara::setMrzDefaults();
        plat::setFixedNow(std::nullopt);
    }
};

// The member names of a JSON object, in order.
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

inline std::vector<std::string> rawPartIds(const json& doc)
{
    std::vector<std::string> ids;
    for (const auto& part : doc["rawparts"]) ids.push_back(part["id"].get<std::string>());
    return ids;
}

// The check-digit record with that id, or null.
inline json checkDigitRecord(const json& doc, const std::string& id)
{
    for (const auto& cd : doc["checkdigits"])
        if (cd["id"] == id) return cd;
    return nullptr;
}

// The check item with that uid, or null.
inline json checkItem(const json& doc, const std::string& uid)
{
    for (const auto& item : doc["checks"])
        if (item["uid"] == uid) return item;
    return nullptr;
}

}  // namespace parser_test
