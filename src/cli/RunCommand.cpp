#include "cli/RunCommand.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "cli/SignalStop.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"
#include "engine/RunLog.h"
#include "services/PipelineTextServices.h"
#include "support/TextModel.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

namespace sq {

namespace {

const std::string kRunUsage =
    u8text(u8"用法：sitequill-cli run --dir DIR [--dry-run] [--retry-failed] [--webhook URL]");

// Takes "--webhook URL" out of args: the address that receives the run's summary ("" switches the
// saved one off). problem is set when the value is missing.
std::optional<std::string> takeWebhookOption(std::vector<std::string>& args, std::string& problem)
{
    std::optional<std::string> url;
    for (auto it = args.begin(); it != args.end();) {
        if (*it != "--webhook") {
            ++it;
            continue;
        }
        if (it + 1 == args.end()) {
            problem = u8text(u8"缺少 --webhook 后面的值");
            return url;
        }
        url = *(it + 1);
        it = args.erase(it, it + 2);
    }
    return url;
}

// Prints log lines as the log file has them, in UTF-8.
class PrintingSink : public NullRunSink {
public:
    explicit PrintingSink(std::ostream& out) : m_out(out) {}
    void logLine(const std::string& time, const std::string& label, const std::string& message) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (message.empty())
            m_out << std::string(35, '-') << "\n";
        else
            m_out << time << '\t' << terminalText(label) << '\t' << terminalText(message) << "\n";
        m_out.flush();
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
    std::ostream& m_out;
    std::mutex m_mutex;
    const std::atomic<bool>* m_stopAsked = nullptr;
    RunController* m_controller = nullptr;
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "signal";
}

} // namespace

int runGroupUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliOptions parsed;
    std::string problem;
    std::vector<std::string> rest = args;
    std::optional<std::string> webhook = takeWebhookOption(rest, problem);
    if (!problem.empty() || !parseCliOptions(rest, {"--dry-run", "--retry-failed"}, false, parsed, problem)) {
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
    if (webhook)
        values.webhookUrl = *webhook; // this run only; the saved address stays
    RunOptions options(values);
    // The text services of keyword modes 6-8 and the rewriting types, as the desktop program has them
    // (without the Quenby answer window).
    TextServiceClients clients;
    PipelineTextServices services(clients);
    services.setSettings(loadTextServiceSettings(store));
    PrintingSink sink(out);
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
    const RunSummary summary = controller.run(false);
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
    if (stopAsked.load())
        return ExitSignal;
    // The run did not start, or sites stopped, because the publish ledger could not record it.
    if (!summary.ledgerFailure.empty()) {
        out << u8text(u8"本次更新失败：发布记录记不下这次运行（原因见上）") << "\n";
        return ExitFailed;
    }
    if (summary.failedTotal > 0 || summary.unclearTotal > 0 || summary.sitesFailed > 0) {
        out << u8text(u8"没有全部发布：失败 ") << summary.failedTotal << u8text(u8" 篇，结果不明 ") << summary.unclearTotal
            << u8text(u8" 篇，没能准备的站点 ") << summary.sitesFailed << u8text(u8" 个") << "\n";
        return ExitFailed;
    }
    return settingsError != 0 ? ExitFailed : ExitOk;
}

} // namespace sq
