/*
 * Publishes drip articles by running a RunController on the calling thread over a private SiteList
 * (m_runList) and RunOptions (m_options) that it refills before every run. publish first copies
 * every stored profile into the run list and ticks only the due rows. It then forces one article
 * per site, the ledger check on and dry runs off, runs the controller, and copies the rows' custom
 * titles and failure streaks back into m_sites under m_mutex. Stops go through the sticky
 * m_stopped flag and through StopForwardingSink, which asks the controller again once its run
 * reports Running.
 */
#include "engine/DripRunPublisher.h"

#include <algorithm>

namespace sq {

// Passes everything on; a stop asked before the controller's run counted as running is asked
// again as soon as it does (a run clears the stop flag when it starts).
class DripRunPublisher::StopForwardingSink : public RunSink {
public:
    // Holds references only, so the target sink and the stop flag must outlive this object; the
    // controller is attached afterwards through setController.
    StopForwardingSink(RunSink& target, const std::atomic<bool>& stopped) : m_target(target), m_stopped(stopped) {}
    void setController(RunController* controller) { m_controller = controller; }

    void logLine(const std::string& time, const std::string& label, const std::string& message) override
    {
        m_target.logLine(time, label, message);
    }
    void logFileOpened(const std::string& path) override { m_target.logFileOpened(path); }
    void runStateChanged(RunState state) override
    {
        // RunController::requestStop does nothing while its run does not count as running, so a
        // stop asked just before that is lost there; this repeats it at the moment the run reports
        // Running.
        if (state == RunState::Running && m_stopped.load() && m_controller)
            m_controller->requestStop();
        m_target.runStateChanged(state);
    }
    void siteRowEnabled(int row, bool enabled) override { m_target.siteRowEnabled(row, enabled); }
    void stopSiteButtonEnabled(bool enabled) override { m_target.stopSiteButtonEnabled(enabled); }
    void customTitlesSaved(int row, const std::string& text) override { m_target.customTitlesSaved(row, text); }
    void runFinished(const RunSummary& summary) override { m_target.runFinished(summary); }

private:
    RunSink& m_target;
    const std::atomic<bool>& m_stopped;
    RunController* m_controller = nullptr;
};

DripRunPublisher::DripRunPublisher(std::vector<SiteProfile> sites, SettingsStore* store,
                                   std::filesystem::path runDir, const RunOptionValues& options, RunSink& sink)
    : m_sites(std::move(sites)), m_base(options), m_sink(std::make_unique<StopForwardingSink>(sink, m_stopped))
{
    // Built in the body because the controller needs the finished m_sink. m_runList, m_options and
    // m_sink are declared before m_controller, so they exist before it and are destroyed after it.
    m_controller = std::make_unique<RunController>(m_runList, store, std::move(runDir), m_options, *m_sink);
    // Without this the sink could not forward a pending stop, since m_controller starts as
    // nullptr.
    m_sink->setController(m_controller.get());
}

DripRunPublisher::~DripRunPublisher()
{
    // Sets m_stopped so no further publish starts, then destroys the controller, whose destructor
    // stops and joins its own run thread.
    requestStop();
    m_controller.reset();
}

void DripRunPublisher::setSites(std::vector<SiteProfile> sites)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Takes effect from the next publish. A run already under way writes back by position, and the
    // bounds check in publish skips rows the new vector no longer has.
    m_sites = std::move(sites);
}

void DripRunPublisher::setOptions(const RunOptionValues& options)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_base = options;
}

void DripRunPublisher::setTextServices(TextServices* services)
{
    m_controller->setTextServices(services);
}

void DripRunPublisher::requestStop()
{
    // Nothing shown here sets m_stopped back to false, so after one stop every later publish
    // returns at once.
    m_stopped = true;
    m_controller->requestStop();
}

RunSummary DripRunPublisher::lastSummary() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_last;
}

std::vector<SiteProfile> DripRunPublisher::sites() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_sites;
}

void DripRunPublisher::publish(const std::vector<int>& rows)
{
    // An empty row list starts no run at all, so m_last keeps the previous summary.
    if (m_stopped.load() || rows.empty())
        return;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Every row stays in its place (the run writes titles back by row); only the due ones are ticked.
        m_runList.clear();
        // Example: with 4 stored profiles and rows {1, 3}, the run list gets 4 copies; copies 1
        // and 3 are ticked and 0 and 2 are not. Rows outside 0..3 tick nothing. A row listed twice
        // is ticked once.
        for (int row = 0; row < static_cast<int>(m_sites.size()); ++row) {
            SiteProfile& copy = m_runList.append(m_sites[static_cast<std::size_t>(row)]);
            copy.enabled = std::find(rows.begin(), rows.end(), row) != rows.end();
        }
        // Other base settings, such as concurrency and intervals, are kept; only the fields that
        // would make a drip run behave unlike a single update are overridden.
        RunOptionValues values = m_base;
        values.globalCountOn = true; // one article per due site
        values.globalCount = 1;
        values.noRepeat = true; // the ledger decides what already went out, whoever sent it
        values.dryRun = false;
        values.retryFailedOnly = false;
        values.shutdownWhenDone = false;
        m_options.set(values);
    }
    // Runs outside m_mutex, so setSites, setOptions, lastSummary and sites do not wait for the
    // whole run. If the controller is already running, it returns an empty summary.
    const RunSummary summary = m_controller->run(false);
    std::lock_guard<std::mutex> g(m_mutex);
    m_last = summary;
    for (const int row : rows) {
        // A row is copied back only if it is still inside both the run list and the current
        // m_sites; a setSites during the run may have shrunk either.
        if (row < 0 || row >= m_runList.count() || row >= static_cast<int>(m_sites.size()))
            continue;
        SiteProfile& kept = m_sites[static_cast<std::size_t>(row)];
        kept.customTitleList = m_runList.at(row).customTitleList;
        kept.failureStreak = m_runList.at(row).failureStreak;
    }
}

} // namespace sq
