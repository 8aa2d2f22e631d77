/*
 * Builds the time texts from the local calendar and the system clock. formatTime picks a template
 * and, given a separator, swaps its colons for it. It then fills #1..#6 from a DateTime, which
 * comes from localNow when none is given.
 */
#include "support/TimeFormat.h"

#include <chrono>

namespace sq {

namespace {

std::string twoDigits(int value)
{
    std::string s = std::to_string(value);
    // Pads only one-digit values: 7 gives "07", 2020 stays as it is.
    return s.size() == 1 ? "0" + s : s;
}

std::string replaceEvery(std::string text, std::string_view find, std::string_view by)
{
    std::size_t pos = 0;
    while ((pos = text.find(find, pos)) != std::string::npos) {
        text.replace(pos, find.size(), by);
        // Resumes after the inserted text, so text that contains find is not scanned again.
        pos += by.size();
    }
    return text;
}

} // namespace

DateTime localTimeOf(std::time_t time)
{
    std::tm tm{};
    // The reentrant form writes into tm, not into a shared static buffer.
    localtime_r(&time, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime localNow()
{
    return localTimeOf(std::time(nullptr));
}

std::string formatTime(int kind, std::string_view separator, std::optional<DateTime> time)
{
    const DateTime t = time ? *time : localNow();
    std::string text = kind == TimeDateOnly    ? "#1-#2-#3"
                       : kind == TimeClockOnly ? "#4:#5:#6"
                                               : "#1-#2-#3 #4:#5:#6";
    // Colons are swapped before the digits go in, so only the template's separators change.
    if (!separator.empty())
        text = replaceEvery(text, ":", separator);
    const int parts[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i)
        text = replaceEvery(text, "#" + std::to_string(i + 1), twoDigits(parts[i]));
    return text;
}

std::int64_t currentTimeMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace sq
