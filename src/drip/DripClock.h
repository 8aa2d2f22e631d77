#pragma once
// The clock of drip publishing: wall time, the local calendar and waiting for a moment. Tests and
// benchmarks use SteppedDripClock, whose waits move its time forward at once.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace sq {

// A moment on the local calendar: the day (days since 1970-01-01) and the minute of that day.
struct LocalMoment {
    int day = 0;
    int minute = 0;
};

class DripClock {
public:
    virtual ~DripClock() = default;
    // Wall time in Unix seconds.
    virtual std::int64_t now() const = 0;
    virtual LocalMoment local(std::int64_t unixSeconds) const = 0;
    // The moment of a local day and minute; a minute that a daylight-saving jump skips gives the
    // moment just after the jump.
    virtual std::int64_t moment(int day, int minute) const = 0;
    // Waits on cv (lock held) until the wall time reaches deadline or wake() is true (checked under
    // the lock whenever cv is notified). Returns wake(). A change of the wall clock while waiting
    // moves the end of the wait with it.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                           const std::function<bool()>& wake) = 0;
};

// The system's clock and time zone.
class SystemDripClock : public DripClock {
public:
    std::int64_t now() const override;
    LocalMoment local(std::int64_t unixSeconds) const override;
    std::int64_t moment(int day, int minute) const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                   const std::function<bool()>& wake) override;
};

// A clock that stands still until set or waited on: a wait returns at once with the time moved to
// its deadline (unless wake() is already true). Local time is a fixed offset from UTC. Thread-safe.
class SteppedDripClock : public DripClock {
public:
    explicit SteppedDripClock(std::int64_t start, int utcOffsetSeconds = 8 * 3600)
        : m_now(start), m_offset(utcOffsetSeconds)
    {
    }
    std::int64_t now() const override;
    LocalMoment local(std::int64_t unixSeconds) const override;
    std::int64_t moment(int day, int minute) const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                   const std::function<bool()>& wake) override;

    // Sets the time (forward or back, as a clock change does).
    void set(std::int64_t unixSeconds);
    // How many waits ended at their deadline so far.
    int waits() const;

private:
    mutable std::mutex m_mutex;
    std::int64_t m_now;
    int m_offset;
    int m_waits = 0;
};

// The Unix seconds of a local day and minute at a fixed offset from UTC.
inline std::int64_t fixedOffsetMoment(int day, int minute, int offsetSeconds)
{
    return static_cast<std::int64_t>(day) * 86400 + static_cast<std::int64_t>(minute) * 60 - offsetSeconds;
}

} // namespace sq
