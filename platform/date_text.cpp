#include "date_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace plat {
namespace {

std::string isoText(const DateParts& p, const std::string& zone)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.millisecond);
    return buf + zone;
}

}  // namespace

int localOffsetMinutes(DateValue value)
{
    const std::time_t when = localSecondsOf(value);
    std::tm local{};
    if (!localtime_r(&when, &local)) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::string isoLocalDateTimeText(DateValue value)
{
    const int offset = localOffsetMinutes(value);
    if (offset == 0) return isoText(decodeDateTime(value), "Z");
    char zone[16];
    const int a = std::abs(offset);
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
    return isoText(decodeDateTime(value), zone);
}

std::string isoUtcDateTimeText(DateValue value)
{
    return isoText(decodeDateTime(value), "Z");
}

std::string longDateText(DateValue value)
{
    const DateParts p = decodeDateTime(value);
    std::tm t = tmOf(p);
    // The weekday from the date itself, so no time zone can shift it.
    const long days = static_cast<long>(std::trunc(value));
    t.tm_wday = static_cast<int>(((days % 7) + 7 + 6) % 7);  // day 0 (1899-12-30) was a Saturday
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, "%A %-d %B %Y", &t);
    return std::string(buf, n);
}

}  // namespace plat
