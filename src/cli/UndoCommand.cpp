/*
 * Runs the undo command from its arguments to an exit code. Options are checked, the settings are
 * opened in memory, the publish ledger is opened, and planUndo builds a plan for the one run id
 * given. The plan is printed, and then it either stops there (--dry-run), is confirmed (--yes or a
 * typed answer), or is refused. executeUndo does the deletions while a signal only sets a local
 * stop flag. The result is then printed and written, with the plan, as a report beside the run
 * reports.
 */
#include "cli/UndoCommand.h"

#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "cli/SignalStop.h"
#include "engine/RunOptions.h"
#include "engine/RunReport.h"
#include "health/RunUndo.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>

namespace sq {

namespace {

const std::string kUndoUsage = u8text(u8"用法：sitequill-cli undo RUNID --dir DIR [--dry-run] [--yes]");

// Every line of an internal text for the terminal.
void printLines(std::ostream& out, const std::string& text)
{
    // Empty lines are dropped, so blank lines inside the text never reach the terminal.
    for (const std::string& line : splitText(text, "\n"))
        if (!line.empty())
            out << terminalText(line) << "\n";
}

// The result beside the run reports: "撤回 <run id>.txt" (UTF-8).
std::filesystem::path writeUndoReport(const std::filesystem::path& dir, const UndoPlan& plan, const std::string& text)
{
    const std::filesystem::path folder = dir / toUtf8(reportFolderName());
    std::error_code ec;
    // A failure to create the folder is not checked here; it shows up when the file cannot be
    // written.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / toUtf8(safeFileName("撤回 " + plan.runId + ".txt"));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << toUtf8(text);
    file.close();
    // The stream is checked after close, so a failed open or write returns an empty path, which
    // the caller reports.
    return file ? path : std::filesystem::path();
}

} // namespace

int runUndoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliOptions options;
    std::string problem;
    SettingsStore store;
    SiteList list;
    // options.files must hold exactly the run id: none or two ids both give the usage message.
    if (!parseCliOptions(args, {"--dry-run", "--yes"}, true, options, problem) || options.files.size() != 1) {
        err << "sitequill-cli: " << (problem.empty() ? u8text(u8"必须给出一个运行编号") : problem) << "\n"
            << kUndoUsage << "\n";
        return ExitUsage;
    }
    if (!openCliSettings(options.dir, StoreMode::InMemory, store, list, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    const auto file = options.dir / toUtf8(PublishLedger::fileName());
    PublishLedger ledger;
    // The existence check comes first, so a directory without a ledger file reports that nothing
    // has been posted yet rather than the ledger's open error.
    if (!std::filesystem::exists(file) || !ledger.open(options.dir)) {
        err << "sitequill-cli: " << u8text(u8"读不了发布记录 ") << file.string() << u8text(u8"：")
            << (std::filesystem::exists(file) ? ledger.error().bytes() : u8text(u8"还没有发布过文章")) << "\n";
        return ExitUsage;
    }
    UndoPlan plan = planUndo(ledger, list, options.files.front());
    if (!plan.problem.empty()) {
        err << "sitequill-cli: " << terminalText(plan.problem) << u8text(u8"（运行编号见 history --runs）") << "\n";
        // A problem with an empty run id is a usage error; with a run id set, the command ends
        // with 0.
        return plan.runId.empty() ? ExitUsage : ExitOk;
    }
    printLines(out, describeUndoPlan(plan));
    if (options.switches.count("--dry-run"))
        return ExitOk;
    if (!options.switches.count("--yes")) {
        // Without --yes and with stdin not a terminal, nothing is deleted, because no answer could
        // be read.
        if (!::isatty(STDIN_FILENO)) {
            err << "sitequill-cli: " << u8text(u8"没有 --yes，也不能在终端上确认：没有删除任何文章") << "\n";
            return ExitUsage;
        }
        out << u8text(u8"确定从站点上删除以上 ") << plan.articleCount() << u8text(u8" 篇文章吗？输入 y 确认：");
        out.flush();
        std::string answer;
        std::getline(std::cin, answer);
        // Only "y", "Y" or "yes" go on; an empty line or end of input also deletes nothing.
        if (answer != "y" && answer != "Y" && answer != "yes") {
            out << u8text(u8"没有删除任何文章") << "\n";
            return ExitUsage;
        }
    }
    applyConnectionSettings(store);
    std::atomic<bool> stop{false};
    SignalStop* signals = SignalStop::active();
    // The stop action only sets the local flag that executeUndo polls. It is removed again at 277
    // because the lambda refers to `stop`, which ends with this function.
    if (signals)
        signals->setStopAction([&](int) { stop = true; });
    executeUndo(plan, ledger, list, options.dir, [&](const std::string& line) {
        out << terminalText(line) << "\n";
        out.flush();
    }, &stop);
    if (signals)
        signals->setStopAction({});
    const std::string result = describeUndoResult(plan);
    printLines(out, result);
    const std::filesystem::path report = writeUndoReport(options.dir, plan, describeUndoPlan(plan) + result);
    if (!report.empty())
        out << u8text(u8"撤回报告：") << report.string() << "\n";
    else
        err << u8text(u8"撤回报告写不进去：") << (options.dir / toUtf8(reportFolderName())).string() << "\n";
    // A stop outranks failures: an interrupted undo exits with ExitSignal even when some sites
    // failed.
    if (stop.load())
        return ExitSignal;
    // Any site problem, or any article still Failed or Pending on any site, gives ExitFailed.
    for (const UndoSite& s : plan.sites)
        if (!s.problem.empty() || s.count(UndoArticle::Outcome::Failed) > 0 || s.count(UndoArticle::Outcome::Pending) > 0)
            return ExitFailed;
    return ExitOk;
}

} // namespace sq
