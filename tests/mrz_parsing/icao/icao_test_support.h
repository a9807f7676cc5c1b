// In-process parsing for the ICAO parser tests: the registry chooses, the
// chosen parser answers its document. "Today" is fixed and the parameters
// are back at their defaults for every test.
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

namespace icao {

using json = nlohmann::ordered_json;

struct Parsed {
    // The data first: it must outlive the parser that reads it.
    std::unique_ptr<lintara::TMrzData> data;
    std::unique_ptr<lintara::TMrzBaseParser> parser;
    json doc;

    explicit operator bool() const { return parser != nullptr; }
};

inline Parsed parseText(const std::string& text)
{
    Parsed p;
    p.data = lintara::TMrzData::fromRawString(text);
    lintara::TMrzParserHandler handler;
    p.parser = handler.parseData(*p.data);
    if (p.parser) p.doc = p.parser->asJson();
    return p;
}

inline std::vector<std::string> memberNames(const json& object)
{
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
    return names;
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

class IcaoTest : public ::testing::Test {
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

// The ids of the "checkdigits" records whose "match" is false.
inline std::vector<std::string> failedCheckDigits(const json& doc)
{
    std::vector<std::string> ids;
    for (const auto& cd : doc["checkdigits"])
        if (!cd["match"].get<bool>()) ids.push_back(cd["id"].get<std::string>());
    return ids;
}

inline std::vector<std::string> checkDigitIds(const json& doc)
{
    std::vector<std::string> ids;
    for (const auto& cd : doc["checkdigits"]) ids.push_back(cd["id"].get<std::string>());
    return ids;
}

// The check item with that uid, or null.
inline json checkItem(const json& doc, const std::string& uid)
{
    for (const auto& item : doc["checks"])
        if (item["uid"] == uid) return item;
    return nullptr;
}

}  // namespace icao
