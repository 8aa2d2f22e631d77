/*
 * Reads time point texts into a date and clock time, checks them against a moment, and maps
 * calendar times to and from a plain seconds count. parseTimePoint splits the text at its first
 * space or tab into readDate and readClock, both built on readNumbers. isDue compares the parsed
 * time with a moment to the second. The task steps through seconds with civilSeconds and
 * civilTimeOf and checks each with isDue.
 */
#include "scheduler/TimePoint.h"

#include <charconv>
#include <vector>

namespace sq {

namespace {

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Splits s at every byte of seps into numbers of 1..maxDigits digits each; false when a piece is
// anything else.
bool readNumbers(std::string_view s, std::string_view seps, std::size_t maxDigits, std::vector<int>& out)
{
    // Digits only and at most maxDigits of them, so from_chars cannot overflow or see a sign; a
    // trailing or doubled separator gives an empty piece and fails, as in "12:".
    out.clear();
    while (true) {
        const std::size_t end = s.find_first_of(seps);
        const std::string_view piece = s.substr(0, end);
        if (piece.empty() || piece.size() > maxDigits ||
            piece.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        int value = 0;
        std::from_chars(piece.data(), piece.data() + piece.size(), value);
        out.push_back(value);
        if (end == std::string_view::npos)
            return true;
        s.remove_prefix(end + 1);
    }
}

bool leapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

bool readDate(std::string_view s, DateTime& t)
{
    std::vector<int> n;
    // Either '-' or '/' may separate the fields, even mixed as "2024-1/5"; four digits limit the
    // year to 1..9999.
    if (!readNumbers(s, "-/", 4, n) || n.size() != 3)
        return false;
    // The month range is checked before daysInMonth, which indexes its table with the month;
    // "2024-02-30" fails because February 2024 has 29 days.
    if (n[0] < 1 || n[1] < 1 || n[1] > 12 || n[2] < 1 || n[2] > daysInMonth(n[0], n[1]))
        return false;
    t.year = n[0];
    t.month = n[1];
    t.day = n[2];
    return true;
}

bool readClock(std::string_view s, DateTime& t)
{
    std::vector<int> n;
    // Single-digit fields are accepted, so "7:5" reads as 07:05:00.
    if (!readNumbers(s, ":", 2, n) || n.size() < 2 || n.size() > 3)
        return false;
    const int second = n.size() == 3 ? n[2] : 0;
    if (n[0] > 23 || n[1] > 59 || second > 59)
        return false;
    t.hour = n[0];
    t.minute = n[1];
    t.second = second;
    return true;
}

} // namespace

TimePointTime parseTimePoint(std::string_view text)
{
    TimePointTime p;
    text = trimSpaces(text);
    const std::size_t space = text.find_first_of(" \t");
    if (space == std::string_view::npos) {
        // The date of an undated point is never compared by isDue; only its clock fields matter.
        p.at = DateTime{2000, 1, 1, 0, 0, 0};
        p.valid = readClock(text, p.at);
        return p;
    }
    // Set before reading, so a text with a space whose date is bad still counts as dated, and is
    // never due.
    p.dated = true;
    // The rest after the first space is trimmed, so several spaces or tabs between date and clock
    // time are accepted.
    p.valid = readDate(text.substr(0, space), p.at) && readClock(trimSpaces(text.substr(space)), p.at);
    return p;
}

bool isDue(const TimePointTime& point, const DateTime& now)
{
    if (!point.valid)
        return false;
    const DateTime& a = point.at;
    if (a.hour != now.hour || a.minute != now.minute || a.second != now.second)
        return false;
    return !point.dated || (a.year == now.year && a.month == now.month && a.day == now.day);
}

std::string timePointText(const std::optional<DateTime>& date, std::string_view timeText)
{
    std::string text = date ? formatTime(TimeDateOnly, {}, *date) + " " : std::string();
    text += timeText;
    return text;
}

// Day counts after Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t civilSeconds(const DateTime& t)
{
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls at its end. Example: 1970-01-01 gives y 1969, era 4, yoe 369, mp 10, doy 306, doe
    // 135080, days 0.
    const std::int64_t y = t.year - (t.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (t.month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime civilTimeOf(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so a negative count is moved to floor division. Example: -1
    // gives days -1 and rest 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year,
            month,
            day,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest % 3600 / 60),
            static_cast<int>(rest % 60)};
}

} // namespace sq
