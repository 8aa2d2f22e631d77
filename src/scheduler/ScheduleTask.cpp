/*
 * Drives the scheduled task's state and decides, once per call to tick, which point starts an
 * update. start records the current second as already looked at. Each tick then scans every unseen
 * second up to the clock's current one, at most catchUpSeconds of them, and reports the first
 * ticked point whose parsed time matches. m_lastSecond is the only memory between ticks, so the
 * order start, then ticks, is what keeps a second from being scanned twice.
 */
#include "scheduler/ScheduleTask.h"

#include "scheduler/ScheduleClock.h"
#include "scheduler/ScheduleList.h"
#include "scheduler/TimePoint.h"

#include <algorithm>
#include <vector>

namespace sq {

bool ScheduleTask::start()
{
    if (m_state != TaskState::Stopped)
        return false;
    m_state = TaskState::Running;
    // Without this, the first tick would scan from the current second and could fire a point
    // already due when the task started.
    m_lastSecond = civilSeconds(m_clock.now());
    return true;
}

bool ScheduleTask::requestStop()
{
    if (m_state != TaskState::Running)
        return false;
    m_state = TaskState::Stopping;
    return true;
}

ScheduleTask::Tick ScheduleTask::tick(const ScheduleList& points, bool runInProgress)
{
    Tick result;
    result.now = m_clock.now();
    if (m_state == TaskState::Stopped)
        return result;
    if (m_state == TaskState::Stopping) {
        m_state = TaskState::Stopped;
        result.ended = true;
    }

    const std::int64_t now = civilSeconds(result.now);
    // A clock moved back starts over at the current second.
    std::int64_t first = m_lastSecond && *m_lastSecond < now ? *m_lastSecond + 1 : now;
    if (m_lastSecond && *m_lastSecond == now)
        first = now + 1; // this second was looked at already
    // Example: last 100, now 1000 starts at max(101, 941) = 941.
    first = std::max(first, now - catchUpSeconds + 1);
    // Recorded even when nothing is scanned, so seconds that pass during a running update are
    // never caught up later.
    m_lastSecond = now;
    if (runInProgress || first > now)
        return result;

    std::vector<TimePointTime> parsed;
    parsed.reserve(points.points().size());
    for (const TimePoint& p : points.points())
        parsed.push_back(p.ticked ? parseTimePoint(p.text) : TimePointTime{});
    for (std::int64_t second = first; second <= now; ++second) {
        const DateTime at = civilTimeOf(second);
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            if (isDue(parsed[i], at)) {
                result.startIndex = static_cast<int>(i);
                // Only one point is returned; other points due in the same window start nothing,
                // because m_lastSecond already covers their seconds.
                return result;
            }
        }
    }
    return result;
}

} // namespace sq
