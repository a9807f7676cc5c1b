#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace plat;

TEST(Clock, DateValuesCountDaysFrom1899)
{
    struct Case {
        int y, m, d;
        double v;
    } cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},    {1900, 1, 1, 2},    {1900, 3, 1, 61},
        {2000, 1, 1, 36526}, {2024, 2, 29, 45351}, {1899, 12, 29, -1},
    };
    for (const auto& c : cases) {
        auto v = encodeDate(c.y, c.m, c.d);
        ASSERT_TRUE(v) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(*v, c.v);
        auto p = decodeDateTime(c.v);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.m);
        EXPECT_EQ(p.day, c.d);
    }
    EXPECT_FALSE(encodeDate(2023, 2, 29));
    EXPECT_FALSE(encodeDate(1900, 2, 29));
    EXPECT_TRUE(encodeDate(2000, 2, 29));
    EXPECT_FALSE(encodeDate(2023, 13, 1));
    EXPECT_FALSE(encodeDate(0, 1, 1));
}

TEST(Clock, TimeOfDayIsTheFraction)
{
    auto v = encodeDateTime({2026, 12, 13, 18, 0, 30, 0});
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v - std::trunc(*v), 0.75 + 30.0 / 86400, 1e-9);
    auto p = decodeDateTime(*v);
    EXPECT_EQ(p.hour, 18);
    EXPECT_EQ(p.minute, 0);
    EXPECT_EQ(p.second, 30);
    EXPECT_FALSE(encodeDateTime({2026, 1, 1, 24, 0, 0, 0}));
}

TEST(Clock, FixedNowAndEnvironment)
{
    setFixedNow(*encodeDateTime({2020, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(today(), *encodeDate(2020, 5, 6));
    setFixedNow(std::nullopt);

    setenv("BRELM_FIXED_NOW", "2001-02-03 04:05:06", 1);
#ifdef BRELM_TEST_CLOCK
    auto p = decodeDateTime(now());
    EXPECT_EQ(p.year, 2001);
    EXPECT_EQ(p.second, 6);
    setenv("BRELM_FIXED_NOW", "2001-02-03", 1);
    EXPECT_EQ(now(), *encodeDate(2001, 2, 3));
#else
    // A build not made for tests keeps the real date whatever the environment says.
    EXPECT_GT(today(), *encodeDate(2020, 1, 1));
#endif
    unsetenv("BRELM_FIXED_NOW");
    EXPECT_GT(today(), *encodeDate(2020, 1, 1));
}

TEST(Clock, ParseIsoDateTime)
{
    EXPECT_TRUE(parseIsoDateTime("2026-12-13"));
    EXPECT_TRUE(parseIsoDateTime("2026-12-13T10:11:12"));
    EXPECT_FALSE(parseIsoDateTime("2026-02-30"));
    EXPECT_FALSE(parseIsoDateTime("2026-12-13 10:11"));
    EXPECT_FALSE(parseIsoDateTime("2026-12-13 10:11:12x"));
    EXPECT_FALSE(parseIsoDateTime(""));
}
