#pragma once
// What a group update tells its front end. The engine calls these from its own threads (the run
// thread and the site worker threads); a window front end queues them to its own thread. Texts are
// internal text (GB18030).

#include "support/Utf8Text.h"

#include <cstdint>
#include <string>

namespace sq {

// The state of the start button: idle ("开始站群更新"), running ("停止站群更新"), stopping ("正在停止中..").
enum class RunState : int { Idle = 0, Running, Stopping };

// What the front end does when a run is over.
enum class RunEndAction : int {
    ShowMessage,       // show `message`
    ShutdownCountdown, // open the shutdown countdown ("更新完成关机" was ticked)
    CloseLogWindow,    // started by the scheduler: close the log window if it is open
};

struct RunSummary {
    bool started = false;       // false: the run could not start (another one was active)
    int publishedTotal = 0;     // articles published by all sites
    std::int64_t elapsedMs = 0; // from the start to the end summary
    RunEndAction action = RunEndAction::ShowMessage;
    std::string message; // "更新完成！总更新了 ..." (also set when another action is chosen)
    // What did not go out, summed over the sites (the run report has them per site).
    int failedTotal = 0;    // articles that failed
    int unclearTotal = 0;   // articles whose answer was lost and could not be settled
    int skippedTotal = 0;   // articles already on their site
    int sitesFailed = 0;    // sites that could not be prepared (settings incomplete, login failed)
    bool stopped = false;   // the run was asked to stop
    Utf8Text reportPath;     // the run report (UTF-8 file path), empty in a dry run or when not written
    int previewTotal = 0;    // dry run: preview pages written
    Utf8Text previewPath;    // dry run: the preview index page (UTF-8 file path)
    // Why the publish ledger could not record this run, and what to do ("" when it could). Such a run
    // failed: it did not start (nothing sent), or sites stopped before sending an article unrecorded.
    std::string ledgerFailure;
};

class RunSink {
public:
    virtual ~RunSink() = default;
    // One log line: time "hh:mm:ss", site label ("全局" or domain(user), possibly empty) and message.
    // An empty message is the separator (the file gets a line of dashes, the list a row).
    virtual void logLine(const std::string& time, const std::string& label, const std::string& message) = 0;
    // The run's log file was created (the list is to be emptied; the log window shown).
    virtual void logFileOpened(const std::string& path) = 0;
    // Start button state; Running also means: disable the list and mode controls, show the
    // "stop selected site" button; Idle re-enables them.
    virtual void runStateChanged(RunState state) = 0;
    // A site's row (0-based position in the site list) greyed (enabled = false) or restored.
    virtual void siteRowEnabled(int row, bool enabled) = 0;
    // The "停止更新选定站点" button (disabled when a site finishes; the selection logic enables it).
    virtual void stopSiteButtonEnabled(bool enabled) = 0;
    // A finishing site replaced its custom-title list (0-based row and the new list text).
    virtual void customTitlesSaved(int row, const std::string& text) = 0;
    // The run is over; the summary says what to show.
    virtual void runFinished(const RunSummary& summary) = 0;
};

// A sink that ignores everything (the command line and tests use their own).
class NullRunSink : public RunSink {
public:
    void logLine(const std::string&, const std::string&, const std::string&) override {}
    void logFileOpened(const std::string&) override {}
    void runStateChanged(RunState) override {}
    void siteRowEnabled(int, bool) override {}
    void stopSiteButtonEnabled(bool) override {}
    void customTitlesSaved(int, const std::string&) override {}
    void runFinished(const RunSummary&) override {}
};

} // namespace sq
