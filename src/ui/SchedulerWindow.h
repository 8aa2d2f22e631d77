#pragma once
// The scheduler window ("计划任务"): the list of time points and their editing, the two start
// options, and the task that starts a group update whenever a ticked point falls due while no
// update runs. Closing the window while the task runs only hides it; the task goes on.

#include "scheduler/ScheduleList.h"
#include "scheduler/ScheduleTask.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sq {

class MainWindow;
class ScheduleClock;

// How the task sees and starts group updates.
struct ScheduledRuns {
    std::function<bool()> inProgress;
    std::function<void()> start; // starts an update as the scheduler (only called when none runs)
};

class SchedulerWindow : public QWidget {
    Q_OBJECT
public:
    // Loads the points from the run directory's file and the options from "基本配置". clock nullptr:
    // the machine's local time.
    SchedulerWindow(MainWindow& main, ScheduledRuns runs, std::shared_ptr<const ScheduleClock> clock = {});
    ~SchedulerWindow() override;

    // "开始任务" / "停止任务": starts the task, or asks it to stop at the next tick.
    void toggleTask();
    // Starts the task when it is stopped (the start at the first activation).
    void startTask();
    TaskState taskState() const { return m_task.state(); }
    bool ticking() const { return m_timer.isActive(); }
    // One tick of the task (the timer calls it every second).
    void tick();

    const ScheduleList& points() const { return m_points; }
    // Writes the points file and the options ("自动开启计划任务", "开机自动启动本软件", "选择框日期").
    void savePointsAndOptions();

    // --- editing, as the buttons do
    void addPoint();
    void modifyPoint();
    void deletePoint();
    void clearPoints();
    void readCurrentTime();
    void showPoint(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void connectUi();
    void loadState();
    void rebuildList();
    QString boxesText() const;
    // True when the boxes make a time point that can fall due; else tells the user and returns false.
    bool usableTimeText();
    void onLogonClicked(bool on);
    void showHelp();

    MainWindow& m_main;
    ScheduledRuns m_runs;
    std::shared_ptr<const ScheduleClock> m_clock;
    ScheduleList m_points;
    ScheduleTask m_task;
    QTimer m_timer;
    QString m_snapshot;
    int m_rebuilding = 0;

    QCheckBox* m_dateCheck = nullptr;
    QDateEdit* m_date = nullptr;
    QLineEdit* m_time = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QCheckBox* m_logon = nullptr;
    QPushButton* m_taskButton = nullptr;
    QPushButton* m_help = nullptr;
};

} // namespace sq
