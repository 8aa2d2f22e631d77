#pragma once
// Waiting and elapsed-time texts of a group update.

#include <atomic>
#include <cstdint>
#include <string>

namespace sq {

// Sleeps in steps of 10 ms until at least ms milliseconds have passed or stop is true.
void waitMs(std::int64_t ms, const std::atomic<bool>& stop);
// The same without a stop flag.
void waitMs(std::int64_t ms);

// An elapsed time as one number and one unit: "999 毫秒", "45 秒", "1.5 分", "1 时", "2.25 天", "3 月",
// "1.5 年". The number is rounded to two decimals and printed without trailing zeros; a value counts
// as reaching a limit when value - limit >= -1e-7.
std::string formatDuration(std::int64_t ms);

// Milliseconds of a steady clock (the run's start and elapsed time).
std::int64_t steadyMs();

} // namespace sq
