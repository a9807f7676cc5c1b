// MRZ dates: the six-character YYMMDD fields, their century, their texts and
// the holder's age. Date values are days from 1899-12-30 (platform/clock.h);
// a value whose whole-day part is 0 is "no date". Nothing here throws;
// "today" is the platform clock's, or the day a TMrzTodayScope pinned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace lintara {

// A date as the MRZ wrote it, before any calendar check. All three 0 is the
// zero date, written "000000" (date of birth unknown).
struct TIcaoDate {
    uint16_t day = 0;
    uint16_t month = 0;
    uint16_t year = 0;

    bool isZero() const { return day == 0 && month == 0 && year == 0; }
    bool operator==(const TIcaoDate&) const = default;
};

// Receives the text of a date problem (the parsers pass their addIssue); an
// empty function means the caller wants no issues.
using TMrzIssueProc = std::function<void(const std::string&)>;

inline constexpr plat::DateValue kNoDate = 0.0;
// The zero date turned into a date value: 1 January of year 1. Kept apart
// from kNoDate, and read by AgeInYears as "birth date unknown".
inline constexpr plat::DateValue kZeroIcaoDateValue = -693593.0;

bool isNoDate(plat::DateValue value);

// YYMMDD as written. "000000" gives the zero date; a pair that is not two
// digits takes today's value; the century follows the birth or other-date
// rule. Parts are stored as read, even when they make no calendar date.
TIcaoDate parseIcaoDate(std::string_view text, bool isBirthDate);

// The date value of the record, a zero part counting as 1 (so the zero date
// gives kZeroIcaoDateValue). No calendar date: one issue and kNoDate.
plat::DateValue icaoDateToDateTime(const TIcaoDate& date, const TMrzIssueProc& onIssue = {});

// "dd-mm-yyyy" of the stored parts, "00-00-0000" for the zero date.
std::string icaoDateText(const TIcaoDate& date);

// YYMMDD to a date value: "000000" gives kNoDate; a month or day 0 becomes 1;
// no calendar date gives one issue and kNoDate.
plat::DateValue parseMrzDate(std::string_view text, bool isBirthDate, const TMrzIssueProc& onIssue = {});

// parseMrzDate formatted with `format` (d, dd, m, mm, yy, yyyy; anything else
// is copied), or "00-00-0000" when it gave no date.
std::string mrzDateText(std::string_view text, bool isBirthDate, std::string_view format,
                        const TMrzIssueProc& onIssue = {});

// Whole years from `birthDate` to today: 0 on the day itself, 0 or negative
// for a date after today, a 29 February birthday counting from 1 March in
// common years. std::nullopt means "no age": the date is kNoDate (missing or
// no calendar date) or the zero date's value (written "000000"). A caller
// must then give no verdict of age, never a number.
std::optional<int32_t> AgeInYears(plat::DateValue birthDate);

// Today (whole days): the day of the innermost open TMrzTodayScope of this
// thread, else the clock's.
plat::DateValue mrzToday();

// While it is open, the functions above take "today" on this thread from the
// clock as it was when the scope opened: a document is read against one day,
// and the clock (a time-zone conversion) is read once instead of per date.
// Scopes nest.
class TMrzTodayScope {
public:
    TMrzTodayScope();
    ~TMrzTodayScope();
    TMrzTodayScope(const TMrzTodayScope&) = delete;
    TMrzTodayScope& operator=(const TMrzTodayScope&) = delete;

private:
    std::optional<plat::DateValue> outer;
};

}  // namespace lintara
