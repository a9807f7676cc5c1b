/*
 * Tests the ICAO date helpers: reading six-character MRZ dates with their century rules, turning
 * the day-month-year record into a date value, formatting it, and computing an age in whole years.
 * The DateTest fixture pins the platform clock to a chosen day so that century windows, filled-in
 * parts and ages can be reproduced. TearDown hands back the real clock so that later tests do not
 * see the pinned day. Issues are collected through a callback and compared as exact strings. Each
 * function is also called without a callback, to show that the result does not depend on it.
 */
#include "mrz_parsing/MrzICAODate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace lintara;

namespace {

// Encodes a calendar date for use as an expected value; an impossible date fails the current test
// and yields 0, so the table can still be built and the run goes on.
plat::DateValue day(int y, int m, int d)
{
    const auto v = plat::encodeDate(y, m, d);
    if (!v) ADD_FAILURE() << "bad test date " << y << "-" << m << "-" << d;
    return v.value_or(0);
}

// Fixes "today" for one test and gives the real clock back afterwards.
class DateTest : public ::testing::Test {
protected:
    // Each call replaces the pinned time, so tests that change today inside a loop need no reset
    // between cases.
    void setToday(int y, int m, int d) { plat::setFixedNow(day(y, m, d) + 0.4); }  // mid-morning
    void TearDown() override { plat::setFixedNow(std::nullopt); }

    // Collects what the date functions report.
    std::vector<std::string> issues;
    // Captures the fixture, which is why tests that inspect issues clear them before each case.
    TMrzIssueProc collect = [this](const std::string& text) { issues.push_back(text); };
};

TEST_F(DateTest, ParseIcaoDateAppliesTheCenturyRules)
{
    struct Case {
        int ty, tm, td;  // today
        const char* text;
        bool birth;
        TIcaoDate expected;  // day, month, year
    } cases[] = {
        {2026, 3, 15, "850812", true, {12, 8, 1985}},
        {2026, 3, 15, "000101", true, {1, 1, 2000}},
        {2026, 3, 15, "991231", true, {31, 12, 1999}},
        // A birth date later in this year stays in this century.
        {2026, 3, 15, "261231", true, {31, 12, 2026}},
        {2026, 3, 15, "270101", true, {1, 1, 1927}},
        // Other dates reach 19 years ahead.
        {2026, 3, 15, "451231", false, {31, 12, 2045}},
        {2026, 3, 15, "461231", false, {31, 12, 1946}},
        {2027, 1, 1, "461231", false, {31, 12, 2046}},
        {2027, 1, 1, "471231", false, {31, 12, 1947}},
        {2000, 6, 1, "000101", true, {1, 1, 2000}},
        {2000, 6, 1, "010101", true, {1, 1, 1901}},
        {2099, 6, 1, "990101", false, {1, 1, 2099}},
        // Pairs that are not two digits take today's value.
        {2026, 5, 31, "8501<<", true, {31, 1, 1985}},
        {2026, 5, 31, "8502<<", true, {31, 2, 1985}},
        {2026, 3, 15, "<<<<<<", true, {15, 3, 2026}},
        {2026, 3, 15, "85AB12", true, {12, 3, 1985}},
        {2026, 3, 15, "85", true, {15, 3, 1985}},
        {2026, 3, 15, "85081", true, {15, 8, 1985}},
        {2026, 3, 15, "", false, {15, 3, 2026}},
        {2026, 3, 15, "-1-1-1", true, {15, 3, 2026}},
        // Zeros and impossible parts are kept as read.
        {2026, 3, 15, "850000", true, {0, 0, 1985}},
        {2026, 3, 15, "851399", true, {99, 13, 1985}},
        {2026, 3, 15, "000000", true, {0, 0, 0}},
        {2026, 3, 15, "000000", false, {0, 0, 0}},
    };
    // A birth date's two-digit year stays in this century unless it is past this year: in 2026
    // "26" gives 2026 and "27" gives 1927. Other dates reach nineteen years ahead: in 2026 "45"
    // gives 2045 and "46" gives 1946, and in 2027 "46" moves to 2046. A pair that is not two
    // digits, including a short or missing one, takes today's part. "000000" stays all zero, year
    // included, although "000101" gives 2000.
    for (const Case& c : cases) {
        // Today is pinned again for each case, because the century and any filled-in parts depend
        // on it.
        setToday(c.ty, c.tm, c.td);
        const TIcaoDate d = parseIcaoDate(c.text, c.birth);
        EXPECT_EQ(d, c.expected) << c.text << (c.birth ? " birth" : " other") << " on " << c.ty << "-" << c.tm
                                 << "-" << c.td << ": got " << lintara::icaoDateText(d);
    }
}

TEST_F(DateTest, IcaoDateTextShowsThePartsAsStored)
{
    // The parts are zero-padded to two, two and four digits in day-month-year order with no range
    // check, so an empty record reads as all zeros.
    EXPECT_EQ(lintara::icaoDateText({}), "00-00-0000");
    EXPECT_EQ(lintara::icaoDateText({5, 7, 2001}), "05-07-2001");
    EXPECT_EQ(lintara::icaoDateText({31, 2, 1985}), "31-02-1985");
    EXPECT_EQ(lintara::icaoDateText({99, 13, 1985}), "99-13-1985");
}

TEST_F(DateTest, IcaoDateToDateTimeCountsZeroPartsAsOne)
{
    // The all-zero record maps to 1 January of year 1, which must stay distinct from kNoDate, as
    // checked after the loop.
    EXPECT_EQ(lintara::kZeroIcaoDateValue, day(1, 1, 1));
    struct Case {
        TIcaoDate date;
        plat::DateValue expected;
        const char* issue;  // nullptr: none
    } cases[] = {
        {{}, lintara::kZeroIcaoDateValue, nullptr},
        {{12, 8, 1985}, day(1985, 8, 12), nullptr},
        {{0, 8, 1985}, day(1985, 8, 1), nullptr},
        {{29, 2, 2024}, day(2024, 2, 29), nullptr},
        {{31, 2, 1985}, lintara::kNoDate, "ICAO Date Parse Issue: 1985 * 2 * 31"},
        {{29, 2, 2023}, lintara::kNoDate, "ICAO Date Parse Issue: 2023 * 2 * 29"},
        {{1, 13, 1985}, lintara::kNoDate, "ICAO Date Parse Issue: 1985 * 13 * 1"},
    };
    // A zero day or month counts as 1, so {0, 8, 1985} gives 1 August 1985. An impossible date
    // gives kNoDate and one issue naming the year, month and day in that order.
    for (const Case& c : cases) {
        issues.clear();
        EXPECT_EQ(lintara::icaoDateToDateTime(c.date, collect), c.expected) << lintara::icaoDateText(c.date);
        EXPECT_EQ(issues, c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{})
            << lintara::icaoDateText(c.date);
        // Without a callback the answer is the same and nothing is reported.
        EXPECT_EQ(lintara::icaoDateToDateTime(c.date), c.expected);
    }
    EXPECT_NE(lintara::kZeroIcaoDateValue, lintara::kNoDate);
}

TEST_F(DateTest, ParseMrzDateTurnsZeroPartsIntoOneAndRejectsNonDates)
{
    // With today in 2026, the non-birth dates "240229" and "120415" fall in the 2000s.
    setToday(2026, 3, 15);
    struct Case {
        const char* text;
        bool birth;
        plat::DateValue expected;
        const char* issue;
    } cases[] = {
        {"850812", true, day(1985, 8, 12), nullptr},
        {"850200", true, day(1985, 2, 1), nullptr},
        {"850012", true, day(1985, 1, 12), nullptr},
        {"240229", false, day(2024, 2, 29), nullptr},
        {"120415", false, day(2012, 4, 15), nullptr},
        {"000000", true, lintara::kNoDate, nullptr},
        {"000000", false, lintara::kNoDate, nullptr},
        {"851300", true, lintara::kNoDate, "Date Parse Error: 851300, dob: True"},
        {"850431", false, lintara::kNoDate, "Date Parse Error: 850431, dob: False"},
        {"230229", false, lintara::kNoDate, "Date Parse Error: 230229, dob: False"},
        {"<<<<<<", true, day(2026, 3, 15), nullptr},
    };
    // Unlike icaoDateToDateTime, the all-zero text gives kNoDate here and reports no issue. A date
    // that fails the calendar gives kNoDate plus a "Date Parse Error" naming the text and the
    // birth flag as True or False, and all fillers give today.
    for (const Case& c : cases) {
        issues.clear();
        EXPECT_EQ(lintara::parseMrzDate(c.text, c.birth, collect), c.expected) << c.text;
        EXPECT_EQ(issues, c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{}) << c.text;
        EXPECT_EQ(lintara::parseMrzDate(c.text, c.birth), c.expected) << c.text;
    }
}

TEST_F(DateTest, MrzDateTextFormatsOrGivesTheZeroText)
{
    setToday(2026, 3, 15);
    struct Case {
        const char* text;
        bool birth;
        const char* format;
        const char* expected;
    } cases[] = {
        {"120415", false, "dd-mm-yyyy", "15-04-2012"}, {"850102", true, "dd-mm-yyyy", "02-01-1985"},
        {"850102", true, "yyyy/mm/dd", "1985/01/02"},  {"850102", true, "d.m.yy", "2.1.85"},
        {"000000", false, "dd-mm-yyyy", "00-00-0000"}, {"851300", true, "dd-mm-yyyy", "00-00-0000"},
        {"8501<<", true, "dd-mm-yyyy", "15-01-1985"},
    };
    // Impossible and all-zero dates both print the zero text, while a filler day takes today's
    // 15th. Single pattern letters give unpadded parts and "yy" gives the last two year digits.
    for (const Case& c : cases)
        EXPECT_EQ(lintara::mrzDateText(c.text, c.birth, c.format), c.expected) << c.text;

    // The returned text is ignored; this call only checks that the parse error reaches the
    // callback.
    lintara::mrzDateText("851300", true, "dd-mm-yyyy", collect);
    EXPECT_EQ(issues, std::vector<std::string>{"Date Parse Error: 851300, dob: True"});
}

TEST_F(DateTest, AgeInYearsCountsWholeYears)
{
    struct Case {
        int ty, tm, td;  // today
        int by, bm, bd;  // birth date
        int32_t age;
    } cases[] = {
        {2026, 6, 14, 2008, 6, 15, 17},  // the day before the birthday
        {2026, 6, 15, 2008, 6, 15, 18},  // the birthday
        {2026, 6, 16, 2008, 6, 15, 18},
        {2026, 5, 31, 2008, 6, 1, 17},  // an earlier month's last day
        {2026, 12, 31, 1926, 1, 1, 100},
        {2026, 6, 15, 2026, 6, 15, 0},  // born today
        // 29 February counts from 1 March in common years.
        {2026, 2, 28, 2008, 2, 29, 17},
        {2026, 3, 1, 2008, 2, 29, 18},
        {2028, 2, 28, 2008, 2, 29, 19},
        {2028, 2, 29, 2008, 2, 29, 20},
        // Dates after today.
        {2026, 6, 15, 2026, 6, 16, -1},
        {2026, 6, 15, 2026, 12, 31, -1},
        {2026, 6, 15, 2027, 1, 1, -1},
        {2026, 6, 15, 2027, 7, 1, -2},
    };
    // An age counts the whole years since the birth date and goes up on the birthday itself. A
    // birth date after today gives a negative count: -1 up to a year ahead, and -2 for 1 July 2027
    // seen from 15 June 2026. A 29 February birthday is reached on 1 March in a common year.
    for (const Case& c : cases) {
        setToday(c.ty, c.tm, c.td);
        const auto age = lintara::AgeInYears(day(c.by, c.bm, c.bd));
        ASSERT_TRUE(age.has_value());
        EXPECT_EQ(*age, c.age) << c.by << "-" << c.bm << "-" << c.bd << " on " << c.ty << "-" << c.tm << "-"
                               << c.td;
        // The time of day of the birth date plays no part.
        EXPECT_EQ(lintara::AgeInYears(day(c.by, c.bm, c.bd) + 0.99), age);
    }
}

TEST_F(DateTest, AgeInYearsGivesNoAgeForAnUnknownBirthDate)
{
    setToday(2026, 6, 15);
    // Values near the no-date day, values at or below the zero ICAO value, NaN, infinities and
    // values outside the calendar all give no age rather than a number.
    const plat::DateValue unknown[] = {
        lintara::kNoDate,
        0.5,  // the no-date day with a time of day
        -0.5,
        lintara::kZeroIcaoDateValue,  // "000000"
        lintara::kZeroIcaoDateValue - 0.25,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -1e300,
        1e300,
    };
    for (plat::DateValue v : unknown) EXPECT_FALSE(lintara::AgeInYears(v).has_value()) << v;
    // The calendar's own ends are dates like any other.
    EXPECT_EQ(lintara::AgeInYears(day(1, 1, 2)), 2025);
    EXPECT_EQ(lintara::AgeInYears(day(9999, 12, 31)), 2026 - 9999 - 1);
}

TEST_F(DateTest, BirthDatesFromTheMrzToAnAge)
{
    // The road of "birthdate" and "age": the ICAO record, its date value, the age.
    struct Case {
        int ty, tm, td;
        const char* text;
        std::optional<int32_t> age;
        const char* issue;
    } cases[] = {
        {2026, 6, 15, "080615", 18, nullptr},
        {2026, 6, 14, "080615", 17, nullptr},
        {2026, 6, 15, "000000", std::nullopt, nullptr},  // unknown, not 2025 years
        {2026, 3, 15, "<<<<<<", 0, nullptr},             // every part today's
        {2026, 5, 31, "8501<<", 41, nullptr},            // 31-01-1985
        {2026, 5, 31, "8502<<", std::nullopt, "ICAO Date Parse Issue: 1985 * 2 * 31"},
        {2026, 6, 15, "261231", -1, nullptr},
        {2026, 6, 15, "851300", std::nullopt, "ICAO Date Parse Issue: 1985 * 13 * 0"},
    };
    // The issue text shows the parts as stored, so "851300" reports day 0. "<<<<<<" becomes today
    // and so age 0, while "000000" becomes kZeroIcaoDateValue, which AgeInYears rejects.
    for (const Case& c : cases) {
        setToday(c.ty, c.tm, c.td);
        issues.clear();
        EXPECT_EQ(
            lintara::AgeInYears(lintara::icaoDateToDateTime(lintara::parseIcaoDate(c.text, true), collect)),
            c.age)
            << c.text;
        EXPECT_EQ(issues, c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{}) << c.text;
    }

    // The road of every other birth date: parseMrzDate.
    setToday(2026, 5, 31);
    // parseMrzDate maps "000000" and impossible dates to kNoDate, so neither gives an age;
    // "850200" becomes 1 February 1985, which is 41 whole years before 31 May 2026.
    EXPECT_FALSE(lintara::AgeInYears(lintara::parseMrzDate("000000", true)).has_value());
    EXPECT_FALSE(lintara::AgeInYears(lintara::parseMrzDate("851300", true)).has_value());
    EXPECT_EQ(lintara::AgeInYears(lintara::parseMrzDate("850200", true)), 41);
}

}  // namespace
