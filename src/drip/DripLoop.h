#pragma once
// The drip loop: for every drip site it keeps the plan of the site's current drip day (drawn once,
// persisted in DripPlanStore), and at each planned time publishes one article to the site through
// the publisher it is given, which runs a group update over the due sites with an update limit of 1.
// The publish ledger is the truth for what went out: everything the site got during its drip day,
// from any run (a manual group update, the scheduler), counts against the day's quota.
//
// Slots are taken in order. A pass that finds several slots of a site past (the machine was off,
// the clock jumped forward) takes them all but publishes one article, then the site is back on plan;
// when the next slot is less than half a gap away that one is left to it. Taken slots are recorded
// before the article goes out, so a restart never repeats them; a clock set back does not give them
// again either. A new drip day gets a new plan (count and times drawn afresh).
//
// Between passes the loop sleeps until the next slot or the end of a site's drip day (at most an
// hour, so a daylight-saving change or a missed clock change is noticed); stop() and setSites()
// wake it. Threads: run() on one thread (the loop's own); setSites, stop, wake and status from any.

#include "drip/DripClock.h"
#include "drip/DripPlan.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace sq {

class DripPlanStore;

struct DripSite {
    int row = 0; // position in the site list
    std::string domain, user;
    DripRule rule;
    std::string problem; // why the rule cannot be used ("" when it can); such a site is not dripped
    std::string label() const { return domain + "(" + user + ")"; }
};

// What counts against the quota: articles posted to a site in [from, to).
struct DripCountQuery {
    std::string domain, user;
    std::int64_t from = 0, to = 0;
};

class DripPublishedCount {
public:
    virtual ~DripPublishedCount() = default;
    // counts[i] answers queries[i]; false when they could not be read (error() says why).
    virtual bool count(const std::vector<DripCountQuery>& queries, std::vector<int>& counts) = 0;
    virtual std::string error() const = 0;
};

// The counts of the publish ledger of a run directory, opened for each call (between publications
// nobody holds it, so a group update started meanwhile can take it).
class LedgerPublishedCount : public DripPublishedCount {
public:
    explicit LedgerPublishedCount(std::filesystem::path runDir) : m_runDir(std::move(runDir)) {}
    bool count(const std::vector<DripCountQuery>& queries, std::vector<int>& counts) override;
    std::string error() const override { return m_error; }

private:
    std::filesystem::path m_runDir;
    std::string m_error;
};

class DripPublisher {
public:
    virtual ~DripPublisher() = default;
    // Publishes (at most) one article to each site of rows, as a group update over them does, and
    // returns when that is over.
    virtual void publish(const std::vector<int>& rows) = 0;
    // Stops a publication under way and refuses later ones; any thread.
    virtual void requestStop() {}
};

struct DripSiteStatus {
    int row = 0;
    std::string label;
    std::string problem;     // the rule cannot be used
    int day = 0;             // drip day of the plan (0 before the first pass)
    int planned = 0;         // articles planned that day
    int done = -1;           // published that day as the ledger says (-1 not known yet)
    std::int64_t next = 0;   // the next planned time (0 none left)
    std::vector<std::int64_t> times;
};

class DripLoop {
public:
    // A log line (internal text) about a site (row) or the loop itself (row -1).
    using LogFunction = std::function<void(const std::string& message, int row)>;

    // Everything given must outlive the loop. The store must be open.
    DripLoop(DripClock& clock, DripPlanStore& store, DripPublishedCount& published, DripPublisher& publisher,
             LogFunction log);
    DripLoop(const DripLoop&) = delete;
    DripLoop& operator=(const DripLoop&) = delete;

    // The drip sites (those with the rule on). Plans of sites kept (same label) are kept.
    void setSites(std::vector<DripSite> sites);
    // Seeds the draws (tests); otherwise seeded from the system's entropy.
    void seed(std::uint64_t value);
    // Called after a pass changed plans or counts (on the loop's thread).
    void setStatusChanged(std::function<void()> changed);

    // Passes until stop() or, when until > 0, until the clock reaches until.
    void run(std::int64_t until = 0);
    void stop();
    bool stopped() const { return m_stop.load(); }
    // One pass at the clock's time: plans days, publishes what is due. Returns when the next pass is due.
    std::int64_t step();

    std::vector<DripSiteStatus> status() const;

    // The longest sleep between two passes.
    static constexpr std::int64_t kMaxSleepSeconds = 3600;
    // How long a pass waits before it asks again when the ledger could not be read.
    static constexpr std::int64_t kLedgerRetrySeconds = 60;

private:
    struct SiteState {
        DripSite site;
        bool havePlan = false;
        DripDayPlan plan;
        DripDayBounds bounds;
        int done = -1;
        bool problemLogged = false;
    };
    // With m_mutex held: the plan of the site's current day, loaded or drawn; true when it is new
    // to the store and must be written.
    bool ensurePlan(SiteState& s, int day, std::int64_t now);
    void log(const std::string& message, int row) const;

    DripClock& m_clock;
    DripPlanStore& m_store;
    DripPublishedCount& m_published;
    DripPublisher& m_publisher;
    LogFunction m_log;
    std::function<void()> m_changed;

    mutable std::mutex m_mutex; // everything below
    std::vector<SiteState> m_states;
    std::vector<DripSite> m_pendingSites;
    bool m_sitesPending = false;
    bool m_woken = false;
    std::condition_variable m_cv;
    std::mt19937_64 m_rng;
    std::atomic<bool> m_stop{false};
};

// The drip sites of profiles: every profile with drip on, its rule read (problems included).
struct SiteList;
std::vector<DripSite> dripSitesOf(const SiteList& list);

// Where a plan came from.
enum class DripPlanSource { Stored, Drawn, Redrawn, DrawnAfterError };
// The plan of a site's drip day: the stored one when it was drawn under the site's rule, else a new
// draw (not saved yet). A draw that replaces one of another rule starts after now: nothing of the
// earlier part of the day is made up.
DripDayPlan dripPlanFor(DripPlanStore& store, const DripClock& clock, const DripSite& site, int day,
                        std::int64_t now, std::mt19937_64& rng, DripPlanSource& source);

// "HH:MM" of a moment on the clock's local calendar, with the date when it is not on `day`.
std::string dripTimeText(const DripClock& clock, std::int64_t unixSeconds, int day);

} // namespace sq
