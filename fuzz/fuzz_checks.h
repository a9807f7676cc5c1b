// Checks the fuzz targets share: a broken rule aborts, which the fuzzer
// reports as a finding with its input.
#pragma once

#include <cstdlib>

#include "platform/clock.h"

namespace fuzzcheck {

inline void require(bool ok)
{
    if (!ok) std::abort();
}

// A date value is none (0) or a calendar date.
inline void requireDateOrNone(plat::DateValue d)
{
    if (d == 0) return;
    const plat::DateParts p = plat::decodeDateTime(d);
    require(plat::isValidDate(p.year, p.month, p.day));
}

// One "today" for every run, so an input behaves the same on every day.
inline void fixToday()
{
    static const bool fixed = [] {
        plat::setFixedNow(plat::encodeDate(2026, 6, 15));
        return true;
    }();
    (void)fixed;
}

}  // namespace fuzzcheck
