#pragma once
// The scheduled task: stopped, running (one tick a second) or stopping (until the next tick). Each
// tick shows the time and looks for the first ticked point that falls due while no group update
// runs; the front end then starts the update.
//
// A tick looks at every second since the one it looked at last, not only at the current one: a
// one-second timer drifts, and a tick that comes a little late would otherwise step over a point's
// second and miss it for the day. The same second is never looked at twice, so an early tick cannot
// start a second update for one point. Gaps longer than catchUpSeconds (the machine slept, the clock
// was moved) are looked at only over their last catchUpSeconds.

#include "support/TimeFormat.h"

#include <cstdint>
#include <optional>

namespace sq {

class ScheduleClock;
class ScheduleList;

enum class TaskState { Stopped, Running, Stopping };

class ScheduleTask {
public:
    static constexpr int tickMs = 1000;
    static constexpr int catchUpSeconds = 60;

    explicit ScheduleTask(const ScheduleClock& clock) : m_clock(clock) {}

    TaskState state() const { return m_state; }
    // Stopped -> running; the current second counts as looked at. False when not stopped.
    bool start();
    // Running -> stopping; the next tick ends the task. False when not running.
    bool requestStop();

    struct Tick {
        DateTime now;
        bool ended = false;  // this tick ended a stopping task (it still looked for a due point)
        int startIndex = -1; // the point that starts an update, or -1
    };
    // One tick. runInProgress: a group update is going, so due points start nothing.
    Tick tick(const ScheduleList& points, bool runInProgress);

private:
    const ScheduleClock& m_clock;
    TaskState m_state = TaskState::Stopped;
    std::optional<std::int64_t> m_lastSecond;
};

} // namespace sq
