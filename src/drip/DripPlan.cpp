/*
 * Draws a site's plan for one drip day: the count is drawn uniformly in the rule's quota range and
 * cut to the window's length in seconds, then each time is a sorted random offset in the window
 * with the gaps taken out, plus its share of gaps added back. dripMinimumGap sets the spacing so
 * that at most half the window goes to gaps.
 */
#include "drip/DripPlan.h"

#include <algorithm>

namespace sq {

std::int64_t dripMinimumGap(std::int64_t windowSeconds, int count)
{
    constexpr std::int64_t kPreferredGap = 20 * 60;
    if (count < 2)
        return kPreferredGap;
    // Example: a 3600 s window with 4 slots gives 3600 / (2 * 3) = 600, below 20 minutes, so the
    // gap is 600 s; the max with 1 keeps a gap of at least one second when the window is short.
    const std::int64_t fit = windowSeconds / (2 * static_cast<std::int64_t>(count - 1));
    return std::max<std::int64_t>(1, std::min(kPreferredGap, fit));
}

DripDayPlan drawDripPlan(const std::string& site, const DripRule& rule, const DripDayBounds& bounds,
                         std::mt19937_64& rng)
{
    DripDayPlan plan;
    plan.site = site;
    plan.day = bounds.day;
    plan.rule = rule.text();
    // Negative bounds are clamped to 0, so a count is never negative.
    plan.count = std::uniform_int_distribution<int>(std::max(0, rule.quotaMin), std::max(0, rule.quotaMax))(rng);
    const std::int64_t length = std::max<std::int64_t>(1, bounds.windowEnd - bounds.windowStart);
    // More slots than seconds cannot keep a gap; such a quota is cut to what the window holds.
    plan.count = static_cast<int>(std::min<std::int64_t>(plan.count, length));
    const std::int64_t gap = dripMinimumGap(length, plan.count);
    // Example: length 3600, count 4, gap 600 gives free = 1800 and offsets in [0, 1799]; the last
    // time is at most 1799 + 1800 = 3599, still inside the window. With count 0 the loop below
    // does nothing.
    const std::int64_t free = std::max<std::int64_t>(1, length - gap * std::max(0, plan.count - 1));
    std::uniform_int_distribution<std::int64_t> offset(0, free - 1);
    plan.times.resize(static_cast<std::size_t>(plan.count));
    for (std::int64_t& t : plan.times)
        t = offset(rng);
    std::sort(plan.times.begin(), plan.times.end());
    // Adding i * gap after sorting keeps the times ascending, and each pair stays at least one gap
    // apart.
    for (std::size_t i = 0; i < plan.times.size(); ++i)
        plan.times[i] += bounds.windowStart + static_cast<std::int64_t>(i) * gap;
    return plan;
}

} // namespace sq
