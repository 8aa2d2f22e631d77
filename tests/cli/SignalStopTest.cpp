#include "cli/SignalStop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace sq {
namespace {

// The run ends just as a signal arrives: the program takes the stop action away and then destroys
// what the action uses. Taking it away must wait for an action already running. Checked in a child
// process, where the signal thread is the only other thread (signals must be blocked everywhere).
TEST(SignalStopTest, TakingTheActionAwayWaitsForTheRunningAction)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        {
            SignalStop signals;
            std::atomic<bool> started{false};
            std::atomic<bool> finished{false};
            signals.setStopAction([&](int) {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                finished = true;
            });
            kill(getpid(), SIGTERM);
            for (int i = 0; i < 500 && !started; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            signals.setStopAction({});
            status = started && finished ? 0 : 2;
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no signal taken, 2: the action was taken away while it ran";
}

} // namespace
} // namespace sq
