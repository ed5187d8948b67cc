/*
 * Tests clock_text, whose hours keep counting past 24 (90061 s is 25:1:1), and checks that
 * is_onbroading_tick holds only on multiples of fifteen.
 */
#include "core/clock_text.h"

#include <gtest/gtest.h>

TEST(ClockText, HoursMinutesSecondsWithoutLeadingZeros)
{
    struct Case {
        long long seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0:0:0"},     {1, "0:0:1"},      {59, "0:0:59"},    {60, "0:1:0"},
        {65, "0:1:5"},    {3599, "0:59:59"}, {3600, "1:0:0"},   {3725, "1:2:5"},
        {86399, "23:59:59"}, {90061, "25:1:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clock_text(c.seconds), c.expected) << c.seconds;
}

TEST(ClockText, OnbroadingOnEveryFifteenthTick)
{
    // Covers ticks 1 to 60, so exactly four are true.
    for (long long n = 1; n <= 60; ++n)
        EXPECT_EQ(is_onbroading_tick(n), n == 15 || n == 30 || n == 45 || n == 60) << n;
}
