#pragma once
// One run of a back-end batch operation (create categories, delete categories, delete articles)
// over the sites of the batch scope. The caller walks the sites and hands each one's temporary
// session to runSite, which logs in once, works through the items, rebuilds the site's caches and
// adds the site's report line. It blocks on the network: call it off the UI thread.

#include "batch/BatchTexts.h"
#include "batch/CategoryPlan.h"
#include "batch/IdRange.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace sq {

class CmsSite;

// What the category creation sends to each site.
struct CreationPlan {
    std::vector<CategoryLine> lines;
    int type = 0;                  // 0 list category, 1 channel
    bool differentPerSite = false; // "每个站点创建不同栏目": slices of the list, site after site
    int countMin = 5;              // lines per site in that mode, drawn from countMin..countMax
    int countMax = 10;
};

class BatchRun {
public:
    // Receives every caption the operation shows while it works (called on the working thread).
    using Progress = std::function<void(const std::string& caption)>;

    BatchRun(BatchOperation op, std::filesystem::path runDir);

    void setCreationPlan(CreationPlan plan);
    void setIdRange(IdRange range) { m_range = range; }
    // Replaces the generator that draws the per-site count (tests).
    void seed(unsigned value) { m_rng.seed(value); }

    // The whole operation on one site. A set stop flag ends the items after the current one; the
    // site is then reported with its counts so far and its caches are rebuilt. The site's own stop
    // flag (CmsSite::stop), when the caller sets it, ends a request in flight: an item cut short is
    // not counted, a login cut short is not reported, and the rebuild is not sent. Returns false
    // when the login failed or was cut short.
    bool runSite(CmsSite& site, const std::atomic<bool>& stop, const Progress& progress);

    BatchOperation operation() const { return m_op; }
    // The report lines of every site so far.
    const std::string& report() const { return m_report; }
    // Creation only: the lines that failed, site by site (empty when none failed).
    const std::string& failureReport() const { return m_failures; }

private:
    void createCategories(CmsSite& site, const std::atomic<bool>& stop, const Progress& progress);
    void deleteRange(CmsSite& site, const std::atomic<bool>& stop, const Progress& progress);

    BatchOperation m_op;
    std::filesystem::path m_runDir;
    CreationPlan m_plan;
    CategoryCursor m_cursor;
    IdRange m_range;
    std::mt19937 m_rng;
    int m_ok = 0;
    int m_failed = 0;
    std::string m_report;
    std::string m_failures;
};

} // namespace sq
