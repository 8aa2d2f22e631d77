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
    if (!options.site.empty() && (only = findSite(list, options.site)) < 0) {
        err << "sitequill-cli: no site \"" << options.site << "\" in the settings file\n";
        return ExitUsage;
    }
    applyConnectionSettings(store);

    SiteCheckOptions check;
    check.concurrency = loadRunOptions(store).concurrentSites;
    // Verdicts are printed as they come, in the order the sites finish.
    std::mutex printing;
    check.onResult = [&](const SiteCheckResult& r) {
        std::lock_guard<std::mutex> g(printing);
        out << terminalText(r.label) << '\t' << (r.ok ? std::string("OK") : oneLine(r.problem)) << "\n";
        out.flush();
    };
    const std::vector<SiteCheckResult> results = checkSites(list, options.dir, check, only);
    if (results.empty()) {
        err << "sitequill-cli: no ticked site to check\n";
        return ExitFailed;
    }
    int failed = 0;
    for (const SiteCheckResult& r : results)
        failed += r.ok ? 0 : 1;
    out << (failed == 0 ? std::string("all ") + std::to_string(results.size()) + " sites OK"
                        : std::to_string(failed) + " of " + std::to_string(results.size()) + " sites have a problem")
        << "\n";
    return failed == 0 ? ExitOk : ExitFailed;
}

} // namespace sq
