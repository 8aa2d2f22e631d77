#pragma once
// Ends the desktop program cleanly when the session or a user asks it to (SIGTERM, SIGINT, SIGHUP):
// a running group update gets the same graceful stop as the stop button and is waited for, then the
// settings are saved and the program quits as when the window is closed, without the question asked
// during a run. The signal handler only writes one byte to a pipe; everything else runs on the UI
// thread when the pipe's notifier fires.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace sq {

class MainWindow;

class TerminationWatch : public QObject {
    Q_OBJECT
public:
    // Catches the signals for window; stopRun (may be empty) stops a running group update and waits
    // for it. One watch at a time; the previous handlers come back when it is destroyed.
    static TerminationWatch* install(MainWindow& window, std::function<void()> stopRun);
    ~TerminationWatch() override;

    // The signal last received (0: none), for messages and tests.
    int lastSignal() const { return m_lastSignal; }

signals:
    void terminationHandled(int signal);

private:
    TerminationWatch(MainWindow& window, std::function<void()> stopRun);
    void onSignal();

    MainWindow& m_window;
    std::function<void()> m_stopRun;
    QSocketNotifier* m_notifier = nullptr;
    int m_lastSignal = 0;
};

} // namespace sq
