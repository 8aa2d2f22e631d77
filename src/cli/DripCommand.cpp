/*
 * Runs the two drip commands over a run directory's settings. drip opens the settings kept open,
 * collects the sites with drip on and opens the plan store. It then hands a DripLoop a clock, the
 * plans, the ledger's published counts and a DripRunPublisher built from copies of every site
 * profile, and blocks in loop.run() until a signal's stop action calls loop.stop(). plan opens the
 * settings in memory, takes or draws each site's plan for one day and saves the newly drawn ones.
 * It then prints one line per site with the ledger's published count for that plan's period.
 */
#include "cli/DripCommand.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "cli/SignalStop.h"
#include "drip/DripLoop.h"
#include "drip/DripPlanStore.h"
#include "engine/DripRunPublisher.h"
#include "engine/RunLog.h"
#include "ledger/PublishLedger.h"
#include "services/PipelineTextServices.h"
#include "support/TextModel.h"
#include "support/TimeFormat.h"

#include <csignal>
#include <mutex>
#include <random>

namespace sq {

namespace {

// Prints the run's log lines and the drip loop's own, in UTF-8, one at a time.
class DripPrinter : public NullRunSink {
public:
    explicit DripPrinter(std::ostream& out) : m_out(out) {}
    void logLine(const std::string& time, const std::string& label, const std::string& message) override
    {
        // Lines come from the run's sink, from the drip loop's callback and, through the stop
        // action, from the signal-taking thread, so the lock keeps each line whole; an empty
        // message prints a rule of 35 dashes.
        std::lock_guard<std::mutex> g(m_mutex);
        if (message.empty())
            m_out << std::string(35, '-') << "\n";
        else
            m_out << time << '\t' << terminalText(label) << '\t' << terminalText(message) << "\n";
        // Flushed after every line, so output sent to a file or a pipe shows each line as it is
        // written.
        m_out.flush();
    }
    void dripLine(const std::string& label, const std::string& message)
    {
        // Drip loop lines carry only the clock time, as the run's log lines do.
        logLine(formatTime(TimeClockOnly), label, message);
    }

private:
    std::ostream& m_out;
    std::mutex m_mutex;
};

std::string labelOf(const SiteList& list, int row)
{
    // A row the list does not hold gets the fixed drip label instead of a site's row text.
    return list.valid(row) ? list.at(row).rowText() : std::string("滴灌");
}

} // namespace

int runDripCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliOptions parsed;
    std::string problem;
    // No switches and no file arguments are allowed, only the common --dir and --site options.
    if (!parseCliOptions(args, {}, false, parsed, problem)) {
        err << "sitequill-cli: " << problem << "\n" << u8text(u8"用法：sitequill-cli drip --dir DIR") << "\n";
        return ExitUsage;
    }
    // Kept open like run: the file is locked, and a run's writes of used-up titles reach it.
    SettingsStore store;
    SiteList list;
    if (!openCliSettings(parsed.dir, StoreMode::KeptOpen, store, list, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    // An empty result is a usage error for drip, while plan reports it and exits with ExitOk.
    const std::vector<DripSite> sites = dripSitesOf(list);
    if (sites.empty()) {
        err << "sitequill-cli: " << u8text(u8"没有打开“滴灌发布”的站点（在站点配置里打勾并设好每日篇数和时段）") << "\n";
        return ExitUsage;
    }
    DripPlanStore plans;
    if (!plans.open(parsed.dir)) {
        err << "sitequill-cli: " << u8text(u8"滴灌计划打不开：") << plans.error() << "\n";
        return ExitFailed;
    }
    applyConnectionSettings(store);

    TextServiceClients clients;
    PipelineTextServices services(clients);
    services.setSettings(loadTextServiceSettings(store));
    DripPrinter printer(out);
    // Copies of all rows, not only the drip ones, are pushed in order, so a row number means the
    // same site for the publisher and for labelOf.
    std::vector<SiteProfile> copies;
    for (int row = 0; row < list.count(); ++row)
        copies.push_back(list.at(row));
    DripRunPublisher publisher(std::move(copies), &store, parsed.dir, loadRunOptions(store), printer);
    publisher.setTextServices(&services);
    LedgerPublishedCount published(parsed.dir);
    SystemDripClock clock;
    DripLoop loop(clock, plans, published, publisher,
                  [&](const std::string& message, int row) { printer.dripLine(labelOf(list, row), message); });
    loop.setSites(sites);

    // SIGINT, SIGTERM and SIGHUP end the loop: a publication under way stops as a run does (its
    // article finishes, the summary and report are written), the plan stays for the next start.
    SignalStop* signals = SignalStop::active();
    // The action runs on the signal-taking thread and captures printer and loop by reference. It
    // is cleared after the loop, while both still live, and setStopAction waits for a running
    // action.
    if (signals)
        signals->setStopAction([&](int sig) {
            printer.dripLine("滴灌", std::string("收到 ") + signalName(sig) +
                                         "，滴灌发布停止（当前文章发完即停止，5 秒内再收到一次立即退出）");
            loop.stop();
        });
    printer.dripLine("滴灌", "滴灌发布开始：" + std::to_string(sites.size()) + " 个站点，按每个站点的计划发布，直到收到停止信号");
    loop.run();
    if (signals)
        signals->setStopAction({});
    printer.dripLine("滴灌", "滴灌发布已停止，今天的计划保存在 " + DripPlanStore::fileName());
    // Checked after the loop, since the publisher writes settings while the loop runs.
    const int settingsError = store.lastError();
    if (settingsError != 0)
        err << "sitequill-cli: " << u8text(u8"设置文件 ") << store.path().string() << u8text(u8" 写不进去") << "\n";
    // A taken signal outranks a failed settings write in the exit code.
    if (signals && signals->received() != 0)
        return ExitSignal;
    return settingsError != 0 ? ExitFailed : ExitOk;
}

int runPlanCommand(const std::vector<std::string>& argsIn, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> args = argsIn;
    std::optional<std::string> given;
    std::string problem;
    CliOptions parsed;
    // --date is taken out of the copy first, since parseCliOptions here accepts nothing besides
    // its own options.
    if (!takeValueOption(args, "--date", given, problem) || !parseCliOptions(args, {}, false, parsed, problem)) {
        err << "sitequill-cli: " << problem << "\n"
            << u8text(u8"用法：sitequill-cli plan --dir DIR [--date YYYY-MM-DD]") << "\n";
        return ExitUsage;
    }
    const std::string date = given.value_or(std::string());
    // day stays 0 without --date; each site then gets its own drip day from its rule.
    int day = 0;
    if (!date.empty() && !parseDayText(date, day)) {
        err << "sitequill-cli: " << u8text(u8"--date 要写成 YYYY-MM-DD：") << date << "\n";
        return ExitUsage;
    }
    SettingsStore store;
    SiteList list;
    if (!openCliSettings(parsed.dir, StoreMode::InMemory, store, list, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    const std::vector<DripSite> sites = dripSitesOf(list);
    if (sites.empty()) {
        out << u8text(u8"没有打开“滴灌发布”的站点") << "\n";
        return ExitOk;
    }
    DripPlanStore plans;
    if (!plans.open(parsed.dir)) {
        err << "sitequill-cli: " << u8text(u8"滴灌计划打不开：") << plans.error() << "\n";
        return ExitFailed;
    }
    SystemDripClock clock;
    // One instant for every site, so all plans are worked out against the same time.
    const std::int64_t now = clock.now();
    std::random_device device;
    // The first draw is shifted up 32 bits and the second xored in, so both feed the 64-bit seed.
    std::mt19937_64 rng((static_cast<std::uint64_t>(device()) << 32) ^ device());
    std::vector<DripDayPlan> shown;
    shown.reserve(sites.size()); // `drawn` points into it
    std::vector<DripCountQuery> queries;
    std::vector<const DripDayPlan*> drawn;
    bool failed = false;
    for (const DripSite& site : sites) {
        // A slot is added even for a site with a problem, so shown[i] stays paired with sites[i]
        // in the printing loop.
        DripDayPlan& plan = shown.emplace_back();
        if (!site.problem.empty()) {
            out << terminalText(site.label()) << '\t' << terminalText("不滴灌发布：" + site.problem) << "\n";
            failed = true;
            continue;
        }
        const int siteDay = date.empty() ? dripDayOf(site.rule, clock, now) : day;
        DripPlanSource source = DripPlanSource::Stored;
        plan = dripPlanFor(plans, clock, site, siteDay, now, rng, source);
        // Only plans not read from the store are saved; stored ones are already kept.
        if (source != DripPlanSource::Stored)
            drawn.push_back(&plan);
        const DripDayBounds b = dripDayBounds(site.rule, clock, siteDay);
        // One query per site without a problem, in site order.
        queries.push_back({site.domain, site.user, b.periodStart, b.periodEnd});
    }
    // Kept, so that drip publishes at the times printed here.
    if (!plans.save(drawn)) {
        // The plans are still printed after a failed save, but the exit code becomes ExitFailed.
        err << "sitequill-cli: " << u8text(u8"滴灌计划写不进去：") << plans.error() << "\n";
        failed = true;
    }
    LedgerPublishedCount published(parsed.dir);
    std::vector<int> counts;
    // Without a ledger file every count is 0 and counted is true. With one, a failed count leaves
    // counted false, and each count prints as "?".
    const bool counted = std::filesystem::exists(parsed.dir / toUtf8(PublishLedger::fileName()))
                             ? published.count(queries, counts)
                             : (counts.assign(queries.size(), 0), true);
    // q moves only past sites without a problem: for sites A (with a problem), B and C, counts[0]
    // is B's and counts[1] is C's.
    std::size_t q = 0;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (!sites[i].problem.empty())
            continue;
        const DripDayPlan& plan = shown[i];
        std::string times;
        for (int k = 0; k < plan.count; ++k) {
            // Taken slots in brackets.
            const std::string t = dripTimeText(clock, plan.times[static_cast<std::size_t>(k)], plan.day);
            // With count 3 and next 1, the first time prints in brackets and the other two print
            // plain, separated by spaces.
            times += (k ? " " : "") + (k < plan.next ? "[" + t + "]" : t);
        }
        out << terminalText(sites[i].label()) << '\t' << dayText(plan.day) << '\t'
            << terminalText("计划 " + std::to_string(plan.count) + " 篇") << '\t'
            << terminalText("已发 " + (counted ? std::to_string(counts[q]) : std::string("?")) + " 篇") << '\t'
            << terminalText(times) << "\n";
        ++q;
    }
    if (!counted)
        out << terminalText("（发布记录现在读不了：" + published.error() + "，已发篇数不明）") << "\n";
    // A site with a problem or a failed save gives ExitFailed, but only after every line is
    // printed.
    return failed ? ExitFailed : ExitOk;
}

} // namespace sq
