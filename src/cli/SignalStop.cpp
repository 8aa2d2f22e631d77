#include "cli/SignalStop.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace sq {

namespace {

std::atomic<SignalStop*> g_active{nullptr};

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

SignalStop::SignalStop()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_thread = std::thread([this] { take(); });
    g_active = this;
}

SignalStop::~SignalStop()
{
    g_active = nullptr;
    m_quit = true;
    if (m_thread.joinable())
        m_thread.join();
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalStop* SignalStop::active()
{
    return g_active.load();
}

void SignalStop::setStopAction(std::function<void(int)> action)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_action = std::move(action);
}

void SignalStop::take()
{
    const sigset_t set = stopSignals();
    const timespec tick{0, 200 * 1000 * 1000}; // wakes to see whether the process is done with us
    std::chrono::steady_clock::time_point first{};
    while (!m_quit.load()) {
        siginfo_t info;
        const int sig = sigtimedwait(&set, &info, &tick);
        if (sig <= 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        // The action runs under the lock: setStopAction waits for it, so whatever the action uses
        // stays alive until it has returned.
        std::lock_guard<std::mutex> g(m_mutex);
        const bool repeated = m_received.load() != 0 && now - first < std::chrono::seconds(5);
        if (!m_action || repeated)
            std::_Exit(kExitCode); // the ledger settles what was in flight at the next start
        // A signal more than 5 s after the first one asks again, politely.
        first = now;
        if (m_received.load() == 0)
            m_received = sig;
        m_action(sig);
    }
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "signal";
}

} // namespace sq
