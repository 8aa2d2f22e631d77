/*
 * Turns termination signals into work on the UI thread through a pipe. The file-scope pipe and
 * saved handlers belong to one watch at a time. The constructor makes the pipe, watches its read
 * end with a QSocketNotifier, and installs the handler for all three signals, keeping the previous
 * handlers. The handler only writes the signal number. onSignal drains the pipe, stops a running
 * update and asks the window to close. The destructor restores the handlers and closes the pipe.
 */
#include "ui/TerminationWatch.h"

#include "ui/MainWindow.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sq {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
// Indexed in step with kSignals: g_previous[i] holds the handler that kSignals[i] had before.
struct sigaction g_previous[3];

// Async-signal-safe: one write of the signal number; errno is left as it was.
extern "C" void onTerminationSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationWatch* TerminationWatch::install(MainWindow& window, std::function<void()> stopRun)
{
    return new TerminationWatch(window, std::move(stopRun));
}

TerminationWatch::TerminationWatch(MainWindow& window, std::function<void()> stopRun)
    : QObject(&window), m_window(window), m_stopRun(std::move(stopRun))
{
    // A second watch while the pipe is open gets no notifier and installs nothing, and its
    // destructor then leaves the first watch's state alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatch::onSignal);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationWatch::~TerminationWatch()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    // Reset to -1 so a later watch can install again.
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationWatch::onSignal()
{
    unsigned char byte = 0;
    // The read end is non-blocking, so the loop drains every queued byte and stops when none
    // remain; the last byte read becomes m_lastSignal.
    while (::read(g_pipe[0], &byte, 1) == 1)
        m_lastSignal = byte;
    // A second signal while the first is handled changes nothing.
    m_notifier->setEnabled(false);
    if (m_window.runActive() && m_stopRun)
        m_stopRun();
    const bool closed = m_window.requestClose(false);
    if (!closed)
        m_notifier->setEnabled(true); // saving failed and the user kept the program open
    emit terminationHandled(m_lastSignal);
}

} // namespace sq
