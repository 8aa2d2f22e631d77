#include "cli/RunCommand.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "cli/SignalStop.h"
#include "cli/StatusLine.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"
#include "engine/RunLog.h"
#include "engine/RunProgress.h"
#include "services/PipelineTextServices.h"
#include "support/TextModel.h"
#include "support/TimeFormat.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace sq {

namespace {

const std::string kRunUsage =
    u8text(u8"用法：sitequill-cli run --dir DIR [--dry-run] [--retry-failed] [--server-requests N] [--quiet] "
           u8"[--progress=never|auto|always] [--webhook URL]");

// The value of "--server-requests N" (0 when not given); false with a reason when N is not a whole
// number from 1 to 64.
bool serverRequestsOf(const std::optional<std::string>& given, int& perServer, std::string& problem)
{
    perServer = 0;
    if (!given)
        return true;
    const std::string& value = *given;
    const bool digits = !value.empty() && value.size() <= 2 &&
                        std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    perServer = digits ? std::atoi(value.c_str()) : 0;
    if (perServer < 1 || perServer > 64) {
        problem = u8text(u8"--server-requests 后面要给 1 到 64 的整数");
        return false;
    }
    return true;
}

// Prints log lines as the log file has them, in UTF-8, above the status line (nothing when quiet).
class PrintingSink : public NullRunSink {
public:
    PrintingSink(StatusLine& status, bool quiet) : m_status(status), m_quiet(quiet) {}
    void logLine(const std::string& time, const std::string& label, const std::string& message) override
    {
        if (m_quiet)
            return;
        if (message.empty())
            m_status.printLine(std::string(35, '-'));
        else
            m_status.printLine(time + '\t' + terminalText(label) + '\t' + terminalText(message));
    }
    // A stop asked before the run counted as running is passed on as soon as it does.
    void runStateChanged(RunState state) override
    {
        if (state == RunState::Running && m_stopAsked && m_stopAsked->load() && m_controller)
            m_controller->requestStop();
    }
    void watchStop(const std::atomic<bool>* asked, RunController* controller)
    {
        m_stopAsked = asked;
        m_controller = controller;
    }

private:
    StatusLine& m_status;
    const bool m_quiet;
    const std::atomic<bool>* m_stopAsked = nullptr;
    RunController* m_controller = nullptr;
};

// The status line, short enough for 80 columns: sites running and finished, published, failed and
// remaining articles, the rate and the estimated end (internal text).
std::string statusText(const ProgressTotals& t)
{
    std::string eta = "预计结束 -";
    if (t.allWaitingServer()) {
        eta = "站点都在等服务器恢复";
    } else if (t.remainingMs >= 0) {
        const std::time_t end = std::time(nullptr) + static_cast<std::time_t>((t.remainingMs + 999) / 1000);
        eta = "预计 " + formatTime(TimeClockOnly, {}, localTimeOf(end)).substr(0, 5) + " 结束";
    }
    return "站点 运行 " + std::to_string(t.sitesRunning) + " 完成 " + std::to_string(t.sitesFinished) + "/" +
           std::to_string(t.sites) + " | " + progressVerb(t) + " " + std::to_string(t.published) + " 失败 " + std::to_string(t.failed) +
           " 剩余 " + std::to_string(t.remaining()) + " | " + progressRateText(t) + " | " + eta;
}

// Keeps the status line current while a run goes on: a few redraws a second, from a thread of its own.
class StatusTicker {
public:
    StatusTicker(StatusLine& status, RunProgress& progress) : m_status(status), m_progress(progress)
    {
        if (status.enabled())
            m_thread = std::thread([this] { tick(); });
    }
    ~StatusTicker() { stop(); }
    void stop()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        m_status.clear();
    }

private:
    void tick()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done) {
            m_status.update(terminalText(statusText(m_progress.totals())));
            m_wake.wait_for(lock, StatusLine::kRedrawInterval);
        }
    }

    StatusLine& m_status;
    RunProgress& m_progress;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Whether the status line is drawn: "--progress=always|never" decide; otherwise on a terminal that can
// move its cursor, unless only the summary is wanted.
bool statusLineWanted(const CliOptions& parsed, bool outIsTerminal, bool quiet)
{
    if (parsed.switches.count("--progress=always"))
        return true;
    if (parsed.switches.count("--progress=never") || quiet || !outIsTerminal)
        return false;
    const char* term = std::getenv("TERM");
    return !(term && std::strcmp(term, "dumb") == 0);
}

} // namespace

int runGroupUpdateCommand(const std::vector<std::string>& givenArgs, std::ostream& out, std::ostream& err,
                          bool outIsTerminal)
{
    CliOptions parsed;
    std::string problem;
    std::vector<std::string> args = givenArgs;
    int perServer = 0;
    std::optional<std::string> webhook, serverRequests;
    if (!takeValueOption(args, "--webhook", webhook, problem) ||
        !takeValueOption(args, "--server-requests", serverRequests, problem) ||
        !serverRequestsOf(serverRequests, perServer, problem) ||
        !parseCliOptions(args,
                         {"--dry-run", "--retry-failed", "--quiet", "--progress=never", "--progress=auto",
                          "--progress=always"},
                         false, parsed, problem)) {
        err << "sitequill-cli: " << problem << "\n" << kRunUsage << "\n";
        return ExitUsage;
    }
    const bool dryRun = parsed.switches.count("--dry-run") != 0;
    const bool retryFailed = parsed.switches.count("--retry-failed") != 0;
    if (dryRun && retryFailed) {
        err << "sitequill-cli: " << u8text(u8"--dry-run 和 --retry-failed 不能同时使用") << "\n";
        return ExitUsage;
    }
    // Kept open like the desktop program: the file is locked, and the run's settings writes reach it.
    SettingsStore store;
    SiteList list;
    if (!openCliSettings(parsed.dir, StoreMode::KeptOpen, store, list, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    applyConnectionSettings(store);

    RunOptionValues values = loadRunOptions(store);
    values.dryRun = dryRun;
    values.retryFailedOnly = retryFailed;
    if (perServer > 0)
        values.serverRequests = perServer;
    if (webhook)
        values.webhookUrl = *webhook; // this run only; the saved address stays
    RunOptions options(values);
    // The text services of keyword modes 6-8 and the rewriting types, as the desktop program has them
    // (without the Quenby answer window).
    TextServiceClients clients;
    PipelineTextServices services(clients);
    services.setSettings(loadTextServiceSettings(store));
    const bool quiet = parsed.switches.count("--quiet") != 0;
    StatusLine status(out, statusLineWanted(parsed, outIsTerminal, quiet));
    PrintingSink sink(status, quiet);
    RunController controller(list, &store, parsed.dir, options, sink);
    controller.setSaveSettings([&] { saveSites(store, list); });
    controller.setTextServices(&services);

    // SIGINT, SIGTERM and SIGHUP stop the run as the stop button does: the current articles finish,
    // titles are saved, the summary and the report are written.
    std::atomic<bool> stopAsked{false};
    SignalStop* signals = SignalStop::active();
    if (signals) {
        sink.watchStop(&stopAsked, &controller);
        signals->setStopAction([&](int sig) {
            stopAsked = true;
            controller.log().write(std::string("收到 ") + signalName(sig) +
                                       "，当前文章发完即停止（5 秒内再收到一次立即退出）",
                                   0);
            controller.requestStop();
        });
    }
    StatusTicker ticker(status, controller.progress());
    const RunSummary summary = controller.run(false);
    ticker.stop();
    if (signals)
        signals->setStopAction({});
    if (!summary.started) {
        err << "sitequill-cli: " << u8text(u8"站群更新没能开始") << "\n";
        return ExitUsage;
    }
    out << terminalText(summary.message) << "\n";
    if (!summary.reportPath.empty())
        out << u8text(u8"更新报告：") << summary.reportPath << "\n";
    if (dryRun)
        out << u8text(u8"发布预览：") << summary.previewTotal << u8text(u8" 页，") << summary.previewPath << "\n";
    if (summary.action == RunEndAction::ShutdownCountdown)
        out << u8text(u8"（更新完成关机只由桌面程序执行）") << "\n";
    // The run writes the settings file as it goes (sites, unused titles); a write that failed, e.g. on
    // a full disk, left the old file whole but this run's changes are not in it.
    const int settingsError = store.lastError();
    if (settingsError != 0)
        err << "sitequill-cli: " << u8text(u8"设置文件 ") << store.path().string() << u8text(u8" 写不进去（")
            << std::strerror(settingsError) << u8text(u8"），本次更新对它的修改没有保存") << "\n";
    int exitCode = settingsError != 0 ? ExitFailed : ExitOk;
    if (stopAsked.load()) {
        exitCode = ExitSignal;
    } else if (!summary.ledgerFailure.empty()) {
        // The run did not start, or sites stopped, because the publish ledger could not record it.
        out << u8text(u8"本次更新失败：发布记录记不下这次运行（原因见上）") << "\n";
        exitCode = ExitFailed;
    } else if (summary.failedTotal > 0 || summary.unclearTotal > 0 || summary.sitesFailed > 0) {
        out << u8text(u8"没有全部发布：失败 ") << summary.failedTotal << u8text(u8" 篇，结果不明 ") << summary.unclearTotal
            << u8text(u8" 篇，没能准备的站点 ") << summary.sitesFailed << u8text(u8" 个") << "\n";
        exitCode = ExitFailed;
    }
    // The last line: the figures of the progress model, as the summary has them.
    out << terminalText(summaryCountsText(controller.progress().totals())) << "\n";
    return exitCode;
}

} // namespace sq
