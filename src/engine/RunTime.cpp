/*
 * Time helpers for a run. The waits poll a stop flag every 10 ms, and steadyMs reads a steady
 * clock in milliseconds. formatDuration divides the value through seconds, minutes, hours, days
 * and 30-day months in turn, and stops at the first unit whose value is below that unit's limit.
 */
#include "engine/RunTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace sq {

void waitMs(std::int64_t ms, const std::atomic<bool>& stop)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The flag is checked before each sleep, so a stop ends the wait within about 10 ms. A zero or
    // negative ms returns at once.
    while (!stop.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void waitMs(std::int64_t ms)
{
    // This flag never turns true, so this overload always waits the full time.
    static const std::atomic<bool> never{false};
    waitMs(ms, never);
}

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Rounded to two decimals, shortest form: 1.50 -> "1.5", 2.00 -> "2".
std::string twoDecimals(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::round(value * 100.0) / 100.0);
    std::string text = buf;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (text == "-0")
        text = "0";
    return text;
}

bool below(double value, double limit)
{
    // The tolerance sends a value a hair under the limit up to the next unit. For example,
    // 59.99999999 seconds becomes minutes, not "60 秒".
    return value - limit < -1e-7;
}

} // namespace

std::string formatDuration(std::int64_t ms)
{
    double value = static_cast<double>(ms);
    if (below(value, 1000))
        return twoDecimals(value) + " 毫秒";
    struct Step {
        double divisor;
        double limit;
        const char* unit;
    };
    // Example: 90000 ms is not below 1000, so the loop runs. 90000 / 1000 = 90 is not below 60,
    // and 90 / 60 = 1.5 is below 60, so the result is "1.5 分".
    static const Step steps[] = {{1000, 60, " 秒"}, {60, 60, " 分"}, {60, 24, " 时"}, {24, 30, " 天"}, {30, 12, " 月"}};
    for (const Step& s : steps) {
        value /= s.divisor;
        if (below(value, s.limit))
            return twoDecimals(value) + s.unit;
    }
    return twoDecimals(value / 12) + " 年";
}

} // namespace sq
