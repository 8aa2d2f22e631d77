/*
 * Checks that formatTime renders a fixed DateTime for each layout kind with zero padding. A
 * separator replaces only the colons between clock fields, leaving the date dashes. The
 * current-time form and currentTimeMillis must follow the system clock.
 */
#include "support/TimeFormat.h"

#include <gtest/gtest.h>

#include <ctime>

namespace sq {
namespace {

TEST(TimeFormat, TemplatesAndSeparators)
{
    const DateTime t{2020, 11, 3, 9, 5, 7};
    struct Case {
        int kind;
        const char* separator;
        const char* expected;
    };
    const Case cases[] = {
        {TimeDateAndClock, "", "2020-11-03 09:05:07"},
        {TimeDateAndClock, "-", "2020-11-03 09-05-07"},
        {TimeDateOnly, "", "2020-11-03"},
        {TimeClockOnly, "", "09:05:07"},
        {TimeClockOnly, "时", "09时05时07"},
        {7, "", "2020-11-03 09:05:07"},
    };
    // Kind 7 falls back to the date-and-clock layout.
    for (const auto& c : cases)
        EXPECT_EQ(formatTime(c.kind, c.separator, t), c.expected) << c.kind << " " << c.separator;
    EXPECT_EQ(formatTime(TimeDateOnly, "", DateTime{2021, 3, 4, 23, 59, 59}), "2021-03-04");
    EXPECT_EQ(formatTime(TimeClockOnly, "", DateTime{2021, 12, 31, 23, 59, 58}), "23:59:58");
}

TEST(TimeFormat, CurrentTimeFollowsTheClock)
{
    const std::time_t before = std::time(nullptr);
    const std::string text = formatTime(TimeDateAndClock);
    const std::time_t after = std::time(nullptr);
    // Both bounds are tried because the second may tick over between the calls.
    EXPECT_TRUE(text == formatTime(TimeDateAndClock, "", localTimeOf(before)) ||
                text == formatTime(TimeDateAndClock, "", localTimeOf(after)))
        << text;
    const auto ms = currentTimeMillis();
    EXPECT_GE(ms / 1000, static_cast<std::int64_t>(before));
    EXPECT_LE(ms / 1000, static_cast<std::int64_t>(std::time(nullptr)));
}

} // namespace
} // namespace sq
