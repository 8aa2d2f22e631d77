#pragma once
// A clock the test sets by hand.

#include "scheduler/ScheduleClock.h"

namespace sq {

class FakeScheduleClock : public ScheduleClock {
public:
    DateTime now() const override { return time; }
    DateTime time{2024, 5, 1, 8, 0, 0};
};

} // namespace sq
