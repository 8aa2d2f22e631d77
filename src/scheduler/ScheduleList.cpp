/*
 * Keeps the scheduler's time points as a vector in list order and converts them to and from the
 * file's text. fileText writes one line per point, fromFileText reads such lines back leniently,
 * and load and save connect the two to the file on disk. The index-taking edits check valid first
 * and return a failure value instead of touching the vector.
 */
#include "scheduler/ScheduleList.h"

#include "app/AtomicFile.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sq {

namespace {

// Only kUnticked is tested when reading, so any other third field reads as ticked.
const char* const kTicked = "真";
const char* const kUnticked = "假";

// The leading integer of text after spaces, as a number reader of the settings does: "12ab" is 12,
// "" and "ab" are 0.
int leadingInt(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // One plus sign is dropped because from_chars accepts a leading minus but not a plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return text.front() == '-' ? INT32_MIN : INT32_MAX;
    if (result.ec != std::errc())
        return 0;
    // A value that fits a long long but not an int is clamped as well, e.g. 3000000000 gives
    // INT32_MAX.
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void ScheduleList::add(std::string text)
{
    m_points.push_back({std::move(text), 0, true});
}

bool ScheduleList::setText(int index, std::string text)
{
    if (!valid(index))
        return false;
    m_points[static_cast<std::size_t>(index)].text = std::move(text);
    return true;
}

bool ScheduleList::setTicked(int index, bool ticked)
{
    if (!valid(index))
        return false;
    m_points[static_cast<std::size_t>(index)].ticked = ticked;
    return true;
}

int ScheduleList::remove(int index)
{
    if (!valid(index))
        return -1;
    m_points.erase(m_points.begin() + index);
    // Example: with three points, removing index 2 leaves count 2 and returns min(2, 1) = 1;
    // removing the only point returns min(0, -1) = -1.
    return std::min(index, count() - 1);
}

std::string ScheduleList::fileText() const
{
    std::string out;
    for (const TimePoint& p : m_points)
        out += p.text + "||" + std::to_string(p.value) + "||" + (p.ticked ? kTicked : kUnticked) + "\r\n";
    return out;
}

ScheduleList ScheduleList::fromFileText(std::string_view text)
{
    ScheduleList list;
    for (std::string line : splitText(text, "\n")) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::vector<std::string> fields = splitText(line, "||");
        TimePoint p;
        p.text = fields[0];
        p.value = fields.size() > 1 ? leadingInt(fields[1]) : 0;
        // A line with fewer than three fields counts as ticked.
        p.ticked = fields.size() < 3 || fields[2] != kUnticked;
        list.m_points.push_back(std::move(p));
    }
    return list;
}

bool ScheduleList::load(const std::filesystem::path& file)
{
    // Emptied first, so every false return leaves an empty list.
    m_points.clear();
    std::error_code ec;
    // The error_code form reports a failed check through ec: a plainly absent file returns true, a
    // check that failed returns false.
    if (!std::filesystem::exists(file, ec))
        return !ec;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    *this = fromFileText(text);
    return true;
}

bool ScheduleList::save(const std::filesystem::path& file) const
{
    return writeFileAtomically(file, fileText());
}

std::string scheduleFileName()
{
    return "时间点.计划任务";
}

std::filesystem::path scheduleFilePath(const std::filesystem::path& runDir)
{
    return runDir / std::filesystem::path(toUtf8(scheduleFileName()));
}

} // namespace sq
