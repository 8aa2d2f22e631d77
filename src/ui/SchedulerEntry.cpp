#include "ui/SchedulerEntry.h"

#include "ui/MainWindow.h"
#include "ui/RunWiring.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace sq {

SchedulerEntry* SchedulerEntry::install(MainWindow& window, RunWiring& wiring,
                                        std::shared_ptr<const ScheduleClock> clock)
{
    ScheduledRuns runs;
    // A run counts from the click that starts it until the start button is back at rest.
    runs.inProgress = [&window, &wiring] {
        auto* start = qobject_cast<QAbstractButton*>(window.control(QStringLiteral("按钮开始更新")));
        return wiring.running() || (start && start->text() != QStringLiteral("开始站群更新"));
    };
    runs.start = [&wiring] { wiring.toggle(true); };
    return new SchedulerEntry(window, std::move(runs), std::move(clock));
}

SchedulerEntry::SchedulerEntry(MainWindow& window, ScheduledRuns runs, std::shared_ptr<const ScheduleClock> clock)
    : QObject(&window), m_main(window), m_runs(std::move(runs)), m_clock(std::move(clock))
{
    connect(&window, &MainWindow::toolWindowRequested, this, [this](const QString& name) {
        if (name == QStringLiteral("计划任务"))
            open();
    });
    connect(&window, &MainWindow::schedulerAutoStartRequested, this, [this] { autoStart(); });
    // Points and options are kept when the program ends with the window still there.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (m_scheduler)
            m_scheduler->savePointsAndOptions();
    });
}

SchedulerEntry::~SchedulerEntry()
{
    // Runs after the main window's own members are gone: the window must not save here.
    delete m_scheduler.data();
}

SchedulerWindow* SchedulerEntry::ensureWindow()
{
    if (!m_scheduler)
        m_scheduler = new SchedulerWindow(m_main, m_runs, m_clock);
    return m_scheduler;
}

SchedulerWindow* SchedulerEntry::open()
{
    SchedulerWindow* w = ensureWindow();
    m_main.bringToFront(w);
    return w;
}

void SchedulerEntry::autoStart()
{
    ensureWindow()->startTask();
}

} // namespace sq
