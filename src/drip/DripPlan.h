#pragma once
// One site's plan for one drip day: how many articles, and when. The count is drawn afresh each day
// in the rule's quota range; the times are random inside the window with at least a minimum gap
// between two, so no two days share a pattern.

#include "drip/DripRule.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sq {

struct DripDayPlan {
    std::string site;  // the site's row text, domain(user), internal text
    int day = 0;       // drip day (days since 1970-01-01)
    std::string rule;  // DripRule::text() of the rule it was drawn under
    int count = 0;     // articles planned for the day
    std::vector<std::int64_t> times; // Unix seconds, ascending, count of them
    int next = 0;      // index of the first slot not yet taken
};

// The least distance between two slots of a window of this length holding count slots: 20 minutes,
// less when the window is too short for that (at most half of it goes to gaps), at least 1 second.
std::int64_t dripMinimumGap(std::int64_t windowSeconds, int count);

// Draws a day's plan: count uniform in the quota range, times spread over the window. Sorted
// uniform offsets over the window less the gaps, with gap i added to offset i: every set of times
// with those gaps is equally likely.
DripDayPlan drawDripPlan(const std::string& site, const DripRule& rule, const DripDayBounds& bounds,
                         std::mt19937_64& rng);

} // namespace sq
