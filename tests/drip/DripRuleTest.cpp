/*
 * Tests the drip schedule rules: parsing clock times and calendar days, turning a SiteProfile into
 * a DripRule, mapping moments to drip days and bounds, and drawing daily plans. Every moment comes
 * from fixedOffsetMoment with a SteppedDripClock at a fixed offset, so the expectations do not
 * depend on the host's time zone. The plan test draws 60 days per rule from one seeded generator.
 * For each day it checks the count range, that every time falls inside the window, the minimum gap
 * between times, and that no two days repeat.
 */
#include "app/SiteProfile.h"
#include "drip/DripPlan.h"
#include "drip/DripRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace sq {
namespace {

constexpr int kOffset = 8 * 3600; // the stepped clock's local time: UTC+8
// Parses a YYYY-MM-DD day and records a failure naming the text; the test goes on with day 0 if
// parsing fails.
int dayOf(const char* text)
{
    int day = 0;
    EXPECT_TRUE(parseDayText(text, day)) << text;
    return day;
}

TEST(DripRuleTest, ClockTimesAndRules)
{
    // Minutes count from midnight, so "8:05" gives 8*60+5 = 485. Surrounding spaces and a
    // one-digit hour are accepted, but a one-digit minute ("12:5") is refused.
    const struct {
        const char* text;
        int minute; // -1: refused
    } times[] = {{"08:00", 480}, {"8:05", 485}, {" 23:59 ", 1439}, {"00:00", 0}, {"24:00", -1}, {"12:60", -1},
                 {"1200", -1},   {"12:5", -1},  {"", -1},            {"ab:cd", -1}, {"-1:00", -1}};
    for (const auto& t : times) {
        int minute = -1;
        // Only the success flag is compared for refused texts; the minute is checked only when
        // parsing succeeds.
        EXPECT_EQ(parseClockTime(t.text, minute), t.minute >= 0) << t.text;
        if (t.minute >= 0)
            EXPECT_EQ(minute, t.minute) << t.text;
    }
    EXPECT_EQ(clockText(485), "08:05");

    SiteProfile p;
    p.dripEnabled = true;
    p.dripQuotaMin = 6;
    p.dripQuotaMax = 3; // given high-low
    p.dripWindowStart = "22:00";
    p.dripWindowEnd = "02:30";
    DripRule rule;
    std::string problem;
    // The rule comes back with its quota ordered low to high, so 6 and 3 become 3 and 6.
    ASSERT_TRUE(dripRuleOf(p, rule, problem)) << problem;
    EXPECT_EQ(rule.quotaMin, 3);
    EXPECT_EQ(rule.quotaMax, 6);
    // A start of 22:00 after an end of 02:30 makes the window cross midnight.
    EXPECT_TRUE(rule.crossesMidnight());
    p.dripWindowEnd = "2点半";
    // A window end that cannot be parsed refuses the whole rule, and the problem text quotes the
    // bad value.
    EXPECT_FALSE(dripRuleOf(p, rule, problem));
    EXPECT_NE(problem.find("2点半"), std::string::npos);
    p.dripEnabled = false; // a site without drip has nothing to complain about
    EXPECT_TRUE(dripRuleOf(p, rule, problem));

    EXPECT_EQ(dayText(dayOf("2026-12-14")), "2026-12-14");
    int day = 0;
    // February 30 is refused as a date that does not exist, and "2026-2-3" is refused for its
    // unpadded month and day.
    EXPECT_FALSE(parseDayText("2026-02-30", day));
    EXPECT_FALSE(parseDayText("2026-2-3", day));
}

TEST(DripRuleTest, DripDayOfWindowsWithAndWithoutMidnight)
{
    SteppedDripClock clock(0, kOffset);
    const int d = dayOf("2026-12-14");
    DripRule day{true, 3, 6, 8 * 60, 22 * 60 + 30};
    DripRule night{true, 3, 6, 22 * 60, 2 * 60 + 30};
    // Builds the moment of local time h:m on day dd at UTC+8.
    const auto at = [&](int dd, int h, int m) { return fixedOffsetMoment(dd, h * 60 + m, kOffset); };
    // A window inside the day: the calendar day.
    EXPECT_EQ(dripDayOf(day, clock, at(d, 0, 0)), d);
    EXPECT_EQ(dripDayOf(day, clock, at(d, 23, 59)), d);
    const DripDayBounds b = dripDayBounds(day, clock, d);
    EXPECT_EQ(b.periodStart, at(d, 0, 0));
    EXPECT_EQ(b.periodEnd, at(d + 1, 0, 0));
    EXPECT_EQ(b.windowStart, at(d, 8, 0));
    EXPECT_EQ(b.windowEnd, at(d, 22, 30));
    // Across midnight: the small hours belong to the day the window opened.
    EXPECT_EQ(dripDayOf(night, clock, at(d, 21, 59)), d - 1);
    EXPECT_EQ(dripDayOf(night, clock, at(d, 22, 0)), d);
    EXPECT_EQ(dripDayOf(night, clock, at(d + 1, 2, 0)), d);
    const DripDayBounds n = dripDayBounds(night, clock, d);
    EXPECT_EQ(n.windowStart, at(d, 22, 0));
    EXPECT_EQ(n.windowEnd, at(d + 1, 2, 30));
    // A drip day across midnight runs from one 22:00 opening to the next, so its period ends at
    // 22:00 on day d+1.
    EXPECT_EQ(n.periodEnd, at(d + 1, 22, 0));
}

TEST(DripPlanTest, DrawsCountsInRangeAndTimesInsideTheWindowWithGaps)
{
    SteppedDripClock clock(0, kOffset);
    // A fixed seed keeps the 60 draws the same on every run.
    std::mt19937_64 rng(7);
    const struct {
        DripRule rule;
    } cases[] = {{{true, 3, 6, 8 * 60, 22 * 60 + 30}},
                 {{true, 2, 4, 23 * 60, 1 * 60}},   // two hours across midnight
                 {{true, 40, 50, 9 * 60, 10 * 60}}, // a crowded hour: the gap shrinks
                 {{true, 0, 0, 9 * 60, 10 * 60}},
                 {{true, 5, 5, 12 * 60, 12 * 60}}}; // equal ends: the whole day
    const int d = dayOf("2026-12-14");
    for (const auto& c : cases) {
        std::set<int> counts;
        std::set<std::vector<std::int64_t>> patterns;
        for (int day = d; day < d + 60; ++day) {
            const DripDayBounds b = dripDayBounds(c.rule, clock, day);
            const DripDayPlan plan = drawDripPlan("a.test(admin)", c.rule, b, rng);
            counts.insert(plan.count);
            ASSERT_EQ(plan.times.size(), static_cast<std::size_t>(plan.count));
            EXPECT_GE(plan.count, c.rule.quotaMin);
            EXPECT_LE(plan.count, c.rule.quotaMax);
            // Gives the spacing each pair of neighbouring times must keep, derived from the
            // window's length and the day's count.
            const std::int64_t gap = dripMinimumGap(b.windowEnd - b.windowStart, plan.count);
            for (std::size_t i = 0; i < plan.times.size(); ++i) {
                EXPECT_GE(plan.times[i], b.windowStart) << c.rule.text();
                EXPECT_LT(plan.times[i], b.windowEnd) << c.rule.text();
                if (i > 0)
                    EXPECT_GE(plan.times[i] - plan.times[i - 1], gap) << c.rule.text();
            }
            std::vector<std::int64_t> offsets;
            for (const std::int64_t t : plan.times)
                offsets.push_back(t - b.windowStart);
            patterns.insert(offsets);
        }
        // Fresh draws each day: every count of the range turns up, and the times do not repeat.
        EXPECT_EQ(counts.size(), static_cast<std::size_t>(c.rule.quotaMax - c.rule.quotaMin + 1)) << c.rule.text();
        // A zero quota gives empty plans every day, so their patterns can only be equal;
        // distinctness is checked only when times exist.
        if (c.rule.quotaMax > 0)
            EXPECT_EQ(patterns.size(), 60u) << c.rule.text();
    }
    EXPECT_EQ(dripMinimumGap(14 * 3600, 5), 20 * 60);
    // 41 times leave 40 gaps, and 40 × 45 s = 1800 s, which is half of the 3600 s window. For the
    // 14-hour case, 4 gaps of 1200 s stay well under that half.
    EXPECT_EQ(dripMinimumGap(3600, 41), 45); // at most half the window goes to gaps
}

} // namespace
} // namespace sq
