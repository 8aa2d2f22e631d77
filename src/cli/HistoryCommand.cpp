#include "cli/HistoryCommand.h"

#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"

namespace sq {

int runHistoryCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliOptions options;
    std::string problem;
    if (!parseCliOptions(args, {}, false, options, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    LedgerSite site;
    if (!options.site.empty()) {
        // The site is named as for the other commands, so the settings file is needed to find it.
        SettingsStore store;
        SiteList list;
        if (!openCliSettings(options.dir, StoreMode::InMemory, store, list, problem)) {
            err << "sitequill-cli: " << problem << "\n";
            return ExitUsage;
        }
        const int row = findSite(list, options.site);
        if (row < 0) {
            err << "sitequill-cli: no site \"" << options.site << "\" in the settings file\n";
            return ExitUsage;
        }
        site = {list.at(row).domain, list.at(row).user};
    }
    const auto file = options.dir / toUtf8(PublishLedger::fileName());
    if (!std::filesystem::exists(file)) {
        err << "sitequill-cli: no publish ledger in " << options.dir.string() << " (nothing was published yet)\n";
        return ExitUsage;
    }
    PublishLedger ledger;
    if (!ledger.open(options.dir)) {
        err << "sitequill-cli: cannot read " << file.string() << ": " << ledger.error() << "\n";
        return ExitUsage;
    }
    const std::vector<LedgerAttempt> posted = ledger.postedAttempts(options.site.empty() ? nullptr : &site);
    for (const LedgerAttempt& a : posted)
        out << a.time << '\t' << toUtf8(a.domain + "(" + a.user + ")") << '\t' << oneLine(a.title) << '\t'
            << (a.address.empty() ? std::string("-") : oneLine(a.address)) << '\t' << oneLine(a.fileName) << "\n";
    out << posted.size() << " articles published\n";
    return ExitOk;
}

} // namespace sq
