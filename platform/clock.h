// The one clock of the system. Dates are kept as a count of days from
// 30 December 1899, with the time of day as the fraction ("date values").
// "Now" is the local time, unless it was fixed: in-process by setFixedNow(),
// or, only in a build made for tests (the CMake option BRELM_TEST_CLOCK), for
// a whole process (every library in it) by the environment variable
// BRELM_FIXED_NOW = "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss".
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace plat {

using DateValue = double;

struct DateParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

DateValue now();
DateValue today();  // now() without its time of day

// Fixes "now" for this module (std::nullopt returns to the real clock).
void setFixedNow(std::optional<DateValue> value);

bool isValidDate(int year, int month, int day);
// std::nullopt when the date (or time) is not valid; years 1 to 9999.
std::optional<DateValue> encodeDate(int year, int month, int day);
std::optional<DateValue> encodeDateTime(const DateParts& parts);
DateParts decodeDateTime(DateValue value);

// Date parts and the C library's broken-down time, each way: tm_isdst -1
// (the zone's rules decide), a leap second read as 59.
std::tm tmOf(const DateParts& parts);
DateParts partsOf(const std::tm& t, int millisecond = 0);
// The instant (seconds since 1970) of a local date value.
std::time_t localSecondsOf(DateValue value);

// "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss" to a date value.
std::optional<DateValue> parseIsoDateTime(const std::string& text);

}  // namespace plat
