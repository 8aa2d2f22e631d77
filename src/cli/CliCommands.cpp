/*
 * Entry point of sitequill-cli. runCli answers help and version, hands run, check, history,
 * status, undo, drip and plan to their own command functions, and handles login, categories and
 * publish itself. For those three, parseArguments checks the command and its options. CliRun then
 * opens the settings, finds the site, builds its HTTP session and CMS site, and runs the command
 * against that one site. Problems go to err with the "sitequill-cli: " prefix, and usage problems
 * return ExitUsage.
 */
#include "cli/CliCommands.h"

#include "app/CategoryTreeData.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CheckCommand.h"
#include "cli/DripCommand.h"
#include "cli/CliHelp.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "cli/HistoryCommand.h"
#include "cli/RunCommand.h"
#include "cli/StatusCommand.h"
#include "cli/UndoCommand.h"
#include "cms/AdminLogin.h"
#include "cms/CategoryReader.h"
#include "engine/RunController.h"
#include "engine/RunOptions.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>

namespace sq {

namespace {

// The program's own messages are Chinese like its log lines (u8 literals: see u8text).
const std::string kUsage = u8text(u8"用法：sitequill-cli COMMAND --dir DIR [选项]（全部命令见 sitequill-cli --help）");

using Arguments = CliOptions;

// Only login, categories and publish are accepted here; the options after the command name go to
// parseCliOptions, with its third argument true only for publish.
bool parseArguments(const std::vector<std::string>& args, std::string& command, Arguments& parsed,
                    std::string& problem)
{
    if (args.empty()) {
        problem = kUsage;
        return false;
    }
    command = args[0];
    if (command != "login" && command != "categories" && command != "publish") {
        problem = u8text(u8"没有这个命令“") + command + u8text(u8"”；") + kUsage;
        return false;
    }
    if (!parseCliOptions(std::vector<std::string>(args.begin() + 1, args.end()), {}, command == "publish", parsed,
                         problem))
        return false;
    // Each of the three commands works on exactly one site, so a missing --site is a usage error.
    if (parsed.site.empty()) {
        problem = u8text(u8"必须给出 --dir 和 --site；") + kUsage;
        return false;
    }
    // publish also needs at least one article file after its options.
    if (command == "publish" && parsed.files.empty()) {
        problem = u8text(u8"publish 至少要给出一个文章文件");
        return false;
    }
    return true;
}

// Prints the site's log lines of a publication: a published article as "已发布：title [category]",
// every other line of the site as it is.
class PublicationSink : public NullRunSink {
public:
    PublicationSink(std::ostream& out, std::string siteLabel) : m_out(out), m_label(std::move(siteLabel)) {}
    // Drops empty messages and lines of other sites; the mutex keeps lines from concurrent calls
    // from interleaving.
    void logLine(const std::string&, const std::string& label, const std::string& message) override
    {
        if (label != m_label || message.empty())
            return;
        std::lock_guard<std::mutex> g(m_mutex);
        const std::string published = "已成功更新 ";
        const std::string mark = "[分类:";
        // A published line reads "已成功更新 ...[分类:NAME]TITLE": the category is the text between the
        // mark and the next "]", the title everything after that "]". "已成功更新 [分类:新闻]标题" prints
        // "已发布：标题 [新闻]".
        const auto category = message.find(mark);
        const auto close = category == std::string::npos ? category : message.find(']', category);
        // A line that starts with the published text but has no closed category mark is printed as
        // it stands.
        if (message.rfind(published, 0) == 0 && close != std::string::npos)
            m_out << u8text(u8"已发布：") << oneLine(message.substr(close + 1)) << " ["
                  << message.substr(category + mark.size(), close - category - mark.size()) << "]\n";
        else
            m_out << oneLine(message) << "\n";
    }

private:
    std::ostream& m_out;
    std::string m_label;
    std::mutex m_mutex;
};

// Holds one command's state: the site list read from the settings, the chosen profile (a pointer
// into that list), and the HTTP engine and CMS site built for it. m_args is a reference, so the
// parsed options must outlive the object.
class CliRun {
public:
    CliRun(const std::string& command, const Arguments& args, std::ostream& out, std::ostream& err)
        : m_command(command), m_args(args), m_out(out), m_err(err)
    {
    }

    int run()
    {
        SettingsStore store;
        std::string problem;
        if (!openCliSettings(m_args.dir, StoreMode::InMemory, store, m_list, problem))
            return fail(problem, ExitUsage);
        // findSite gives a negative row when no site matches --site; the message gives the number
        // of sites the file holds.
        const int row = findSite(m_list, m_args.site);
        if (row < 0)
            return fail(u8text(u8"设置文件的 ") + std::to_string(m_list.count()) + u8text(u8" 个站点中没有“") +
                            m_args.site + u8text(u8"”"),
                        ExitUsage);
        m_row = row;
        // m_profile points into m_list, so the list must stay unchanged while the command runs.
        m_profile = &m_list.at(row);
        applyConnectionSettings(store);
        m_runOptions = loadRunOptions(store);
        // The engine is keyed by the profile's session key and built before the CmsSite that is
        // built on it; m_http is declared before m_site, so it is destroyed after the site.
        m_http = std::make_unique<HttpEngine>(sessionKeyOf(*m_profile));
        m_site = std::make_unique<CmsSite>(*m_profile, *m_http);
        m_label = terminalText(m_profile->rowText());

        if (m_command == "login")
            return commandLogin();
        if (m_command == "categories")
            return commandCategories();
        // Any other command reaching this point is publish, the only one left that parseArguments
        // lets through.
        return commandPublish();
    }

private:
    int fail(const std::string& reason, int code = ExitFailed)
    {
        m_err << "sitequill-cli: " << reason << "\n";
        return code;
    }

    // Logs in, trying up to `tries` times.
    bool logIn(int tries)
    {
        // Failure notes are printed after every attempt, successful or not, so none pile up for
        // the next try.
        for (int i = 0; i < tries; ++i) {
            const bool ok = login(*m_site, m_args.dir);
            printFailureNotes();
            if (ok)
                return true;
        }
        return false;
    }

    // Why requests failed, where the engine knows (an answer past the size limit).
    void printFailureNotes()
    {
        for (const std::string& note : m_site->takeFailureNotes())
            m_err << "sitequill-cli: " << oneLine(note) << "\n";
    }

    int loginFailure()
    {
        return fail(u8text(u8"登录 ") + m_label + u8text(u8" 失败，后台的应答保存在 ") +
                    runFilePath(m_args.dir, loginFailedFileName()).string());
    }

    int commandLogin()
    {
        // login makes a single attempt and reports where the failed answer was saved.
        if (!logIn(1))
            return loginFailure();
        m_out << u8text(u8"登录成功：") << m_label << "\n";
        return 0;
    }

    int commandCategories()
    {
        // Two login attempts, then up to three reads while the result stays empty; a list still
        // empty after the third read is a failure.
        if (!logIn(2))
            return loginFailure();
        std::vector<CategoryEntry> entries;
        for (int attempt = 0; attempt < 3 && entries.empty(); ++attempt) {
            entries = readCategories(*m_site);
            printFailureNotes();
        }
        if (entries.empty())
            return fail(u8text(u8"没有从 ") + m_label + u8text(u8" 读到分类"));
        for (const auto& e : entries) {
            // Two spaces of indent per level above 1 (a level of 1 or less gets none); disabled
            // entries are marked as channels that cannot take articles.
            m_out << std::string(static_cast<std::size_t>(std::max(0, e.level - 1)) * 2, ' ') << terminalText(e.name) << " ["
                  << e.cid << "]" << (e.disabled ? u8text(u8" （频道，不可发布）") : std::string()) << "\n";
        }
        return 0;
    }

    // The publication of a group update (ledger, alias retries, limits) for this one site over the
    // given files, in their order. Titles come from the file names (custom title lists belong to a
    // group update), no outside text service is connected, and the given files are never deleted.
    int commandPublish()
    {
        if (!logIn(3))
            return loginFailure();
        std::vector<std::string> files;
        for (const std::string& file : m_args.files) {
            // Missing or non-regular paths are reported and skipped, yet they still count in the
            // total below, so any one of them makes the command fail.
            if (std::filesystem::is_regular_file(std::filesystem::path(file)))
                files.push_back(fromUtf8(file));
            else
                m_err << "sitequill-cli: " << u8text(u8"没有这个文件：") << file << "\n";
        }
        RunSummary summary;
        if (!files.empty()) {
            // The controller works on a separate one-site list; its entry is enabled, and custom
            // titles and deletion of updated files are switched off there.
            SiteList one;
            SiteProfile& p = one.append(*m_profile);
            p.enabled = true;
            p.customTitles = false;
            p.deleteUpdated = false;
            // readOrder is set and dryRun and retryFailedOnly are cleared, whatever the stored run
            // options say.
            RunOptionValues values = m_runOptions;
            values.readOrder = true;
            values.dryRun = false;
            values.retryFailedOnly = false;
            RunOptions options(values);
            // The sink gets the row text of the very entry the controller runs, so it prints only
            // that site's lines.
            PublicationSink sink(m_out, p.rowText());
            RunController controller(one, nullptr, m_args.dir, options, sink);
            controller.setArticleFiles(files);
            summary = controller.run(false);
        }
        // A ledger failure is reported ahead of the article counts.
        if (!summary.ledgerFailure.empty())
            return fail(oneLine(summary.ledgerFailure));
        // Skipped articles count as done: with 3 files, 2 published and 0 skipped, the message
        // says 1 of the 3 was not published.
        const std::size_t done = static_cast<std::size_t>(summary.publishedTotal + summary.skippedTotal);
        if (done < m_args.files.size())
            return fail(std::to_string(m_args.files.size()) + u8text(u8" 篇中有 ") +
                        std::to_string(m_args.files.size() - done) + u8text(u8" 篇没有发布"));
        return 0;
    }

    std::string m_command;
    // A reference to the caller's parsed options, which runCli keeps alive for the whole run.
    const Arguments& m_args;
    std::ostream& m_out;
    std::ostream& m_err;
    SiteList m_list;
    int m_row = -1;
    SiteProfile* m_profile = nullptr;
    RunOptionValues m_runOptions;
    std::unique_ptr<HttpEngine> m_http;
    std::unique_ptr<CmsSite> m_site;
    std::string m_label;
};

} // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool outIsTerminal)
{
    // Help and version are recognised only as the first argument.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << cliHelpText();
        return ExitOk;
    }
    if (!args.empty() && args[0] == "--version") {
        out << cliVersionText();
        return ExitOk;
    }
    // "COMMAND --help" (or -h anywhere after the command) shows that command's help.
    if (args.size() > 1 &&
        std::any_of(args.begin() + 1, args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        // "--help" or "-h" after an unknown command name gets no help text and is a usage error.
        const std::string help = cliCommandHelpText(args[0]);
        if (help.empty()) {
            err << "sitequill-cli: " << u8text(u8"没有这个命令“") << args[0] << u8text(u8"”；") << kUsage << "\n";
            return ExitUsage;
        }
        out << help;
        return ExitOk;
    }
    // rest drops the command name before each command function gets the arguments; with no
    // arguments it stays empty.
    const std::vector<std::string> rest = args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end());
    if (!args.empty() && args[0] == "run")
        return runGroupUpdateCommand(rest, out, err, outIsTerminal);
    if (!args.empty() && args[0] == "check")
        return runCheckCommand(rest, out, err);
    if (!args.empty() && args[0] == "history")
        return runHistoryCommand(rest, out, err);
    if (!args.empty() && args[0] == "status")
        return runStatusCommand(rest, out, err);
    if (!args.empty() && args[0] == "undo")
        return runUndoCommand(rest, out, err);
    if (!args.empty() && args[0] == "drip")
        return runDripCommand(rest, out, err);
    if (!args.empty() && args[0] == "plan")
        return runPlanCommand(rest, out, err);
    // Every other first argument, unknown names included, goes through parseArguments, which
    // reports the problem.
    std::string command;
    Arguments parsed;
    std::string problem;
    if (!parseArguments(args, command, parsed, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    // The return value of run becomes the process's exit code.
    CliRun run(command, parsed, out, err);
    return run.run();
}

} // namespace sq
