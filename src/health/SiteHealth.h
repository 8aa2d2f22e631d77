#pragma once
// The health of every site at a glance, read from what the run directory already holds — the
// publish ledger (publications, failures, unclear answers), the run reports (each run's counts per
// site) and the login journal (logins and their answers) — without a single request to a site.
// One row per site of the list; a row lists its problems in words, and a ticked site with a
// problem is what the status command and the "站点状态" window point at.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace sq {

struct SiteList;
struct SiteRunReport;

// The back end locks an address out after this many wrong passwords, for this long.
constexpr int kLockoutFailures = 8;
constexpr std::int64_t kLockoutSeconds = 15 * 60;

struct SiteHealthRow {
    int row = -1;        // 0-based position in the site list
    std::string label;   // domain(user)
    bool ticked = false;
    std::string lastLoginOk;       // "Y-M-D h:m:s", empty when none is known
    std::string lastFailure;       // the last failed login or publication
    std::string lastFailureReason;
    std::string lastPublished;
    int publishedToday = 0;
    int published7Days = 0; // the last seven days, today included
    int publishedTotal = 0; // withdrawn articles are not counted
    bool inLastRun = false; // a run report lists the site; the counts below are of the newest such run
    int lastRunPublished = 0;
    int lastRunFailed = 0;
    int lastRunUnclear = 0;
    std::string lastRunError;
    int failureStreak = 0;   // the newest runs in a row in which the site failed
    bool lockoutSuspected = false;
    int recentLoginFailures = 0; // failed logins to the site's back end in the lock-out window
    std::string lockedUntil;     // "Y-M-D h:m:s" while a lock-out is suspected
    // Drip publishing (only when the site has it on): today's planned and published articles of its
    // drip day, and the next planned time; dripPlanned is -1 while the day has no plan yet.
    bool drip = false;
    int dripPlanned = -1;
    int dripDone = 0;
    std::string dripNext;  // "14:20", "明天" when the day's slots are all taken, "" without a plan
    std::string liveCheck;       // after a live check: "正常" or its problem; empty when not checked
    std::vector<std::string> problems; // in words, most urgent first

    bool hasProblem() const { return !problems.empty(); }
    // "今天 2/5，下一篇 14:20" for a drip site, "" for any other.
    std::string dripText() const;
};

struct SiteHealth {
    std::vector<SiteHealthRow> rows; // in list order
    std::string lastReport;          // the newest run report (UTF-8 path), empty when none
    // Why a source could not be read (e.g. the ledger held by a run in progress); empty when all were.
    std::string notes;
    // Whether any ticked site has a problem.
    bool tickedProblem() const;
};

// Reads the health of the list's sites from runDir; now is the reference for "today", the last
// seven days and a lock-out still running (eight failed logins within its window, or a login the back
// end answered with its lock-out).
SiteHealth readSiteHealth(const SiteList& list, const std::filesystem::path& runDir,
                          std::time_t now = std::time(nullptr));

// Adds a live check's verdict to a row (and its problem when it failed).
void addLiveCheck(SiteHealthRow& row, bool ok, const std::string& problem);

// The rows as CSV (UTF-8 with a byte-order mark, CR LF lines), as the window exports them.
std::string siteHealthCsv(const SiteHealth& health);

// The rows as JSON (UTF-8): {"sites":[{...}], "problem": bool, "lastReport": "...", "notes": "..."}.
std::string siteHealthJson(const SiteHealth& health);

} // namespace sq
