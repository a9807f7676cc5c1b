// Driving-licence lines for the tests: an ICAO 9303 check digit of our own
// (independent of the library's), line builders, and in-process parsing
// either by one parser class or through the registry. "Today" is fixed and
// the parameters are at their defaults for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/MrzParserHandler.h"
#include "mrz_parsing/MrzSettings.h"
#include "platform/clock.h"
#include "tests/mrz_parsing/parser_test_support.h"

namespace dl {

using json = nlohmann::ordered_json;

// ICAO 9303: weights 7, 3, 1; "<" counts 0, A-Z 10-35.
inline char checkDigit(const std::string& data)
{
    static const int weights[3] = {7, 3, 1};
    int sum = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0;
        sum += value * weights[i % 3];
    }
    return static_cast<char>('0' + sum % 10);
}

inline std::string padded(const std::string& text, size_t n)
{
    return text.size() >= n ? text.substr(0, n) : text + std::string(n - text.size(), '<');
}

// 29 characters of licence data followed by their composite check digit.
inline std::string withComposite(const std::string& data29)
{
    EXPECT_EQ(data29.size(), 29u) << data29;
    return data29 + checkDigit(data29);
}

// A French licence line: "D1FRA", the number, the short composite check
// digit, expiry, surname (8), composite check digit. `smallCheck` and
// `composite` override the computed digits ('\0' computes).
inline std::string frenchLine(const std::string& number9, const std::string& expiry,
                              const std::string& surname, char smallCheck = '\0', char composite = '\0')
{
    const std::string small = "D1FRA" + padded(number9, 9);
    std::string data = small + (smallCheck ? smallCheck : checkDigit(small)) + expiry + padded(surname, 8);
    return data + (composite ? composite : checkDigit(data));
}

// An Irish licence line: "D<", surname (12), nationality, place 1, number,
// place 2 (2), composite check digit.
inline std::string irishLine(const std::string& surname, const std::string& number9, char composite = '\0')
{
    const std::string data = "D<" + padded(surname, 12) + "IRL<" + padded(number9, 9) + "<<";
    return data + (composite ? composite : checkDigit(data));
}

// Replaces the character at `pos` (a misreading of the scanner).
inline std::string misread(std::string line, size_t pos, char c)
{
    line.at(pos) = c;
    return line;
}

using parser_test::fixToday;
using parser_test::Parsed;
using parser_test::parseText;
using parser_test::parseWith;
using DlTest = parser_test::ParserTest;
using parser_test::checkDigitIds;
using parser_test::checkDigitRecord;
using parser_test::checkItem;
using parser_test::rawPartIds;

}  // namespace dl
