/*
 * Reports the health of the sites in the settings file for the status command. readSiteHealth
 * builds the rows, and --check adds a live check per site, using the concurrency from the run
 * options. --json prints the health as JSON. Otherwise it prints one line per site, then notes,
 * the last report and a closing count.
 */
#include "cli/StatusCommand.h"

#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "engine/RunOptions.h"
#include "engine/SiteCheck.h"
#include "health/SiteHealth.h"
#include "support/TextModel.h"

namespace sq {

int runStatusCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliOptions options;
    std::string problem;
    SettingsStore store;
    SiteList list;
    // When parsing fails, openCliSettings is not reached; problem holds the reason from whichever
    // step failed.
    if (!parseCliOptions(args, {"--json", "--check"}, false, options, problem) ||
        !openCliSettings(options.dir, StoreMode::InMemory, store, list, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    SiteHealth health = readSiteHealth(list, options.dir);
    if (options.switches.count("--check")) {
        applyConnectionSettings(store);
        SiteCheckOptions check;
        check.concurrency = loadRunOptions(store).concurrentSites;
        for (const SiteCheckResult& r : checkSites(list, options.dir, check))
            if (r.row >= 0 && static_cast<std::size_t>(r.row) < health.rows.size())
                addLiveCheck(health.rows[static_cast<std::size_t>(r.row)], r.ok, r.problem);
    }
    // Decided before printing, so JSON and text output return the same code.
    const int code = health.tickedProblem() ? ExitFailed : ExitOk;
    if (options.switches.count("--json")) {
        out << siteHealthJson(health);
        return code;
    }
    int ticked = 0, troubled = 0;
    for (const SiteHealthRow& r : health.rows) {
        ticked += r.ticked ? 1 : 0;
        // Only ticked sites count: with 5 ticked, 2 of them with problems, plus an unticked site
        // with a problem, the last line reports 2 of 5.
        troubled += r.ticked && r.hasProblem() ? 1 : 0;
        std::string problems;
        for (const std::string& p : r.problems)
            problems += (problems.empty() ? "" : "；") + p;
        out << terminalText(r.label) << '\t' << (r.ticked ? u8text(u8"勾选") : u8text(u8"未勾选")) << '\t'
            << u8text(u8"今日 ") << r.publishedToday << u8text(u8" / 7日 ") << r.published7Days << u8text(u8" / 共 ")
            << r.publishedTotal << '\t' << u8text(u8"最近发布 ")
            << (r.lastPublished.empty() ? std::string("-") : r.lastPublished) << '\t' << u8text(u8"最近登录成功 ")
            << (r.lastLoginOk.empty() ? std::string("-") : r.lastLoginOk) << '\t'
            << (problems.empty() ? u8text(u8"正常") : oneLine(problems)) << "\n";
    }
    if (!health.notes.empty())
        out << oneLine(health.notes) << "\n";
    if (!health.lastReport.empty())
        out << u8text(u8"上次更新报告：") << health.lastReport << "\n";
    out << (troubled == 0 ? u8text(u8"勾选的 ") + std::to_string(ticked) + u8text(u8" 个站点都正常")
                          : u8text(u8"勾选的 ") + std::to_string(ticked) + u8text(u8" 个站点中有 ") +
                                std::to_string(troubled) + u8text(u8" 个有问题"))
        << "\n";
    return code;
}

} // namespace sq
