#pragma once
// The scheduler's source of the current local time. Tests replace it to drive time points without
// waiting for the wall clock.

#include "support/TimeFormat.h"

namespace sq {

class ScheduleClock {
public:
    virtual ~ScheduleClock() = default;
    virtual DateTime now() const = 0;
};

// The machine's local time.
class SystemScheduleClock : public ScheduleClock {
public:
    DateTime now() const override { return localNow(); }
};

} // namespace sq
