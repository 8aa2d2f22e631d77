/*
 * Prints the publish ledger of a run directory for the history command. With --site, the site is
 * resolved through the settings file to a domain and user that filter each listing. The ledger
 * file must exist before it is opened. --runs prints one line per run with its posted and
 * withdrawn counts. Otherwise the posted attempts are listed with a total, then the withdrawn ones
 * with their own total.
 */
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
    if (!parseCliOptions(args, {"--runs"}, false, options, problem)) {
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
            err << "sitequill-cli: " << u8text(u8"设置文件中没有站点“") << options.site << u8text(u8"”") << "\n";
            return ExitUsage;
        }
        // Only domain and user are kept, because every ledger filter below compares these two.
        site = {list.at(row).domain, list.at(row).user};
    }
    const auto file = options.dir / toUtf8(PublishLedger::fileName());
    // Checked before opening, so a directory that has never published gets its own message and
    // ExitUsage.
    if (!std::filesystem::exists(file)) {
        err << "sitequill-cli: " << options.dir.string() << u8text(u8" 中没有发布记录（还没有发布过文章）") << "\n";
        return ExitUsage;
    }
    PublishLedger ledger;
    if (!ledger.open(options.dir)) {
        err << "sitequill-cli: " << u8text(u8"读不了 ") << file.string() << u8text(u8"：") << ledger.error() << "\n";
        return ExitUsage;
    }
    if (options.switches.count("--runs")) {
        // The runs, oldest first, with what each posted and what was taken back since (the ids undo takes).
        for (const auto& [runId, started] : ledger.runs()) {
            int posted = 0, withdrawn = 0;
            for (const LedgerAttempt& a : ledger.attemptsOfRun(runId)) {
                // A run with no attempts for the chosen site still prints, with zero counts.
                if (!options.site.empty() && (a.domain != site.domain || a.user != site.user))
                    continue;
                posted += a.state == LedgerState::Posted ? 1 : 0;
                withdrawn += a.state == LedgerState::Withdrawn ? 1 : 0;
            }
            out << runId << '\t' << started << '\t' << u8text(u8"发布 ") << posted << u8text(u8" 篇") << '\t'
                << u8text(u8"已撤回 ") << withdrawn << u8text(u8" 篇") << "\n";
        }
        return ExitOk;
    }
    // nullptr asks for the posted attempts of every site.
    const std::vector<LedgerAttempt> posted = ledger.postedAttempts(options.site.empty() ? nullptr : &site);
    for (const LedgerAttempt& a : posted)
        out << a.time << '\t' << toUtf8(a.domain + "(" + a.user + ")") << '\t' << oneLine(a.title) << '\t'
            << (a.address.empty() ? std::string("-") : oneLine(a.address)) << '\t' << oneLine(a.fileName) << "\n";
    out << u8text(u8"共发布 ") << posted.size() << u8text(u8" 篇文章") << "\n";
    // Articles taken back by an undo: they may be published again.
    int withdrawn = 0;
    // attemptsSince(0) covers every attempt; the closing withdrawn count prints only when at least
    // one passes.
    for (const LedgerAttempt& a : ledger.attemptsSince(0)) {
        if (a.state != LedgerState::Withdrawn || (!options.site.empty() && (a.domain != site.domain || a.user != site.user)))
            continue;
        out << a.time << '\t' << toUtf8(a.domain + "(" + a.user + ")") << '\t' << oneLine(a.title) << '\t'
            << u8text(u8"已撤回") << '\t' << oneLine(a.fileName) << "\n";
        ++withdrawn;
    }
    if (withdrawn > 0)
        out << u8text(u8"已撤回 ") << withdrawn << u8text(u8" 篇文章") << "\n";
    return ExitOk;
}

} // namespace sq
