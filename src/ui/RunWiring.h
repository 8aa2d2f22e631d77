#pragma once
// Connects the main window's group-update controls to a run controller: the start/stop button, the
// "stop selected site" button, the log window and its toggle button, the run options kept current
// from their controls, the access mode and proxy of every request, the row greying, the progress
// view and the end action. The run itself goes off the UI thread; the engine's reports arrive as queued signals.

#include "engine/RunOptions.h"
#include "engine/RunSink.h"

#include <QObject>

#include <memory>

namespace sq {

class LogWindow;
class MainWindow;
class QtRunSink;
class RunController;
class RunProgressView;

class RunWiring : public QObject {
    Q_OBJECT
public:
    // Creates the log window, the sink and the controller as the window's children and connects the
    // controls. Call once, after the window is built.
    static RunWiring* install(MainWindow& window);

    ~RunWiring() override;

    // The start button and the scheduler: starts a run, or requests the stop of the active one.
    void toggle(bool startedByScheduler);
    // Requests the stop of an active run and waits until it is over (before the window goes).
    void stopAndWait();
    bool running() const;

    RunController& controller() { return *m_controller; }
    RunOptions& options() { return m_options; }
    LogWindow* logWindow() const { return m_log; }
    RunProgressView* progressView() const { return m_progressView; }

    // Reads the run options from the window's controls.
    static RunOptionValues readOptions(const MainWindow& window);

signals:
    // The end of a run reached the window (after its end action was taken).
    void runEnded(const sq::RunSummary& summary);

private:
    explicit RunWiring(MainWindow& window);
    void connectControls();
    void refreshOptions();
    void onRunState(RunState state);
    // Edits made while a run goes on apply to the next run (the run works on copies of the
    // profiles); the first such edit of a run says so.
    void connectEditNotice();
    void noteEditDuringRun();
    void onRunFinished(const RunSummary& summary);

    MainWindow& m_window;
    RunOptions m_options;
    LogWindow* m_log = nullptr;
    std::unique_ptr<QtRunSink> m_sink;
    std::unique_ptr<RunController> m_controller;
    RunProgressView* m_progressView = nullptr;
    // The run that ended was started by the scheduler: its log window is closed, also if it is only
    // shown after the end report.
    bool m_closeLogWhenShown = false;
    bool m_editNoticeShown = false; // the notice of edits during the current run was given
};

} // namespace sq
