#pragma once
// Hooks the scheduler window into the main window: its header entry "计划任务" opens the window
// (creating it when needed), and the first activation with "自动开启计划任务" set creates it hidden
// and starts its task. Scheduled updates go through the run wiring as the start button's do.

#include "ui/SchedulerWindow.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace sq {

class MainWindow;
class RunWiring;
class ScheduleClock;

class SchedulerEntry : public QObject {
    Q_OBJECT
public:
    // Connects the window's signals; the entry lives as the window's child. clock nullptr: the
    // machine's local time.
    static SchedulerEntry* install(MainWindow& window, RunWiring& wiring,
                                   std::shared_ptr<const ScheduleClock> clock = {});
    // The same with given update hooks and clock (nullptr: the machine's time).
    SchedulerEntry(MainWindow& window, ScheduledRuns runs, std::shared_ptr<const ScheduleClock> clock = {});
    ~SchedulerEntry() override;

    // How the task sees and starts group updates.
    const ScheduledRuns& runs() const { return m_runs; }
    // The scheduler window, or nullptr while none exists.
    SchedulerWindow* window() const { return m_scheduler; }
    // Creates the window when needed and brings it to the front.
    SchedulerWindow* open();
    // Creates the window when needed, without showing it, and starts its task.
    void autoStart();

private:
    SchedulerWindow* ensureWindow();

    MainWindow& m_main;
    ScheduledRuns m_runs;
    std::shared_ptr<const ScheduleClock> m_clock;
    // A window of its own, not a child widget of the main window, so that the main window's
    // control persistence never walks into its controls.
    QPointer<SchedulerWindow> m_scheduler;
};

} // namespace sq
