#pragma once
// A site's drip rule as its profile sets it: whether drip publishing applies, the daily quota range
// and the daily time window, and the drip day those define.
//
// The window runs from its start to its end in local time; an end at or before the start means the
// window crosses midnight (equal ends: the whole day). The drip day D of a site is the local
// calendar day D when its window does not cross midnight; when it does, it is the 24 hours from the
// window's start on D. Either way the day holds the whole window, and the quota counts what the
// site published during its day.

#include "drip/DripClock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sq {

struct SiteProfile;

struct DripRule {
    bool on = false;
    int quotaMin = 0;
    int quotaMax = 0;
    int windowStart = 0; // minute of the local day
    int windowEnd = 0;

    bool crossesMidnight() const { return windowEnd <= windowStart; }
    // "3-6 08:00-22:30": a plan drawn under one rule is drawn again when the rule changes.
    std::string text() const;
};

// "H:MM" or "HH:MM" (00:00 to 23:59) as the minute of the day; false for anything else.
bool parseClockTime(std::string_view text, int& minute);
// "08:05".
std::string clockText(int minute);

// The site's rule. False, with a reason in internal text, when drip is on but a setting cannot be
// used (a time that is not HH:MM, a negative quota); a quota range given high-low is read low-high.
bool dripRuleOf(const SiteProfile& profile, DripRule& rule, std::string& problem);

// The bounds of a site's drip day, in Unix seconds: the day [periodStart, periodEnd) and the window
// [windowStart, windowEnd) inside it.
struct DripDayBounds {
    int day = 0;
    std::int64_t periodStart = 0, periodEnd = 0;
    std::int64_t windowStart = 0, windowEnd = 0;
};

// The drip day that holds the moment.
int dripDayOf(const DripRule& rule, const DripClock& clock, std::int64_t unixSeconds);
DripDayBounds dripDayBounds(const DripRule& rule, const DripClock& clock, int day);

// "2026-12-14" of a day number, and back (false for anything that is not such a date).
std::string dayText(int day);
bool parseDayText(std::string_view text, int& day);

} // namespace sq
