/*
 * Builds a per-site health table for the site list. readSiteHealth creates one row per list entry.
 * It fills them in order from the publish ledger, the login journal, recent run reports and drip
 * plans, then turns the collected fields into problem texts. Rows are reached through two maps, by
 * domain and user and by label, that point into health.rows. The vector is sized once before those
 * pointers are taken. The table is exported as CSV or JSON, and addLiveCheck can add a live check
 * result to a row.
 */
#include "health/SiteHealth.h"

#include "app/SiteList.h"
#include "cms/AdminLogin.h"
#include "cms/LoginJournal.h"
#include "drip/DripLoop.h"
#include "drip/DripPlanStore.h"
#include "drip/DripRule.h"
#include "engine/AnswerReason.h"
#include "engine/JsonText.h"
#include "engine/RunReport.h"
#include "engine/RunReports.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"
#include "support/TimeFormat.h"

#include <algorithm>
#include <map>

namespace sq {

namespace {

// Reports read for the failure streak.
constexpr std::size_t kReportsRead = 30;

std::string timeText(std::int64_t unixSeconds)
{
    // Login times written with this text land in lastFailure, where they are compared as strings
    // with ledger times.
    return formatTime(TimeDateAndClock, {}, localTimeOf(static_cast<std::time_t>(unixSeconds)));
}

std::string siteKey(const std::string& domain, const std::string& user)
{
    return domain + "\n" + user;
}

void addLedger(SiteHealth& health, std::map<std::string, SiteHealthRow*>& bySite, const std::filesystem::path& runDir,
               std::time_t now)
{
    const std::filesystem::path file = runDir / toUtf8(PublishLedger::fileName());
    std::error_code ec;
    // A missing ledger file adds no note; only one that exists but won't open does.
    if (!std::filesystem::exists(file, ec))
        return;
    PublishLedger ledger;
    if (!ledger.open(runDir)) {
        health.notes += "发布记录读不了（" + fromUtf8(ledger.error()) + "），发布数和失败原因没有列出。";
        return;
    }
    const std::string today = formatTime(TimeDateOnly, {}, localTimeOf(now));
    // The week is today and the six days before it. day is the first 10 characters of the attempt
    // time, compared as text with these two dates.
    const std::string weekStart = formatTime(TimeDateOnly, {}, localTimeOf(now - 6 * 24 * 3600));
    // attemptsSince(0) reads every attempt; those of sites not in the list are skipped.
    for (const LedgerAttempt& a : ledger.attemptsSince(0)) {
        const auto it = bySite.find(siteKey(a.domain, a.user));
        if (it == bySite.end())
            continue;
        SiteHealthRow& row = *it->second;
        if (a.state == LedgerState::Posted) {
            row.publishedTotal += 1;
            const std::string day = a.time.substr(0, 10);
            row.publishedToday += day == today ? 1 : 0;
            row.published7Days += day >= weekStart && day <= today ? 1 : 0;
            // The max of the time texts keeps the latest.
            row.lastPublished = std::max(row.lastPublished, a.time);
        } else if (a.state == LedgerState::Failed && a.time >= row.lastFailure) {
            row.lastFailure = a.time;
            row.lastFailureReason = "发布失败：" + a.reason;
        }
    }
    // An error can be set after the loop, which means the counts above are partial.
    if (!ledger.error().empty())
        health.notes += "发布记录没有读完（" + fromUtf8(ledger.error()) + "）。";
}

void addLogins(std::map<std::string, SiteHealthRow*>& bySite, std::vector<SiteHealthRow>& rows,
               const std::filesystem::path& runDir, std::time_t now)
{
    const std::vector<LoginEntry> entries = readLoginJournal(runDir);
    // The back end counts wrong passwords per address for the whole site, whatever the account: the
    // failures since the site's last successful login, in the window before the last of them.
    std::map<std::string, std::vector<std::int64_t>> failuresByDomain;
    // Per domain, the time of a failed login the back end answered with its lock-out (0: none since
    // the last success).
    std::map<std::string, std::int64_t> lockoutAnswers;
    for (const LoginEntry& e : entries) {
        std::vector<std::int64_t>& failures = failuresByDomain[e.domain];
        // A success empties the domain's failure list, so only failures after the latest success
        // are counted.
        if (e.ok)
            failures.clear();
        else
            failures.push_back(e.time);
        // The back end's own lock-out answer says so outright, whatever the count.
        if (e.ok || loginRefusalOf(e.answer) == LoginRefusal::LockedOut)
            lockoutAnswers[e.domain] = e.ok ? 0 : e.time;
        const auto it = bySite.find(siteKey(e.domain, e.user));
        if (it == bySite.end())
            continue;
        SiteHealthRow& row = *it->second;
        const std::string when = timeText(e.time);
        if (e.ok) {
            row.lastLoginOk = when;
        } else if (when >= row.lastFailure) {
            row.lastFailure = when;
            row.lastFailureReason = "登录失败：" + answerReason(e.answer);
        }
    }
    for (SiteHealthRow& row : rows) {
        // The domain is read back from the label as the text before its last '('.
        const auto it = failuresByDomain.find(row.label.substr(0, row.label.rfind('(')));
        if (it == failuresByDomain.end() || it->second.empty())
            continue;
        const std::int64_t last = it->second.back();
        int inWindow = 0;
        for (const std::int64_t t : it->second)
            inWindow += t > last - kLockoutSeconds ? 1 : 0;
        row.recentLoginFailures = inWindow;
        const auto answered = lockoutAnswers.find(it->first);
        // A lock-out answer counts only when it came on the most recent failure.
        const bool saidLocked = answered != lockoutAnswers.end() && answered->second == last;
        // The suspicion lapses once now reaches last + kLockoutSeconds, and lockedUntil shows that
        // moment.
        if ((inWindow >= kLockoutFailures || saidLocked) && now < last + kLockoutSeconds) {
            row.lockoutSuspected = true;
            row.lockedUntil = timeText(last + kLockoutSeconds);
        }
    }
}

// Each drip site's plan for the drip day that holds now (read only: a day without a plan stays
// without one), and what the ledger says it got in that day.
void addDrip(SiteHealth& health, const SiteList& list, const std::filesystem::path& runDir, std::time_t now)
{
    const SystemDripClock clock;
    std::error_code ec;
    const bool plans = std::filesystem::exists(runDir / toUtf8(DripPlanStore::fileName()), ec);
    const bool ledgerKept = std::filesystem::exists(runDir / toUtf8(PublishLedger::fileName()), ec);
    DripPlanStore store;
    PublishLedger ledger;
    // The store and ledger are opened on the first drip site only, so nothing is opened when no
    // site drips. Missing files leave them closed without a note.
    bool opened = false;
    for (SiteHealthRow& row : health.rows) {
        const SiteProfile& site = list.at(row.row);
        DripRule rule;
        std::string problem;
        if (!site.dripEnabled || !dripRuleOf(site, rule, problem))
            continue;
        row.drip = true;
        if (!opened) {
            opened = true;
            if (plans && !store.open(runDir))
                health.notes += "滴灌计划读不了（" + store.error() + "）。";
            if (ledgerKept && !ledger.open(runDir))
                health.notes += "滴灌的已发布数读不了（" + fromUtf8(ledger.error()) + "）。";
        }
        // The drip day that holds now, and its period, over which the ledger's posts are counted.
        const int day = dripDayOf(rule, clock, now);
        const DripDayBounds bounds = dripDayBounds(rule, clock, day);
        if (ledger.isOpen())
            row.dripDone = std::max(0, ledger.postedCount({site.domain, site.user}, bounds.periodStart, bounds.periodEnd));
        DripDayPlan plan;
        // Without a stored plan, dripPlanned keeps its value; dripText shows a negative one as
        // undecided.
        if (!store.isOpen() || store.load(row.label, day, plan) != DripPlanStore::Found::Yes)
            continue;
        row.dripPlanned = plan.count;
        // A next index at or past the plan's times means today's times are used up.
        row.dripNext = plan.next < static_cast<int>(plan.times.size())
                           ? dripTimeText(clock, plan.times[static_cast<std::size_t>(plan.next)], day)
                           : std::string("明天");
    }
}

void addReports(SiteHealth& health, std::map<std::string, SiteHealthRow*>& byLabel, const std::filesystem::path& runDir)
{
    const std::vector<ReportedRun> runs = readRecentReports(runDir, kReportsRead);
    if (runs.empty())
        return;
    // The first report is taken as the newest.
    health.lastReport = runs.front().path.string();
    for (const ReportedRun& run : runs) {
        for (const ReportedSite& s : run.sites) {
            const auto it = byLabel.find(s.site);
            // inLastRun also marks a row as filled, so only the first run naming a site sets these
            // fields.
            if (it == byLabel.end() || it->second->inLastRun)
                continue;
            SiteHealthRow& row = *it->second; // the newest run the site took part in
            row.inLastRun = true;
            row.lastRunPublished = s.published;
            row.lastRunFailed = s.failed;
            row.lastRunUnclear = s.unclear;
            row.lastRunError = s.lastError;
        }
    }
    for (const auto& [site, streak] : failureStreaks(runs)) {
        const auto it = byLabel.find(site);
        if (it != byLabel.end())
            it->second->failureStreak = streak;
    }
}

void listProblems(SiteHealthRow& row)
{
    // The clock time is five characters from offset 11 of lockedUntil.
    if (row.lockoutSuspected)
        row.problems.push_back("疑似被后台锁定（15 分钟内登录失败 " + std::to_string(row.recentLoginFailures) +
                               " 次），" + row.lockedUntil.substr(11, 5) + " 后再登录");
    // A single failed run is not listed; it takes two in a row.
    if (row.failureStreak >= 2)
        row.problems.push_back("连续 " + std::to_string(row.failureStreak) + " 次运行失败");
    // A last run with no article results but an error is a site-level error.
    if (row.inLastRun && row.lastRunPublished == 0 && row.lastRunFailed == 0 && row.lastRunUnclear == 0 &&
        !row.lastRunError.empty())
        row.problems.push_back("上次运行：" + row.lastRunError);
    if (row.inLastRun && row.lastRunFailed > 0)
        row.problems.push_back("上次运行失败 " + std::to_string(row.lastRunFailed) + " 篇");
    if (row.inLastRun && row.lastRunUnclear > 0)
        row.problems.push_back("上次运行结果不明 " + std::to_string(row.lastRunUnclear) + " 篇");
    // A login failure newer than the last success is listed only when no lock-out covers it;
    // failures from the ledger are not listed here.
    if (!row.lockoutSuspected && !row.lastFailure.empty() && row.lastFailure > row.lastLoginOk &&
        row.lastFailureReason.rfind("登录失败", 0) == 0)
        row.problems.push_back("最近一次" + row.lastFailureReason);
}

std::string joinedProblems(const SiteHealthRow& row)
{
    std::string text;
    for (const std::string& p : row.problems)
        text += (text.empty() ? "" : "；") + p;
    return text;
}

} // namespace

bool SiteHealth::tickedProblem() const
{
    // Only ticked sites, those enabled in the list, make the whole report a problem.
    return std::any_of(rows.begin(), rows.end(), [](const SiteHealthRow& r) { return r.ticked && r.hasProblem(); });
}

SiteHealth readSiteHealth(const SiteList& list, const std::filesystem::path& runDir, std::time_t now)
{
    SiteHealth health;
    // Sized once and never resized, so the pointers stored in the maps below stay valid.
    health.rows.resize(static_cast<std::size_t>(list.count()));
    std::map<std::string, SiteHealthRow*> bySite, byLabel;
    for (int i = 0; i < list.count(); ++i) {
        const SiteProfile& site = list.at(i);
        SiteHealthRow& row = health.rows[static_cast<std::size_t>(i)];
        row.row = i;
        row.label = site.rowText();
        row.ticked = site.enabled;
        // emplace keeps the first row for a repeated key or label; later duplicates get no data
        // from the sources.
        bySite.emplace(siteKey(site.domain, site.user), &row);
        byLabel.emplace(row.label, &row);
    }
    // The order matters: login failures are weighed against ledger failures, and listProblems
    // needs every source filled.
    addLedger(health, bySite, runDir, now);
    addLogins(bySite, health.rows, runDir, now);
    addReports(health, byLabel, runDir);
    addDrip(health, list, runDir, now);
    for (SiteHealthRow& row : health.rows)
        listProblems(row);
    return health;
}

std::string SiteHealthRow::dripText() const
{
    if (!drip)
        return std::string();
    // A negative planned count means no plan was found for the day.
    if (dripPlanned < 0)
        return "今天 " + std::to_string(dripDone) + " 篇，计划未定";
    return "今天 " + std::to_string(dripDone) + "/" + std::to_string(dripPlanned) + "，下一篇 " + dripNext;
}

void addLiveCheck(SiteHealthRow& row, bool ok, const std::string& problem)
{
    row.liveCheck = ok ? std::string("正常") : problem;
    // A failed check goes to the front of the problems list.
    if (!ok)
        row.problems.insert(row.problems.begin(), "检查：" + problem);
}

std::string siteHealthCsv(const SiteHealth& health)
{
    std::string out = "\xEF\xBB\xBF";
    const auto line = [&out](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            out += (i ? "," : "") + reportCsvField(fields[i]);
        out += "\r\n";
    };
    line({"站点", "勾选", "最近登录成功", "最近失败", "失败原因", "最近发布", "今日发布", "7日发布", "总发布",
          "上次失败", "上次不明", "连续失败", "疑似锁定", "滴灌", "检查", "问题"});
    for (const SiteHealthRow& r : health.rows)
        line({r.label, r.ticked ? "是" : "否", r.lastLoginOk, r.lastFailure, r.lastFailureReason, r.lastPublished,
              std::to_string(r.publishedToday), std::to_string(r.published7Days), std::to_string(r.publishedTotal),
              std::to_string(r.lastRunFailed), std::to_string(r.lastRunUnclear), std::to_string(r.failureStreak),
              r.lockoutSuspected ? "至 " + r.lockedUntil : std::string(), r.dripText(), r.liveCheck,
              joinedProblems(r)});
    return out;
}

std::string siteHealthJson(const SiteHealth& health)
{
    // Internal texts are converted to UTF-8 before JSON quoting; lastReport is quoted without
    // conversion.
    const auto str = [](const std::string& text) { return jsonString(toUtf8(text)); };
    std::string out = "{\"problem\":" + std::string(health.tickedProblem() ? "true" : "false") +
                      ",\"lastReport\":" + jsonString(health.lastReport) + ",\"notes\":" + str(health.notes) +
                      ",\"sites\":[";
    for (std::size_t i = 0; i < health.rows.size(); ++i) {
        const SiteHealthRow& r = health.rows[i];
        // The drip object appears only for drip rows.
        out += std::string(i ? "," : "") + "{\"site\":" + str(r.label) + ",\"ticked\":" + (r.ticked ? "true" : "false") +
               ",\"lastLoginOk\":" + str(r.lastLoginOk) + ",\"lastFailure\":" + str(r.lastFailure) +
               ",\"lastFailureReason\":" + str(r.lastFailureReason) + ",\"lastPublished\":" + str(r.lastPublished) +
               ",\"publishedToday\":" + std::to_string(r.publishedToday) +
               ",\"published7Days\":" + std::to_string(r.published7Days) +
               ",\"publishedTotal\":" + std::to_string(r.publishedTotal) +
               ",\"lastRunFailed\":" + std::to_string(r.lastRunFailed) +
               ",\"lastRunUnclear\":" + std::to_string(r.lastRunUnclear) +
               ",\"failureStreak\":" + std::to_string(r.failureStreak) +
               ",\"lockoutSuspected\":" + (r.lockoutSuspected ? "true" : "false") +
               ",\"lockedUntil\":" + str(r.lockedUntil) +
               (r.drip ? ",\"drip\":{\"planned\":" + std::to_string(r.dripPlanned) +
                             ",\"done\":" + std::to_string(r.dripDone) + ",\"next\":" + str(r.dripNext) + "}"
                       : std::string()) +
               ",\"check\":" + str(r.liveCheck) + ",\"problems\":[";
        for (std::size_t p = 0; p < r.problems.size(); ++p)
            out += (p ? "," : "") + str(r.problems[p]);
        out += "]}";
    }
    return out + "]}\n";
}

} // namespace sq
