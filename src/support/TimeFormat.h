#pragma once
// Date and time texts of the run log, file names and the scheduler.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace sq {

// A local calendar time.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The current local time.
DateTime localNow();
// The local time of a Unix time.
DateTime localTimeOf(std::time_t time);

// Templates of formatTime.
enum TimeFormatKind : int {
    TimeDateAndClock = 0, // "#1-#2-#3 #4:#5:#6"
    TimeDateOnly = 1,     // "#1-#2-#3"
    TimeClockOnly = 2,    // "#4:#5:#6"
};

// Renders the template of kind (any other kind renders as kind 0) with #1..#6 = year, month,
// day, hour, minute, second; every one-digit part gets a leading "0". A non-empty separator
// replaces every ":" of the template first (kind 0 with "-" gives "2020-11-13 09-05-07").
// Without a given time the current local time is used.
std::string formatTime(int kind = TimeDateAndClock, std::string_view separator = {},
                       std::optional<DateTime> time = std::nullopt);

// Milliseconds since 1970-01-01 UTC.
std::int64_t currentTimeMillis();

} // namespace sq
