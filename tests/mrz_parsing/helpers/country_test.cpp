/*
 * Checks the country table and its lookups. It covers the row count, sample rows pinned by index,
 * and the rules each row keeps: a three-letter code, a two-letter code, a non-empty valid UTF-8
 * name, and no three-letter code used twice. It also checks that countryName and findCountry match
 * a code only exactly.
 */
#include "mrz_parsing/uCountryInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/code_page.h"

using namespace lintara;

namespace {

TEST(CountryTable, HoldsEveryRowInOrder)
{
    const auto table = lintara::countryTable();
    ASSERT_EQ(table.size(), 251u);

    // The indexes are pinned, so inserting or reordering rows breaks this test; Germany holds rows
    // 81 and 82 under its two codes.
    struct Row {
        std::size_t index;
        const char* code3;
        const char* name;
    } rows[] = {
        {0, "AFG", "Afghanistan"},
        {1, "ALB", "Albania"},
        {51, "CIV", "C\xC3\xB4te d'Ivoire"},
        {81, "GER", "Germany"},
        {82, "D<<", "Germany (alt)"},
        {174, "REU", "R\xC3\xA9union"},
        {244, "ZWE", "Zimbabwe"},
        {245, "UNO", "United Nations Organization"},
        {250, "XXX", "Unspecified/Unknown"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(table[r.index].code3, r.code3) << r.index;
        EXPECT_EQ(table[r.index].name, r.name) << r.index;
    }
    EXPECT_EQ(table[0].code2, "af");

    std::set<std::string_view> codes;
    for (const TCountryInfo& row : table) {
        EXPECT_EQ(row.code3.size(), 3u) << row.name;
        EXPECT_EQ(row.code2.size(), 2u) << row.name;
        EXPECT_FALSE(row.name.empty()) << row.code3;
        EXPECT_TRUE(plat::isValidUtf8(row.name)) << row.code3;
        codes.insert(row.code3);
    }
    // The set keeps each code once, so its size equals the row count only if no code repeats.
    EXPECT_EQ(codes.size(), table.size()) << "a three-letter code occurs twice";
    // Germany is "GER" and "D<<" as MRZs write it, never "DEU"; Romania is both.
    EXPECT_EQ(codes.count("DEU"), 0u);
    // ROM and ROU are each in the set once, so the sum is 2.
    EXPECT_EQ(codes.count("ROM") + codes.count("ROU"), 2u);
}

TEST(CountryTable, CountryNameLooksUpTheExactCode)
{
    struct Case {
        std::string code;
        std::string text;
    } cases[] = {
        {"NLD", "Netherlands, the (NLD)"},
        {"D<<", "Germany (alt) (D<<)"},  // the raw field, fillers and all
        {"GER", "Germany (GER)"},
        {"XXB", "Refugee (XXB)"},
        {"XXX", "Unspecified/Unknown (XXX)"},
        {"AFG", "Afghanistan (AFG)"},
        {"CIV", "C\xC3\xB4te d'Ivoire (CIV)"},
        {"REU", "R\xC3\xA9union (REU)"},
        {"ROM", "Romania (ROM)"},
        {"ROU", "Romania (alt) (ROU)"},
        {"GBD", "United Kingdom - Dependent territories citizen (GBD)"},
        // Unknown codes come back as they are.
        {"DEU", "DEU"},
        {"nld", "nld"},
        {"D", "D"},
        {"UTO", "UTO"},
        {"NLD ", "NLD "},
        {"", ""},
    };
    // A known code gives its name followed by the code in parentheses; any other input, including
    // lower case, a trailing space or empty text, comes back unchanged.
    for (const auto& c : cases) EXPECT_EQ(lintara::countryName(c.code), c.text) << c.code;

    ASSERT_NE(lintara::findCountry("NLD"), nullptr);
    EXPECT_EQ(lintara::findCountry("NLD")->code2, "nl");
    EXPECT_EQ(lintara::findCountry("DEU"), nullptr);
    // A four-character view ending in a NUL does not match NLD, so the lookup compares the whole
    // view.
    EXPECT_EQ(lintara::findCountry(std::string_view("NLD\0", 4)), nullptr);
}

}  // namespace
