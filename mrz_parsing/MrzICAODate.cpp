#include "mrz_parsing/MrzICAODate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace lintara {

namespace {

// The day a document is read against while a TMrzTodayScope is open on this
// thread; none: the clock's today.
thread_local std::optional<plat::DateValue> tScopeToday;

plat::DateValue currentToday()
{
    return tScopeToday ? *tScopeToday : plat::today();
}

// Date values the calendar can hold: 0001-01-01 to 9999-12-31.
constexpr double kFirstDay = kZeroIcaoDateValue;
constexpr double kLastDay = 2958465.0;

bool inCalendar(plat::DateValue value)
{
    return std::isfinite(value) && value >= kFirstDay && value < kLastDay + 1.0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Two characters from `pos` as a number, or `fallback` when they are not two
// decimal digits (fillers, letters, a text too short).
int readPair(std::string_view text, std::size_t pos, int fallback)
{
    if (text.size() < pos + 2 || !isDigit(text[pos]) || !isDigit(text[pos + 1])) return fallback;
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

struct Ymd {
    int year, month, day;
};

// The pairs of YYMMDD with the century set. Birth dates may not lie in a later
// year than this one; other dates (expiry, issue) reach up to 19 years ahead.
Ymd readYymmdd(std::string_view text, bool isBirthDate)
{
    const plat::DateParts today = plat::decodeDateTime(currentToday());
    const int yy = readPair(text, 0, today.year % 100);
    const int month = readPair(text, 2, today.month);
    const int day = readPair(text, 4, today.day);
    const int century = today.year / 100 * 100;
    int year;
    if (isBirthDate)
        year = century + yy <= today.year ? century + yy : century - 100 + yy;
    else
        year = yy < today.year - century + 20 ? century + yy : century - 100 + yy;
    return {year, month, day};
}

void report(const TMrzIssueProc& onIssue, const std::string& text)
{
    if (onIssue) onIssue(text);
}

// At least `width` digits, as printf's "%.*d" writes them ("-05" for -5).
std::string padded(int value, int width)
{
    const bool negative = value < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, magnitude);
    const auto n = static_cast<size_t>(res.ptr - digits);
    std::string out;
    if (negative) out += '-';
    if (n < static_cast<size_t>(std::max(width, 0))) out.append(static_cast<size_t>(width) - n, '0');
    out.append(digits, n);
    return out;
}

// The date formats the result texts use: yyyy, yy, mm, m, dd, d; every other
// character is copied.
std::string formatDate(plat::DateValue value, std::string_view format)
{
    const plat::DateParts p = plat::decodeDateTime(value);
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        if (c == 'y' || c == 'Y') {
            out += run >= 3 ? padded(p.year, 4) : padded(p.year % 100, 2);
        } else if (c == 'm' || c == 'M' || c == 'd' || c == 'D') {
            const int v = (c == 'm' || c == 'M') ? p.month : p.day;
            // Longer runs are read as pairs: "mmm" is "mm" then "m".
            for (std::size_t k = 0; k < run / 2; ++k) out += padded(v, 2);
            if (run % 2) out += std::to_string(v);
        } else {
            out.append(run, c);
        }
        i += run;
    }
    return out;
}

}  // namespace

bool isNoDate(plat::DateValue value)
{
    return !std::isfinite(value) || std::trunc(value) == 0.0;
}

TIcaoDate parseIcaoDate(std::string_view text, bool isBirthDate)
{
    if (text == "000000") return {};
    const Ymd d = readYymmdd(text, isBirthDate);
    return {static_cast<uint16_t>(d.day), static_cast<uint16_t>(d.month), static_cast<uint16_t>(d.year)};
}

plat::DateValue icaoDateToDateTime(const TIcaoDate& date, const TMrzIssueProc& onIssue)
{
    const auto value = plat::encodeDate(std::max<int>(date.year, 1), std::max<int>(date.month, 1),
                                        std::max<int>(date.day, 1));
    if (value) return *value;
    report(onIssue, "ICAO Date Parse Issue: " + std::to_string(date.year) + " * " +
                        std::to_string(date.month) + " * " + std::to_string(date.day));
    return kNoDate;
}

std::string icaoDateText(const TIcaoDate& date)
{
    return padded(date.day, 2) + "-" + padded(date.month, 2) + "-" + padded(date.year, 4);
}

plat::DateValue parseMrzDate(std::string_view text, bool isBirthDate, const TMrzIssueProc& onIssue)
{
    if (text == "000000") return kNoDate;
    Ymd d = readYymmdd(text, isBirthDate);
    if (d.month == 0) d.month = 1;
    if (d.day == 0) d.day = 1;
    if (const auto value = plat::encodeDate(d.year, d.month, d.day)) return *value;
    report(onIssue, "Date Parse Error: " + std::string(text) + ", dob: " + (isBirthDate ? "True" : "False"));
    return kNoDate;
}

std::string mrzDateText(std::string_view text, bool isBirthDate, std::string_view format,
                        const TMrzIssueProc& onIssue)
{
    const plat::DateValue value = parseMrzDate(text, isBirthDate, onIssue);
    if (isNoDate(value)) return "00-00-0000";
    return formatDate(value, format);
}

std::optional<int32_t> AgeInYears(plat::DateValue birthDate)
{
    // A missing date and the "000000" date both mean the birth date is
    // unknown: an age counted from them (0, or some 2000 years) would pass or
    // fail a holder on nothing.
    if (isNoDate(birthDate) || !inCalendar(birthDate)) return std::nullopt;
    const double birthDay = std::trunc(birthDate);
    if (birthDay == kZeroIcaoDateValue) return std::nullopt;
    const double today = currentToday();
    if (birthDay == today) return 0;
    const plat::DateParts b = plat::decodeDateTime(birthDay);
    const plat::DateParts t = plat::decodeDateTime(today);
    int32_t age = t.year - b.year;
    if (b.month > t.month || (b.month == t.month && b.day > t.day)) --age;
    return age;
}

plat::DateValue mrzToday()
{
    return currentToday();
}

TMrzTodayScope::TMrzTodayScope() : outer(tScopeToday)
{
    tScopeToday = plat::today();
}

TMrzTodayScope::~TMrzTodayScope()
{
    tScopeToday = outer;
}

}  // namespace lintara
