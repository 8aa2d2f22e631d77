#pragma once
// The text of one time point: an optional date "Y-M-D" and a space, then a clock time "H:M" or
// "H:M:S". A point without a date is daily (due at that second every day); a point with a date is
// due once. A text that does not read as such a time is never due.

#include "support/TimeFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sq {

struct TimePointTime {
    bool valid = false;
    bool dated = false; // the text has a date part (even when it does not read as a date)
    DateTime at;        // date fields only meaningful for a dated point
};

TimePointTime parseTimePoint(std::string_view text);

// Daily: the clock time equals now's, to the second. Dated: date and clock time equal now's.
bool isDue(const TimePointTime& point, const DateTime& now);

// The text the window builds from its boxes: "#1-#2-#3" of date + " " + timeText, or timeText alone.
std::string timePointText(const std::optional<DateTime>& date, std::string_view timeText);

// Seconds since 1970-01-01 00:00:00 of a calendar time, counted without time zone; the inverse.
// Used to step through local seconds one by one.
std::int64_t civilSeconds(const DateTime& t);
DateTime civilTimeOf(std::int64_t seconds);

} // namespace sq
