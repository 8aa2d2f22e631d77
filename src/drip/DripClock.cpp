#include "drip/DripClock.h"

#include <chrono>
#include <ctime>

namespace sq {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int daysOf(int year, unsigned month, unsigned day)
{
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day))
        .time_since_epoch()
        .count();
}

} // namespace

std::int64_t SystemDripClock::now() const
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

LocalMoment SystemDripClock::local(std::int64_t unixSeconds) const
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {daysOf(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)),
            tm.tm_hour * 60 + tm.tm_min};
}

std::int64_t SystemDripClock::moment(int day, int minute) const
{
    using namespace std::chrono;
    const year_month_day date{sys_days(days(day))};
    std::tm tm{};
    tm.tm_year = static_cast<int>(date.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    tm.tm_hour = minute / 60;
    tm.tm_min = minute % 60;
    tm.tm_isdst = -1; // mktime decides, and moves a skipped minute past the jump
    return static_cast<std::int64_t>(mktime(&tm));
}

bool SystemDripClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                std::int64_t deadline, const std::function<bool()>& wake)
{
    // A deadline on the system clock: the wait follows changes of the wall clock (the futex waits
    // on CLOCK_REALTIME), so a clock set forward ends it when the new time passes the deadline.
    return cv.wait_until(lock, std::chrono::system_clock::from_time_t(static_cast<std::time_t>(deadline)), wake);
}

std::int64_t SteppedDripClock::now() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_now;
}

LocalMoment SteppedDripClock::local(std::int64_t unixSeconds) const
{
    const std::int64_t localSeconds = unixSeconds + m_offset;
    std::int64_t day = localSeconds / 86400;
    std::int64_t rest = localSeconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --day;
    }
    return {static_cast<int>(day), static_cast<int>(rest / 60)};
}

std::int64_t SteppedDripClock::moment(int day, int minute) const
{
    return fixedOffsetMoment(day, minute, m_offset);
}

bool SteppedDripClock::waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t deadline,
                                 const std::function<bool()>& wake)
{
    if (wake())
        return true;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (deadline > m_now)
            m_now = deadline;
        ++m_waits;
    }
    return wake();
}

void SteppedDripClock::set(std::int64_t unixSeconds)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_now = unixSeconds;
}

int SteppedDripClock::waits() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_waits;
}

} // namespace sq
