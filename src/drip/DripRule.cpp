/*
 * Reads a site profile's drip settings into a DripRule and, through DripClock, maps between Unix
 * seconds and drip days. dripRuleOf validates the settings. dripDayOf picks the day that holds a
 * moment, and dripDayBounds gives that day's period and window in seconds. The remaining functions
 * format and parse "HH:MM" times and "YYYY-MM-DD" day numbers.
 */
#include "drip/DripRule.h"

#include "app/SiteProfile.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace sq {

namespace {

// Accepts only 1 to 4 ASCII digits, which keeps value below 10000, so it cannot overflow.
bool digitsOf(std::string_view text, int& value)
{
    if (text.empty() || text.size() > 4)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

std::string DripRule::text() const
{
    return std::to_string(quotaMin) + "-" + std::to_string(quotaMax) + " " + clockText(windowStart) + "-" +
           clockText(windowEnd);
}

bool parseClockTime(std::string_view text, int& minute)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    const std::size_t colon = text.find(':');
    // The colon must sit at index 1 or 2 with exactly two digits after it: "8:05" passes, while
    // "08:5" and "123:00" fail.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon != 3)
        return false;
    int h = 0, m = 0;
    if (!digitsOf(text.substr(0, colon), h) || !digitsOf(text.substr(colon + 1), m) || h > 23 || m > 59)
        return false;
    minute = h * 60 + m;
    return true;
}

std::string clockText(int minute)
{
    char buf[8];
    // The % 100 keeps the hour at two digits, so the text always fits the buffer.
    std::snprintf(buf, sizeof buf, "%02d:%02d", (minute / 60) % 100, minute % 60);
    return buf;
}

bool dripRuleOf(const SiteProfile& profile, DripRule& rule, std::string& problem)
{
    rule = DripRule{};
    rule.on = profile.dripEnabled;
    rule.quotaMin = profile.dripQuotaMin;
    rule.quotaMax = profile.dripQuotaMax;
    // After this swap, min is never above max, as drawDripPlan's uniform draw needs.
    if (rule.quotaMin > rule.quotaMax)
        std::swap(rule.quotaMin, rule.quotaMax);
    problem.clear();
    // Only the first bad setting is reported.
    if (!parseClockTime(profile.dripWindowStart, rule.windowStart))
        problem = "滴灌时段的开始“" + profile.dripWindowStart + "”不是 时:分 格式的时间（例如 08:00）";
    else if (!parseClockTime(profile.dripWindowEnd, rule.windowEnd))
        problem = "滴灌时段的结束“" + profile.dripWindowEnd + "”不是 时:分 格式的时间（例如 22:30）";
    else if (rule.quotaMin < 0)
        problem = "滴灌每日篇数不能是负数";
    // With drip off the result is true, even when problem was set.
    return !rule.on || problem.empty();
}

int dripDayOf(const DripRule& rule, const DripClock& clock, std::int64_t unixSeconds)
{
    const LocalMoment at = clock.local(unixSeconds);
    // Example: with a 22:00-06:00 window, both 03:00 and 10:00 on day D come before 22:00, so they
    // belong to drip day D-1.
    if (rule.crossesMidnight() && at.minute < rule.windowStart)
        return at.day - 1;
    return at.day;
}

DripDayBounds dripDayBounds(const DripRule& rule, const DripClock& clock, int day)
{
    DripDayBounds b;
    b.day = day;
    if (rule.crossesMidnight()) {
        // The day runs for 24 local hours from the window's start. With equal ends, windowEnd
        // equals periodEnd, so the window is the whole day.
        b.periodStart = clock.moment(day, rule.windowStart);
        b.periodEnd = clock.moment(day + 1, rule.windowStart);
        b.windowStart = b.periodStart;
        b.windowEnd = clock.moment(day + 1, rule.windowEnd);
    } else {
        // The day runs from local midnight to the next midnight.
        b.periodStart = clock.moment(day, 0);
        b.periodEnd = clock.moment(day + 1, 0);
        b.windowStart = clock.moment(day, rule.windowStart);
        b.windowEnd = clock.moment(day, rule.windowEnd);
    }
    return b;
}

std::string dayText(int day)
{
    using namespace std::chrono;
    // Converts days since 1970-01-01 to a civil date.
    const year_month_day date{sys_days(days(day))};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buf;
}

bool parseDayText(std::string_view text, int& day)
{
    int y = 0, m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsOf(text.substr(0, 4), y) ||
        !digitsOf(text.substr(5, 2), m) || !digitsOf(text.substr(8, 2), d))
        return false;
    using namespace std::chrono;
    const year_month_day date{year(y), month(static_cast<unsigned>(m)), std::chrono::day(static_cast<unsigned>(d))};
    // ok() rejects dates that do not exist, such as 2025-02-30 or month 00.
    if (!date.ok())
        return false;
    // Converts back to days since 1970-01-01, the inverse of dayText.
    day = sys_days(date).time_since_epoch().count();
    return true;
}

} // namespace sq
