#pragma once
// The scheduler's time points in list order and their file "时间点.计划任务" in the run directory:
// GB18030 text, one line per point, text + "||" + value + "||" + "真" or "假" (ticked) + CR LF.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

struct TimePoint {
    std::string text;
    int value = 0; // 0 for points added here; a loaded value is written back unchanged
    bool ticked = true;
};

class ScheduleList {
public:
    int count() const { return static_cast<int>(m_points.size()); }
    bool valid(int index) const { return index >= 0 && index < count(); }
    const TimePoint& at(int index) const { return m_points.at(static_cast<std::size_t>(index)); }
    const std::vector<TimePoint>& points() const { return m_points; }

    // Appends a ticked point with value 0.
    void add(std::string text);
    bool setText(int index, std::string text);
    bool setTicked(int index, bool ticked);
    // Removes the point at index and returns the index to select next: the same position, or the
    // last point when that position is gone (-1 when the list is empty or index was invalid).
    int remove(int index);
    void clear() { m_points.clear(); }

    std::string fileText() const;
    // Lines split at CR LF (a lone LF also ends a line); empty lines skipped; fields split at "||";
    // the value is the leading integer of field 2 (else 0); ticked unless field 3 is "假".
    static ScheduleList fromFileText(std::string_view text);

    // A missing file gives an empty list; false (list emptied) when the file exists but cannot be read.
    bool load(const std::filesystem::path& file);
    // Rewrites the whole file atomically.
    bool save(const std::filesystem::path& file) const;

private:
    std::vector<TimePoint> m_points;
};

// The file name "时间点.计划任务" (GB18030) and its path in a run directory (file-system name).
std::string scheduleFileName();
std::filesystem::path scheduleFilePath(const std::filesystem::path& runDir);

} // namespace sq
