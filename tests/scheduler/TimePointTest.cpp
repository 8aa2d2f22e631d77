// Reading time-point texts and the due rule.
#include "scheduler/TimePoint.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

// The at fields are compared only for a valid text, and its date fields only when it is dated.
struct ParseCase {
    const char* text;
    bool valid;
    bool dated;
    DateTime at; // compared when valid
};

TEST(TimePoint, ReadsDailyAndDatedTexts)
{
    // Daily texts take one- or two-digit fields, optional seconds that default to 0 and
    // surrounding spaces; dated ones take '-' or '/' and extra spaces. Dated is still set when a
    // date part was seen but fails, as in 2023-02-29 (not a leap year), month 13 or "tomorrow
    // 08:00", while a date with nothing after it is neither valid nor dated.
    const ParseCase cases[] = {
        {"12:12:12", true, false, {2000, 1, 1, 12, 12, 12}},
        {"8:30", true, false, {2000, 1, 1, 8, 30, 0}},
        {" 08:30:05 ", true, false, {2000, 1, 1, 8, 30, 5}},
        {"0:0:0", true, false, {2000, 1, 1, 0, 0, 0}},
        {"2024-05-01 23:59:59", true, true, {2024, 5, 1, 23, 59, 59}},
        {"2024-5-1 8:30", true, true, {2024, 5, 1, 8, 30, 0}},
        {"2024/02/29  07:00:00", true, true, {2024, 2, 29, 7, 0, 0}},
        {"", false, false, {}},
        {"8", false, false, {}},
        {"24:00:00", false, false, {}},
        {"12:60", false, false, {}},
        {"12:00:60", false, false, {}},
        {"12:00:00:00", false, false, {}},
        {"8:3a", false, false, {}},
        {"-1:30", false, false, {}},
        {"123:00", false, false, {}},
        {"2024-05-01", false, false, {}},
        {"2023-02-29 08:00:00", false, true, {}},
        {"2024-13-01 08:00:00", false, true, {}},
        {"2024-05-01 ", false, false, {}},
        {"tomorrow 08:00", false, true, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TimePointTime p = parseTimePoint(c.text);
        EXPECT_EQ(p.valid, c.valid);
        EXPECT_EQ(p.dated, c.dated);
        if (c.valid) {
            EXPECT_EQ(p.at.hour, c.at.hour);
            EXPECT_EQ(p.at.minute, c.at.minute);
            EXPECT_EQ(p.at.second, c.at.second);
            if (c.dated) {
                EXPECT_EQ(p.at.year, c.at.year);
                EXPECT_EQ(p.at.month, c.at.month);
                EXPECT_EQ(p.at.day, c.at.day);
            }
        }
    }
}

TEST(TimePoint, DueRule)
{
    struct Case {
        const char* text;
        DateTime now;
        bool due;
    };
    // A daily point is due only at its exact second on any date, 1999 included; one second or
    // twelve hours off is not due. A dated point is due only on that day and second, a year later
    // included, and an unreadable text is never due.
    const Case cases[] = {
        {"8:30", {2024, 5, 1, 8, 30, 0}, true},
        {"8:30", {1999, 12, 31, 8, 30, 0}, true},
        {"8:30", {2024, 5, 1, 8, 30, 1}, false},
        {"08:30:00", {2024, 5, 1, 20, 30, 0}, false},
        {"2024-05-01 08:30:00", {2024, 5, 1, 8, 30, 0}, true},
        {"2024-05-01 08:30:00", {2024, 5, 2, 8, 30, 0}, false},
        {"2024-05-01 08:30:00", {2025, 5, 1, 8, 30, 0}, false},
        {"nonsense", {2024, 5, 1, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isDue(parseTimePoint(c.text), c.now), c.due);
    }
}

TEST(TimePoint, TextFromTheBoxes)
{
    // Without a date the clock text is kept as typed; with one, the date is written as yyyy-mm-dd
    // before the unpadded "8:30", and the date's own clock (13:14:15) is ignored.
    EXPECT_EQ(timePointText(std::nullopt, "12:12:12"), "12:12:12");
    EXPECT_EQ(timePointText(DateTime{2024, 5, 1, 13, 14, 15}, "8:30"), "2024-05-01 8:30");
}

TEST(TimePoint, CivilSecondsStepAcrossDaysMonthsAndYears)
{
    // Each sample must survive the round trip through the seconds count, including a leap day, a
    // year end and a second before 1970, which counts below zero.
    const DateTime samples[] = {{1970, 1, 1, 0, 0, 0},
                                {2000, 2, 29, 23, 59, 59},
                                {2023, 12, 31, 23, 59, 59},
                                {2024, 2, 28, 12, 0, 0},
                                {1969, 12, 31, 23, 59, 59}};
    for (const DateTime& t : samples) {
        const DateTime back = civilTimeOf(civilSeconds(t));
        EXPECT_EQ(formatTime(TimeDateAndClock, {}, back), formatTime(TimeDateAndClock, {}, t));
    }
    // 1970-01-01 00:00:00 counts as 0, so the next midnight is exactly one day, 86400 seconds.
    EXPECT_EQ(civilSeconds({1970, 1, 2, 0, 0, 0}), 86400);
    EXPECT_EQ(formatTime(TimeDateAndClock, {}, civilTimeOf(civilSeconds({2023, 12, 31, 23, 59, 59}) + 1)),
              "2024-01-01 00:00:00");
    // One day after 2024-02-28 lands on the leap day, not on March 1.
    EXPECT_EQ(formatTime(TimeDateOnly, {}, civilTimeOf(civilSeconds({2024, 2, 28, 0, 0, 0}) + 86400)), "2024-02-29");
}

} // namespace
} // namespace sq
