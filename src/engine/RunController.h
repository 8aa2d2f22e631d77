#pragma once
// The run controller: starts and stops a group update over the ticked sites of a site list, in one
// of two modes (a synchronous loop on one run thread that publishes one article per site per cycle,
// or independent site jobs, one thread per running site, at most N at once), writes the end summary
// and says which end action the front end takes.
//
// Threads: `toggle` starts the run on a thread of its own and returns at once (the front end);
// `run` runs it on the calling thread and returns when it is over (command line, tests). Both take
// the run's copies of the profiles on the calling thread, which must be the one that owns the site
// list; the run's threads never touch the list itself. Stop requests (`toggle` while running,
// `requestStop`, `stopSite`) may come from any thread.

#include "engine/RunOptions.h"
#include "engine/RunSink.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sq {

class RunLog;
class RunProgress;
class SettingsStore;
class TextServices;
struct RunContext;
struct SiteList;

class RunController {
public:
    // The list, store, options and sink must outlive the controller. store may be nullptr (nothing
    // saved to settings by workers).
    RunController(SiteList& list, SettingsStore* store, std::filesystem::path runDir, RunOptions& options,
                  RunSink& sink);
    ~RunController(); // requests a stop and waits for a run started by toggle
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // Optional collaborators, set before a run.
    void setTextServices(TextServices* services);
    // Saves all settings; called at the start of every run, on the thread that starts it, before the
    // run takes its copies of the profiles.
    void setSaveSettings(std::function<void()> save);
    // When above 0, no admin request of a run waits longer than this many seconds.
    void setRequestTimeoutLimit(double seconds);
    // Whether runs keep the publish ledger of the run directory (on unless switched off, e.g. to
    // measure what it costs).
    void setLedgerEnabled(bool on);
    // Publishes exactly these article files (internal text paths, in this order) instead of the
    // files of the sites' folders: the publication of given files to one site.
    void setArticleFiles(std::vector<std::string> files);

    // The start button and the scheduler: when a run is active, requests its stop and returns false;
    // otherwise starts a run on a thread of its own and returns true.
    bool toggle(bool startedByScheduler);
    // Runs a whole group update on the calling thread. A run already active is not disturbed: the
    // summary then has started = false.
    RunSummary run(bool startedByScheduler);

    // Stops the whole run: every site finishes at its next check.
    void requestStop();
    // "停止更新选定站点": asks the site at row (0-based) to stop when it is enabled, started in this run
    // and not finished. Returns whether the request was made.
    bool stopSite(int row);
    // True when the site at row finished in the current or last run.
    bool siteFinished(int row) const;

    bool isRunning() const { return m_running.load(); }
    // Waits for a run started by toggle to end.
    void wait();

    // Hands what the current or last run left for the list back to it: the custom-title list of a
    // site that used titles up (also reported through RunSink::customTitlesSaved, and marked as a
    // change to save) and every site's failure streak. Call on the thread that owns the list; `run`
    // does it itself, a front end of `toggle` calls it when the sink reports titles or the end.
    void applyResults();

    RunLog& log();
    // The progress of the current or last run (any thread may read it; setClock between runs only).
    RunProgress& progress();

private:
    RunSummary runLocked(bool startedByScheduler);
    // On the thread that owns the list, before a run: pending results back, settings saved, copies
    // of the profiles and fresh per-site state taken.
    void startOnOwnerThread();
    void takeSiteCopies();
    // Opens the ledger for a run (or the preview folder of a dry run) and logs what that means.
    void beginRecords(const RunOptionValues& options);
    // Writes the run report (or the preview index) and fills the summary's counts.
    void endRecords(RunSummary& summary, const std::string& started);

    std::unique_ptr<RunContext> m_ctx;
    std::function<void()> m_saveSettings;
    std::atomic<bool> m_running{false};
    std::mutex m_threadMutex;
    std::thread m_thread;
};

} // namespace sq
