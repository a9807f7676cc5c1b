// Date values as texts: ISO 8601 forms with milliseconds and the user's
// long date. Date values are local time (see clock.h).
#pragma once

#include <string>

#include "clock.h"

namespace plat {

// The local time zone's offset from UTC, in minutes, at the local time
// `value` (so a summer date gets the summer offset).
int localOffsetMinutes(DateValue value);
// "yyyy-mm-ddThh:nn:ss.zzz" followed by the local offset on that date
// ("+02:00", "-05:30"), or "Z" when the offset is 0.
std::string isoLocalDateTimeText(DateValue value);
// The same form with the value taken as UTC as it is: always ending in "Z".
std::string isoUtcDateTimeText(DateValue value);
// The long date of the process's LC_TIME locale: weekday, day, month name
// and year ("Saturday 30 December 1899" in the C locale).
std::string longDateText(DateValue value);

}  // namespace plat
