/*
 * Checks that formatDuration picks one unit per range and rounds to at most two decimals, and that
 * waitMs sleeps the full time yet returns early once a stop flag is set.
 */
#include "engine/RunTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sq {
namespace {

TEST(FormatDurationTest, OneNumberAndOneUnitPerRange)
{
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // Rows that change unit are chosen by the raw milliseconds: 59999 is below 60000, so seconds
    // apply, and 59.999 rounds to "60". Months count as 30 days and years as 360, so 45 days gives
    // 1.5 months.
    const Case cases[] = {
        {0, "0 毫秒"},
        {999, "999 毫秒"},
        {1000, "1 秒"},
        {45000, "45 秒"},
        {59990, "59.99 秒"},
        {59999, "60 秒"}, // rounding happens after the unit is chosen
        {60000, "1 分"},
        {90000, "1.5 分"},
        {100000, "1.67 分"},
        {3600000, "1 时"},
        {5400000, "1.5 时"},
        {86400000, "1 天"},
        {30LL * 86400000, "1 月"},
        {45LL * 86400000, "1.5 月"},
        {360LL * 86400000, "1 年"},
        {540LL * 86400000, "1.5 年"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.ms), c.text) << c.ms;
}

TEST(WaitMsTest, WaitsTheTimeAndEndsEarlyOnTheFlag)
{
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    waitMs(60);
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(60));

    std::atomic<bool> stop{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop = true;
    });
    t0 = clock::now();
    // The setter raises the flag after about 30 ms, and the 5 s bound only shows that the 10 s
    // wait ended well before its time.
    waitMs(10000, stop);
    setter.join();
    EXPECT_LT(clock::now() - t0, std::chrono::seconds(5));

    t0 = clock::now();
    waitMs(10000, stop); // already set: returns at once
    EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(500));
}

} // namespace
} // namespace sq
