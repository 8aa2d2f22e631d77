/*
 * Runs one group update over a site list. The calling thread takes copies of the ticked profiles
 * and applies the previous run's queued results. runLocked then opens the publish ledger, or a
 * preview writer for a dry run. It prepares and publishes each site either in its own thread, with
 * the number running at once re-read during the run, or in one synchronous cycle that sends one
 * article per site. Finally it writes the report, the summary and per-site results. toggle runs
 * this on its own thread and run on the caller's. m_running and ctx.stopAll make up the stop
 * protocol, and queued results reach the source list only through applyResults.
 */
#include "engine/RunController.h"

#include "app/SiteList.h"
#include "engine/LedgerHolders.h"
#include "engine/RunNotice.h"
#include "engine/RunReport.h"
#include "engine/SiteLedger.h"
#include "engine/RunTime.h"
#include "engine/SiteWorker.h"
#include "support/TextModel.h"
#include "support/TimeFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace sq {

namespace {

// Sites started and not finished whose thread waits for its server's turn: they do not count
// against the number of sites at once.
int sitesWaitingForServer(const RunContext& ctx)
{
    int waiting = 0;
    for (const auto& run : ctx.sites)
        waiting += run->started.load() && !run->finished.load() && run->waitingForServer.load() ? 1 : 0;
    return waiting;
}

// "不重复发布" and a retry of the last run's failures need the ledger to know what went out before.
bool ledgerRequired(const RunContext& ctx, const RunOptionValues& options)
{
    // Example: ledger on, not a dry run, noRepeat set: required, so a closed ledger cancels the
    // run. With noRepeat and retryFailedOnly both off, the run goes ahead without the ledger after
    // a log line.
    return ctx.ledgerEnabled && !options.dryRun && (options.noRepeat || options.retryFailedOnly);
}

// A dry run previews what the next run would send: with "不重复发布", an existing ledger is read for
// its skips (nothing is written to it, and none is created).
void openLedgerForPreview(RunContext& ctx)
{
    const std::filesystem::path file = ctx.runDir / toUtf8(PublishLedger::fileName());
    // Returns before opening when the file is missing, so a preview never creates a ledger.
    if (!ctx.ledgerEnabled || !ctx.noRepeat || !std::filesystem::exists(file))
        return;
    // Only open is called, not beginRun, so the preview adds no run records; ledgerReadOnly says
    // whether skips can be read.
    ctx.ledgerReadOnly = ctx.ledger.open(ctx.runDir);
    if (!ctx.ledgerReadOnly)
        ctx.log.write("发布记录打不开（" + fromUtf8(ctx.ledger.error()) + "），预览里也有已发布过的文章", 0);
}

// Opens the ledger and begins the run's records in it. When another run of this program holds the
// ledger (a drip publication beside a group update), waits for that run to end first (stop-aware).
bool openLedgerForRun(RunContext& ctx)
{
    LedgerHolders& holders = LedgerHolders::process();
    bool told = false;
    while (true) {
        // Success needs both an open ledger and a non-empty run id from beginRun; only then is the
        // directory registered as held here.
        if (ctx.ledger.open(ctx.runDir) && !ctx.ledger.beginRun().empty()) {
            holders.hold(ctx.runDir);
            return true;
        }
        // It waits only when the ledger is busy and a run of this process holds the directory. A
        // ledger busy in another process, any other fault, or a stop gives up at once.
        if (ctx.ledger.fault() != LedgerFault::Busy || !holders.heldHere(ctx.runDir) || ctx.stopAll.load())
            return false;
        // Closed before waiting, so the next pass opens the ledger afresh.
        ctx.ledger.close();
        if (!told)
            ctx.log.write("发布记录正被本程序的另一个更新（如滴灌发布）使用，等它结束后开始", 0);
        told = true;
        // When the directory is free, the loop tries the open again; a stop while waiting ends it
        // with false.
        if (!holders.waitUntilFree(ctx.runDir, ctx.stopAll))
            return false;
    }
}

std::vector<bool> tickedSites(const SiteList& list)
{
    std::vector<bool> ticked;
    // Index = row, so progress gets one flag per row, ticked or not.
    for (int row = 0; row < list.count(); ++row)
        ticked.push_back(list.at(row).enabled);
    return ticked;
}

// The end summary's opening: success only when everything that was tried went out.
std::string endVerdict(const ProgressTotals& figures)
{
    // Example: 10 published, 0 failed, 1 unclear still gives the failure verdict.
    return figures.failed + figures.unclear > 0 ? "更新结束，有文章没有发出去！" : "更新完成！";
}

} // namespace

RunController::RunController(SiteList& list, SettingsStore* store, std::filesystem::path runDir, RunOptions& options,
                             RunSink& sink)
    : m_ctx(std::make_unique<RunContext>(list, store, std::move(runDir), options, sink))
{
}

RunController::~RunController()
{
    // Stops and joins a thread started by toggle; a run() on the caller's thread has returned
    // before destruction can happen there.
    requestStop();
    wait();
}

void RunController::setTextServices(TextServices* services)
{
    m_ctx->services = services;
}

void RunController::setSaveSettings(std::function<void()> save)
{
    m_saveSettings = std::move(save);
}

void RunController::setRequestTimeoutLimit(double seconds)
{
    m_ctx->requestTimeoutLimit = seconds;
}

void RunController::setLedgerEnabled(bool on)
{
    m_ctx->ledgerEnabled = on;
}

void RunController::setArticleFiles(std::vector<std::string> files)
{
    m_ctx->givenFiles = std::move(files);
}

RunLog& RunController::log()
{
    return m_ctx->log;
}

RunProgress& RunController::progress()
{
    return m_ctx->progress;
}

void RunController::requestStop()
{
    // Before m_running is set this does nothing, so a stop asked in that gap has to be asked
    // again.
    if (!m_running.load())
        return;
    m_ctx->stopAll = true;
    m_ctx->sink.runStateChanged(RunState::Stopping);
    // Wakes the waits on siteFinished in runLocked at once instead of after their 100 ms timeout.
    m_ctx->siteFinished.notify_all();
}

bool RunController::stopSite(int row)
{
    // Holding sitesMutex keeps takeSiteCopies from rebuilding sites while the row is checked.
    std::lock_guard<std::mutex> g(m_ctx->sitesMutex);
    // False for no run, a row out of range, an unticked row or a finished site; otherwise the
    // site's own loop is left to notice stopRequested.
    if (!m_running.load() || row < 0 || static_cast<std::size_t>(row) >= m_ctx->sites.size() ||
        !m_ctx->list.valid(row) || !m_ctx->list.at(row).enabled)
        return false;
    SiteRun& run = *m_ctx->sites[static_cast<std::size_t>(row)];
    if (run.finished.load())
        return false;
    run.stopRequested = true;
    return true;
}

bool RunController::siteFinished(int row) const
{
    std::lock_guard<std::mutex> g(m_ctx->sitesMutex);
    return row >= 0 && static_cast<std::size_t>(row) < m_ctx->sites.size() &&
           m_ctx->sites[static_cast<std::size_t>(row)]->finished.load();
}

bool RunController::toggle(bool startedByScheduler)
{
    std::lock_guard<std::mutex> g(m_threadMutex);
    // A second toggle during a run is a stop request and returns false; true means a new run
    // thread was started.
    if (m_running.load()) {
        requestStop();
        return false;
    }
    // Reaps the thread of the previous, finished run before a new one is stored in m_thread.
    if (m_thread.joinable())
        m_thread.join();
    // Cleared before the run counts as running, so a stop asked at any moment from here on holds.
    m_ctx->stopAll = false;
    m_running = true;
    // Copies are taken on the calling thread before the run thread exists, so the thread never
    // reads the source list.
    startOnOwnerThread();
    // The returned summary is dropped here; the run's results stay queued until the next
    // startOnOwnerThread applies them.
    m_thread = std::thread([this, startedByScheduler] { runLocked(startedByScheduler); });
    return true;
}

RunSummary RunController::run(bool startedByScheduler)
{
    {
        // As in toggle: the stop flag is cleared before the run counts as running, so a stop from
        // then on holds; an active run keeps its flag.
        std::lock_guard<std::mutex> g(m_threadMutex);
        // A run already going returns a default summary and leaves its stop flag alone.
        if (m_running.load())
            return RunSummary{};
        m_ctx->stopAll = false;
        m_running = true;
    }
    startOnOwnerThread();
    RunSummary summary = runLocked(startedByScheduler);
    // Applied at once, so the caller of run finds custom titles and failure streaks already in the
    // source list.
    applyResults();
    return summary;
}

void RunController::wait()
{
    std::lock_guard<std::mutex> g(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void RunController::startOnOwnerThread()
{
    // Queued results of the last run go into the source first, so the saved settings and the new
    // copies both include titles that were already used.
    applyResults();
    if (m_saveSettings)
        m_saveSettings();
    takeSiteCopies();
}

void RunController::takeSiteCopies()
{
    RunContext& ctx = *m_ctx;
    std::lock_guard<std::mutex> g(ctx.sitesMutex);
    // list, sources and sites are rebuilt in step, so index row means the same site in all three.
    ctx.list.clear();
    ctx.sources.clear();
    ctx.sites.clear();
    std::random_device seed;
    for (int row = 0; row < ctx.source.count(); ++row) {
        const SiteProfile& original = ctx.source.at(row);
        SiteProfile* copy = nullptr;
        // Unticked rows still get a copy holding only domain and user, so row numbers stay aligned
        // with the source.
        if (original.enabled) {
            copy = &ctx.list.append(original);
        } else {
            // An unticked site takes no part; its label is all the run needs.
            SiteProfile label;
            label.domain = original.domain;
            label.user = original.user;
            copy = &ctx.list.append(label);
        }
        // The address of the source profile lets applyResults tell whether that row was replaced
        // in the meantime.
        ctx.sources.push_back(&original);
        auto run = std::make_unique<SiteRun>(sessionKeyOf(*copy));
        run->cms = std::make_unique<CmsSite>(*copy, run->http);
        run->cms->timeoutLimit = ctx.requestTimeoutLimit;
        // Each site's generator gets its own seed, mixing random_device with the clock.
        run->rng.seed(seed() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        ctx.sites.push_back(std::move(run));
    }
}

void RunController::applyResults()
{
    RunContext& ctx = *m_ctx;
    std::vector<SiteResult> results;
    {
        std::lock_guard<std::mutex> g(ctx.resultsMutex);
        // The queue is taken out under the lock and left empty; applying happens without holding
        // it.
        results.swap(ctx.results);
    }
    SiteList& list = ctx.source;
    for (const SiteResult& r : results) {
        // A row that was removed or replaced since the run took it gets nothing.
        if (!list.valid(r.row) || list.sites[static_cast<std::size_t>(r.row)].get() != r.source)
            continue;
        SiteProfile& site = list.at(r.row);
        if (r.customTitles) {
            site.customTitleList = *r.customTitles;
            // Marks the settings as needing a save; a failure streak alone does not.
            list.settingsDirty = true;
        }
        if (r.failureStreak)
            site.failureStreak = *r.failureStreak;
    }
}

void RunController::beginRecords(const RunOptionValues& options)
{
    RunContext& ctx = *m_ctx;
    ctx.noRepeat = options.noRepeat;
    ctx.dryRun = options.dryRun;
    // Reset on every run, so no state from the previous run survives on any return path.
    ctx.ledgerActive = false;
    ctx.ledgerReadOnly = false;
    ctx.preview.reset();
    if (ctx.dryRun) {
        // Each dry run gets its own folder, named by its start time.
        ctx.preview = std::make_unique<PreviewWriter>(ctx.runDir, formatTime(TimeDateAndClock, "-"));
        ctx.log.write("预览不发布：只写预览文件，不连接站点，不删除文件", 0);
        openLedgerForPreview(ctx);
        return;
    }
    if (!ctx.ledgerEnabled)
        return;
    if (!openLedgerForRun(ctx)) {
        const std::string reason = fromUtf8(ctx.ledger.error());
        // Only when the ledger is required does the log say nothing will be updated; runLocked
        // makes the same ledgerRequired test to skip all sites.
        if (ledgerRequired(ctx, options))
            ctx.log.write("发布记录打不开（" + reason + "），为防止重复发布，本次不更新。" +
                              ledgerAdvice(ctx.ledger, ctx.runDir),
                          0);
        else
            ctx.log.write("发布记录打不开（" + reason + "），本次照常更新，但不能防止重复发布", 0);
        ctx.ledger.close();
        return;
    }
    ctx.ledgerActive = true;
    // ledgerActive stays true from here on, and endRecords releases the hold only then.
    if (!options.retryFailedOnly)
        return;
    const std::string previous = ctx.ledger.previousRunId();
    // i is the 1-based site number used in log lines, and i - 1 is the index into list and sites.
    for (int i = 1; i <= ctx.list.count(); ++i) {
        const SiteProfile& site = ctx.list.at(i - 1);
        if (!site.enabled)
            continue;
        SiteRun& run = *ctx.sites[static_cast<std::size_t>(i - 1)];
        run.retryOnlyFailed = true;
        // Failed hashes are looked up per (domain, user) in the run before this one.
        run.retryHashes = ctx.ledger.failedInRun(previous, {site.domain, site.user});
        ctx.log.write("只重发上次运行失败的文章：" + std::to_string(run.retryHashes.size()) + " 篇", i);
    }
}

void RunController::endRecords(RunSummary& summary, const std::string& started)
{
    RunContext& ctx = *m_ctx;
    RunReport report;
    report.started = started;
    report.ended = formatTime(TimeDateAndClock);
    report.elapsed = formatDuration(summary.elapsedMs);
    for (int i = 1; i <= ctx.list.count(); ++i) {
        const SiteProfile& site = ctx.list.at(i - 1);
        if (!site.enabled)
            continue;
        const SiteRun& run = *ctx.sites[static_cast<std::size_t>(i - 1)];
        const SiteProgress figures = ctx.progress.site(i);
        report.rows.push_back(
            {site.rowText(), figures.published, figures.failed, figures.skipped, figures.unclear, run.lastError});
        // Totals come only from ticked sites, taken from the progress model's per-site figures.
        summary.failedTotal += figures.failed;
        summary.unclearTotal += figures.unclear;
        summary.skippedTotal += figures.skipped;
        summary.sitesFailed += run.siteFailed ? 1 : 0;
        summary.previewTotal += run.previews;
    }
    summary.stopped = ctx.stopAll.load();
    // A dry run writes an index page instead of a report, closes the read-only ledger, and has no
    // hold to release.
    if (ctx.preview) {
        summary.previewPath = Utf8Text::ofPath(ctx.preview->writeIndex());
        if (summary.previewPath.empty())
            ctx.log.write("预览目录页写不进去：" + fromUtf8(ctx.preview->folder().string()), 0);
        else
            ctx.log.write("预览文件 " + std::to_string(summary.previewTotal) + " 篇：" + fromUtf8(summary.previewPath), 0);
        ctx.preview.reset();
        ctx.ledger.close();
        ctx.ledgerReadOnly = false;
        return;
    }
    summary.reportPath = Utf8Text::ofPath(writeRunReport(ctx.runDir, report));
    if (summary.reportPath.empty())
        ctx.log.write("更新报告写不进去：" + fromUtf8((ctx.runDir / toUtf8(reportFolderName())).string()), 0);
    // A ledger that fails after beginRun turns into ledgerFailure, which runLocked then puts into
    // the message and the end action.
    if (ctx.ledgerActive && ctx.ledger.failedSinceRunBegan())
        summary.ledgerFailure = "发布记录出错（" + fromUtf8(ctx.ledger.error()) +
                                "），有的文章因此没有发送或没有记下结果。" + ledgerAdvice(ctx.ledger, ctx.runDir);
    ctx.ledger.close();
    // Released only if openLedgerForRun took the hold, which is exactly when ledgerActive became
    // true.
    if (ctx.ledgerActive)
        LedgerHolders::process().release(ctx.runDir);
    ctx.ledgerActive = false;
}

RunSummary RunController::runLocked(bool startedByScheduler)
{
    RunContext& ctx = *m_ctx;
    SiteList& list = ctx.list;
    SiteWorker worker(ctx);
    // The start snapshot fixes dry run, ledger use and mode for the whole run. Later snapshots
    // pick up changes to concurrency, server requests, cycle interval, update limits and shutdown.
    const RunOptionValues startOptions = ctx.options.snapshot();

    ctx.sink.runStateChanged(RunState::Running);
    // toggle and run clear stopAll before the thread runs, so a set flag here means a stop arrived
    // in between.
    if (ctx.stopAll.load()) // asked to stop before the thread got here
        ctx.sink.runStateChanged(RunState::Stopping);
    ctx.publishedTotal = 0;
    ctx.progress.begin(tickedSites(list), startOptions.dryRun);
    ctx.runningSiteCount = 0;
    ctx.loginBudget.clear();
    processGate().forgetStreaks();
    const std::int64_t startMs = steadyMs();
    ctx.independentMode = startOptions.independentMode;
    HttpEngine::setServerLimit(startOptions.serverRequests);

    // Preparation.
    ctx.log.openForRun(list);
    const std::string started = formatTime(TimeDateAndClock);
    ctx.log.write("站群更新开始，当前时间点是：" + started, 0);
    beginRecords(startOptions);
    // Without the ledger that decides what may go out, nothing does: no site is prepared or sent to.
    const bool unrecorded = ledgerRequired(ctx, startOptions) && !ctx.ledgerActive;
    if (!ctx.independentMode && !unrecorded)
        ctx.log.write("正在进行更新前的准备工作(如登录站点、读取待更新文章列表等等)...", 0);
    for (int row = 0; row < list.count(); ++row) {
        SiteProfile& site = list.at(row);
        if (!site.enabled)
            ctx.sink.siteRowEnabled(row, false);
        site.successCount = 0;
        site.articlePoolIndex = 0;
        site.articlesRead = 0;
        // Pool indexes of an earlier run point into tables that no longer exist.
        site.titlePoolIndex = 0;
        site.titleCount = 0;
    }
    // Runs after pool indexes are zeroed, because earlier indexes point into tables that no longer
    // exist.
    reservePoolSlots(ctx);

    std::vector<std::thread> threads;
    int i = 1;
    // After the loop, i is the number of the site it stopped at (count + 1 when it went through),
    // used in the stop log line.
    for (; !unrecorded && i <= list.count() && !ctx.stopAll.load(); ++i) {
        SiteProfile& site = list.at(i - 1);
        SiteRun& run = *ctx.sites[static_cast<std::size_t>(i - 1)];
        if (!site.enabled || run.finished.load())
            continue;
        ctx.runningSiteCount.fetch_add(1);
        run.started = true;
        ctx.progress.started(i);
        if (!ctx.independentMode) {
            // Synchronous mode prepares each site in turn on this thread; the cycle below does the
            // publishing.
            worker.prepare(i, 0);
            continue;
        }
        // The thread captures worker by reference; every thread is joined before worker goes out
        // of scope.
        threads.emplace_back([&worker, i] { worker.runIndependent(i); });
        // Start the next site as soon as fewer than N run; N is read anew at every check.
        std::unique_lock<std::mutex> lock(ctx.finishedMutex);
        while (!ctx.stopAll.load()) {
            const RunOptionValues now = ctx.options.snapshot();
            HttpEngine::setServerLimit(now.serverRequests);
            const int n = std::max(1, now.concurrentSites);
            // Example: concurrentSites 3, 4 sites running, 2 waiting for their server: 3 > 2, so
            // the next site starts. With 3 running and none waiting, the loop waits.
            if (n > ctx.runningSiteCount.load() - sitesWaitingForServer(ctx))
                break;
            ctx.siteFinished.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    if (ctx.independentMode) {
        std::unique_lock<std::mutex> lock(ctx.finishedMutex);
        // Threads are joined only after runningSiteCount is back at 0.
        while (ctx.runningSiteCount.load() > 0)
            ctx.siteFinished.wait_for(lock, std::chrono::milliseconds(100));
    }
    for (std::thread& t : threads)
        t.join();
    if (ctx.stopAll.load())
        ctx.log.write("已强制全部停止更新", i);
    else if (!ctx.independentMode && !unrecorded)
        ctx.log.write("更新前的准备工作已就绪", 0);

    // Synchronous loop: one article per site per cycle.
    if (!ctx.independentMode && !ctx.stopAll.load()) {
        // Each cycle calls publishNext for every site number, and finish for each that returns
        // false. The loop ends once runningSiteCount reaches 0.
        while (ctx.runningSiteCount.load() > 0) {
            for (int s = 1; s <= list.count(); ++s)
                if (!worker.publishNext(s, true))
                    worker.finish(s);
            ctx.progress.allWaitingInterval();
            const float seconds = ctx.options.snapshot().cycleIntervalSeconds;
            // Example: 2.5 s gives 2500 ms. 0.0004 s truncates to 0, and the cycle goes on with no
            // pause.
            const auto ms = static_cast<std::int64_t>(std::trunc(static_cast<double>(seconds) * 1000.0));
            if (ms > 0)
                waitMs(ms, ctx.stopAll);
        }
    }

    // End summary: its figures are the progress model's, as the front ends showed them.
    ctx.progress.end();
    const ProgressTotals figures = ctx.progress.totals();
    for (int row = 0; row < list.count(); ++row)
        ctx.sink.siteRowEnabled(row, true);
    ctx.log.write("站群更新结束，当前时间点是：" + formatTime(TimeDateAndClock), 0);
    ctx.log.write("下面是本次更新的站点情况一览表", 0);
    const RunOptionValues endOptions = ctx.options.snapshot();
    for (int j = 1; j <= list.count(); ++j) {
        const SiteProfile& site = list.at(j - 1);
        if (!site.enabled)
            continue;
        int limit = SiteWorker::updateLimit(site, endOptions);
        // Example: a site with no limit that read 12 articles is logged as having an update limit
        // of 12.
        if (limit <= 0)
            limit = site.articlesRead;
        ctx.log.write("实际更新 " + std::to_string(site.successCount) + " 篇（设置更新 " + std::to_string(limit) +
                          " 篇，读取文章数 " + std::to_string(site.articlesRead) + " 篇）",
                      j);
    }
    // Captured here because endRecords closes the ledger.
    const std::string runId = ctx.ledgerActive ? ctx.ledger.runId() : std::string(); // endRecords closes the ledger
    RunSummary summary;
    summary.started = true;
    summary.publishedTotal = figures.preview ? 0 : figures.published; // a dry run counts its pages apart
    summary.elapsedMs = steadyMs() - startMs;
    const std::string unopened = "发布记录打不开（" + fromUtf8(ctx.ledger.error()) + "）";
    // Set before endRecords, so every ticked site's report row carries the reason.
    if (unrecorded) // the report says why its sites did nothing
        for (int j = 1; j <= list.count(); ++j)
            if (list.at(j - 1).enabled)
                ctx.sites[static_cast<std::size_t>(j - 1)]->lastError = "本次没有更新：" + unopened;
    endRecords(summary, started);
    // endRecords sets ledgerFailure only while ledgerActive, which is false here, so this is the
    // only text it gets.
    if (unrecorded)
        summary.ledgerFailure = unopened + "，为防止重复发布，本次没有更新。" + ledgerAdvice(ctx.ledger, ctx.runDir);
    const std::string total = "总更新了 " + std::to_string(summary.publishedTotal) + " 篇文章，更新耗费 " +
                              formatDuration(summary.elapsedMs) + "。" + summaryCountsText(figures);
    ctx.log.write(total, 0);
    notifyRunEnd(ctx, summary, runId, started);
    ctx.pools.clear();
    ctx.log.close();
    ctx.addressBook.closeAll();
    // Failure streaks of ticked rows are queued for applyResults; unticked rows queue nothing.
    for (int row = 0; row < list.count(); ++row) {
        if (!list.at(row).enabled)
            continue;
        SiteResult result;
        result.row = row;
        result.source = ctx.sources[static_cast<std::size_t>(row)];
        result.failureStreak = list.at(row).failureStreak;
        ctx.addResult(std::move(result));
    }

    // Later assignments win: a dry run replaces the verdict, a ledger that never opened replaces
    // that, and a ledger failure during the run replaces the normal text.
    summary.message = endVerdict(figures) + total;
    if (startOptions.dryRun)
        summary.message = "预览完成！共写出 " + std::to_string(summary.previewTotal) + " 篇预览，没有发送任何文章。预览在：" +
                          fromUtf8(summary.previewPath);
    if (unrecorded)
        summary.message = "站群更新没有开始：" + summary.ledgerFailure;
    else if (!summary.ledgerFailure.empty())
        summary.message = "更新没有全部完成！" + total + "。" + summary.ledgerFailure;
    // A ledger failure always ends with a message, even for a scheduled or shutdown run.
    if (!summary.ledgerFailure.empty())
        summary.action = RunEndAction::ShowMessage; // the user has something to do first
    else if (endOptions.shutdownWhenDone)
        summary.action = RunEndAction::ShutdownCountdown;
    else if (startedByScheduler)
        summary.action = RunEndAction::CloseLogWindow;
    else
        summary.action = RunEndAction::ShowMessage;
    // Cleared before the sink hears Idle, so from then on requestStop does nothing and run or
    // toggle may start a new run.
    m_running = false;
    ctx.sink.runStateChanged(RunState::Idle);
    ctx.sink.runFinished(summary);
    return summary;
}

} // namespace sq
