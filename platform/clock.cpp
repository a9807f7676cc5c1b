#include "clock.h"

#include <sys/time.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace plat {
namespace {

std::mutex g_mutex;
std::optional<DateValue> g_fixed;

// Days from 0001-01-01 (proleptic Gregorian) to the given date, 0-based.
long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;  // days since 1970-01-01
}

const long kEpoch1899 = daysFromCivil(1899, 12, 30);

void civilFromDays(long z, int& y, int& m, int& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

std::optional<DateValue> envFixed()
{
#ifdef BRELM_TEST_CLOCK
    const char* v = std::getenv("BRELM_FIXED_NOW");
    if (!v || !*v) return std::nullopt;
    return parseIsoDateTime(v);
#else
    return std::nullopt;
#endif
}

}  // namespace

bool isValidDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = len[month - 1];
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) max = 29;
    return day <= max;
}

std::optional<DateValue> encodeDate(int year, int month, int day)
{
    if (!isValidDate(year, month, day)) return std::nullopt;
    return static_cast<DateValue>(daysFromCivil(year, month, day) - kEpoch1899);
}

std::optional<DateValue> encodeDateTime(const DateParts& p)
{
    auto d = encodeDate(p.year, p.month, p.day);
    if (!d || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
        p.millisecond < 0 || p.millisecond > 999)
        return std::nullopt;
    double frac = (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / 86400000.0;
    // Dates before the epoch count backwards, but their time still counts forwards.
    return *d >= 0 ? *d + frac : *d - frac;
}

DateParts decodeDateTime(DateValue value)
{
    DateParts p;
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    long ms = std::lround(frac * 86400000.0);
    if (ms >= 86400000) ms = 86399999;
    civilFromDays(static_cast<long>(whole) + kEpoch1899, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

std::tm tmOf(const DateParts& parts)
{
    std::tm t{};
    t.tm_year = parts.year - 1900;
    t.tm_mon = parts.month - 1;
    t.tm_mday = parts.day;
    t.tm_hour = parts.hour;
    t.tm_min = parts.minute;
    t.tm_sec = parts.second;
    t.tm_isdst = -1;
    return t;
}

DateParts partsOf(const std::tm& t, int millisecond)
{
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec,
            millisecond};
}

std::time_t localSecondsOf(DateValue value)
{
    std::tm t = tmOf(decodeDateTime(value));
    return std::mktime(&t);
}

std::optional<DateValue> parseIsoDateTime(const std::string& text)
{
    DateParts p;
    int n = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &p.year, &p.month, &p.day, &n) != 3) return std::nullopt;
    if (static_cast<size_t>(n) < text.size()) {
        int m = 0;
        if (std::sscanf(text.c_str() + n, "%*1[ T]%2d:%2d:%2d%n", &p.hour, &p.minute, &p.second, &m) != 3 ||
            static_cast<size_t>(n + m) != text.size())
            return std::nullopt;
    }
    return encodeDateTime(p);
}

void setFixedNow(std::optional<DateValue> value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fixed = value;
}

DateValue now()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_fixed) return *g_fixed;
    }
    if (auto e = envFixed()) return *e;
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm tm{};
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tm);
    return encodeDateTime(partsOf(tm, static_cast<int>(tv.tv_usec / 1000))).value_or(0.0);
}

DateValue today()
{
    return std::trunc(now());
}

}  // namespace plat
