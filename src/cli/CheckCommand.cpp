/*
 * Runs the check command. It parses the options, loads the settings in memory, optionally narrows
 * the check to one named site, and checks the sites with the configured number of concurrent
 * sites. It prints each verdict as it arrives, then a summary line. The exit code tells a usage
 * error apart from a run with nothing to check or with any failing site.
 */
#include "cli/CheckCommand.h"

#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "engine/RunOptions.h"
#include "engine/SiteCheck.h"
#include "cms/CmsSite.h"
#include "support/TextModel.h"

#include <mutex>

namespace sq {

int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliOptions options;
    std::string problem;
    SettingsStore store;
    SiteList list;
    if (!parseCliOptions(args, {}, false, options, problem) ||
        !openCliSettings(options.dir, StoreMode::InMemory, store, list, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    int only = -1;
    // Without --site, only stays -1 and the ticked sites are checked; a name that findSite does
    // not find is a usage error, reported before any check starts.
    if (!options.site.empty() && (only = findSite(list, options.site)) < 0) {
        err << "sitequill-cli: " << u8text(u8"设置文件中没有站点“") << options.site << u8text(u8"”") << "\n";
        return ExitUsage;
    }
    applyConnectionSettings(store);

    SiteCheckOptions check;
    check.concurrency = loadRunOptions(store).concurrentSites;
    // Verdicts are printed as they come, in the order the sites finish.
    std::mutex printing;
    // With several sites checked at once, verdicts can arrive together; the lock keeps each line
    // whole, and the flush shows it at once.
    check.onResult = [&](const SiteCheckResult& r) {
        std::lock_guard<std::mutex> g(printing);
        out << terminalText(r.label) << '\t' << (r.ok ? u8text(u8"正常") : oneLine(r.problem)) << "\n";
        out.flush();
    };
    const std::vector<SiteCheckResult> results = checkSites(list, options.dir, check, only);
    // An empty result means nothing was checked, which counts as a failure, not a pass.
    if (results.empty()) {
        err << "sitequill-cli: " << u8text(u8"没有勾选的站点可检查") << "\n";
        return ExitFailed;
    }
    int failed = 0;
    for (const SiteCheckResult& r : results)
        failed += r.ok ? 0 : 1;
    const std::string count = std::to_string(results.size());
    out << (failed == 0 ? u8text(u8"全部 ") + count + u8text(u8" 个站点正常")
                        : count + u8text(u8" 个站点中有 ") + std::to_string(failed) + u8text(u8" 个有问题"))
        << "\n";
    // The exit code follows the failure count, just as the summary line above does.
    return failed == 0 ? ExitOk : ExitFailed;
}

} // namespace sq
