#pragma once
// Drip publications as group updates: each call runs the run controller over the due sites with an
// update limit of 1 (the global update count), so every drip article goes exactly the way a group
// update's does: the publish ledger and "不重复发布", limits, shaping, failure records, log and report.
// A group update or a scheduled one on the same run directory therefore never sends an article a
// drip run sent (the ledger knows it and holds the directory for one run at a time).

#include "app/SiteList.h"
#include "drip/DripLoop.h"
#include "engine/RunController.h"
#include "engine/RunOptions.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

namespace sq {

class SettingsStore;
class TextServices;

class DripRunPublisher : public DripPublisher {
public:
    // sites: copies of the list's profiles in row order (rows are the settings file's sections, into
    // which a run writes used-up custom titles). store may be nullptr. sink and store must outlive it.
    DripRunPublisher(std::vector<SiteProfile> sites, SettingsStore* store, std::filesystem::path runDir,
                     const RunOptionValues& options, RunSink& sink);
    ~DripRunPublisher() override;

    // New copies of the profiles, for the publications from now on (any thread).
    void setSites(std::vector<SiteProfile> sites);
    void setOptions(const RunOptionValues& options);
    void setTextServices(TextServices* services);

    void publish(const std::vector<int>& rows) override;
    void requestStop() override;

    // The summary of the last publication (started = false before any).
    RunSummary lastSummary() const;
    // The profiles as publications left them (custom titles used up, failure streaks).
    std::vector<SiteProfile> sites() const;

private:
    class StopForwardingSink;

    mutable std::mutex m_mutex; // m_sites, m_base, m_last
    std::vector<SiteProfile> m_sites;
    RunOptionValues m_base;
    RunSummary m_last;
    std::atomic<bool> m_stopped{false};
    SiteList m_runList;   // used by the controller; rebuilt before each run on the publishing thread
    RunOptions m_options; // the run's options: the base with an update limit of 1
    std::unique_ptr<StopForwardingSink> m_sink;
    std::unique_ptr<RunController> m_controller;
};

} // namespace sq
