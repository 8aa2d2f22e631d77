// The scheduled task's states and which tick starts an update, driven by a fake clock.
#include "FakeScheduleClock.h"

#include "scheduler/ScheduleList.h"
#include "scheduler/ScheduleTask.h"
#include "scheduler/TimePoint.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace sq {
namespace {

class ScheduleTaskTest : public testing::Test {
protected:
    void at(DateTime t) { m_clock.time = t; }
    // Moves the clock one second on and ticks.
    ScheduleTask::Tick step(bool runInProgress = false)
    {
        m_clock.time = civilTimeOf(civilSeconds(m_clock.time) + 1);
        return m_task.tick(m_list, runInProgress);
    }
    // Ticks once a second over the next `seconds` seconds and gives the times that started an update.
    std::vector<std::string> run(int seconds, const std::function<bool(const DateTime&)>& busy = {})
    {
        std::vector<std::string> starts;
        for (int i = 0; i < seconds; ++i) {
            m_clock.time = civilTimeOf(civilSeconds(m_clock.time) + 1);
            const ScheduleTask::Tick t = m_task.tick(m_list, busy && busy(m_clock.time));
            if (t.startIndex >= 0)
                starts.push_back(formatTime(TimeDateAndClock, {}, t.now) + " " + m_list.at(t.startIndex).text);
        }
        return starts;
    }

    FakeScheduleClock m_clock;
    ScheduleList m_list;
    ScheduleTask m_task{m_clock};
};

TEST_F(ScheduleTaskTest, ADailyPointStartsAnUpdateAtItsSecondEveryDay)
{
    m_list.add("8:30");
    at({2024, 5, 1, 8, 29, 0});
    ASSERT_TRUE(m_task.start());
    const auto starts = run(2 * 86400);
    EXPECT_EQ(starts, (std::vector<std::string>{"2024-05-01 08:30:00 8:30", "2024-05-02 08:30:00 8:30"}));
}

TEST_F(ScheduleTaskTest, ADueSecondDuringAnUpdateIsSkippedForThatDay)
{
    m_list.add("08:30:00");
    at({2024, 5, 1, 8, 29, 58});
    m_task.start();
    // An update runs over 08:29:59 .. 08:30:05 on the first day only.
    const auto starts = run(86400 + 10, [](const DateTime& t) {
        return t.day == 1 && civilSeconds(t) >= civilSeconds({2024, 5, 1, 8, 29, 59}) &&
               civilSeconds(t) <= civilSeconds({2024, 5, 1, 8, 30, 5});
    });
    EXPECT_EQ(starts, (std::vector<std::string>{"2024-05-02 08:30:00 08:30:00"}));
}

TEST_F(ScheduleTaskTest, PastDatedUntickedAndUnreadablePointsNeverStartAnything)
{
    m_list.add("2024-04-30 08:30:00"); // yesterday
    m_list.add("8:30:01");
    m_list.setTicked(1, false);
    m_list.add("8:30:02 pm");
    m_list.add("2024-05-01 08:30:03"); // the one that fires, once
    at({2024, 5, 1, 8, 0, 0});
    m_task.start();
    EXPECT_EQ(run(2 * 86400), (std::vector<std::string>{"2024-05-01 08:30:03 2024-05-01 08:30:03"}));
}

TEST_F(ScheduleTaskTest, TheFirstDuePointInListOrderWins)
{
    m_list.add("9:00");
    m_list.add("2024-05-01 09:00:00");
    at({2024, 5, 1, 8, 59, 59});
    m_task.start();
    const ScheduleTask::Tick t = step();
    EXPECT_EQ(t.startIndex, 0);
}

TEST_F(ScheduleTaskTest, ALateTickCatchesUpOnTheSecondItSteppedOverAndNoSecondCountsTwice)
{
    m_list.add("9:00:00");
    at({2024, 5, 1, 8, 59, 59});
    m_task.start();
    at({2024, 5, 1, 9, 0, 1}); // the timer came late: 09:00:00 was never shown
    EXPECT_EQ(m_task.tick(m_list, false).startIndex, 0);
    // The next tick comes early, in the same second: nothing again, even though the update is over.
    EXPECT_EQ(m_task.tick(m_list, false).startIndex, -1);

    m_list.clear();
    m_list.add("10:00:00");
    at({2024, 5, 1, 9, 58, 0}); // the clock was set back
    EXPECT_EQ(m_task.tick(m_list, false).startIndex, -1);
    at({2024, 5, 1, 10, 0, 0});
    EXPECT_EQ(m_task.tick(m_list, false).startIndex, 0);
    // After a long pause (the machine slept) only the last minute is looked at.
    m_list.add("10:30:00");
    at({2024, 5, 1, 11, 0, 0});
    EXPECT_EQ(m_task.tick(m_list, false).startIndex, -1);
    at({2024, 5, 1, 11, 30, 30});
    m_list.add("11:29:31");
    EXPECT_EQ(m_task.tick(m_list, false).startIndex, 2);
}

TEST_F(ScheduleTaskTest, AStopEndsTheTaskAtTheNextTickWhichStillLooksOnce)
{
    m_list.add("9:00:00");
    at({2024, 5, 1, 8, 59, 58});
    EXPECT_FALSE(m_task.requestStop());
    ASSERT_TRUE(m_task.start());
    EXPECT_FALSE(m_task.start());
    EXPECT_FALSE(step().ended);
    ASSERT_TRUE(m_task.requestStop());
    EXPECT_EQ(m_task.state(), TaskState::Stopping);
    const ScheduleTask::Tick last = step(); // 09:00:00
    EXPECT_TRUE(last.ended);
    EXPECT_EQ(last.startIndex, 0);
    EXPECT_EQ(m_task.state(), TaskState::Stopped);
    // Stopped: the clock is still read for the time box, but nothing starts.
    at({2024, 5, 2, 9, 0, 0});
    const ScheduleTask::Tick idle = m_task.tick(m_list, false);
    EXPECT_EQ(idle.startIndex, -1);
    EXPECT_EQ(idle.now.day, 2);
}

} // namespace
} // namespace sq
