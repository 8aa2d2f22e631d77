#pragma once
// SIGINT, SIGTERM and SIGHUP for the command-line program. The signals are blocked in every thread
// and taken by one thread of their own with sigtimedwait, so what a signal does runs as ordinary
// code, never inside a signal handler.
//
// While a stop action is set (a group update runs), the first signal calls it: the run stops as
// the stop button stops it. A second signal within 5 s ends the process at once with exit code 3.
// Without a stop action a signal ends the process at once with exit code 3.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace sq {

// "SIGINT", "SIGTERM", "SIGHUP", else "signal".
const char* signalName(int sig);

class SignalStop {
public:
    // Exit code of a process ended by a signal.
    static constexpr int kExitCode = 3;

    // Blocks the signals in the calling thread and starts the taking thread. Call before any other
    // thread starts: threads inherit the blocked signals.
    SignalStop();
    ~SignalStop(); // ends the taking thread and unblocks the signals
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // The one installed in this process, or nullptr (e.g. when the commands run inside tests).
    static SignalStop* active();

    // The action of the first signal (called with the signal number on the taking thread); an
    // empty function restores the immediate exit. Waits while the action runs, so after a call the
    // previous action is no longer running.
    void setStopAction(std::function<void(int)> action);
    // The number of the first signal taken (0 when none).
    int received() const { return m_received.load(); }

private:
    void take();

    std::atomic<bool> m_quit{false};
    std::atomic<int> m_received{0};
    std::mutex m_mutex;
    std::function<void(int)> m_action;
    std::thread m_thread;
};

} // namespace sq
