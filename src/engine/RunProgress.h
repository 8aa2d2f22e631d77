#pragma once
// How far a group update is, how fast it goes and how long it still takes. One model per run, fed by
// the site workers at their state changes and read by the front ends (the progress bar and the site
// list's columns, the command line's status line) and by the end summary, so all of them state the
// same figures. Nothing here sends a request.
//
// The plan of a site is what it can be known to publish: min(update limit, files read), lowered by
// the files that went without being published (failed, unclear, skipped), and set to what it did
// publish once it finishes. The run's plan is the sum over the sites that started.
//
// The rate counts publications over a sliding window of the last minutes (the last two are kept
// however old, so a slow run still has one); while the next publication is overdue the rate falls
// as if it came now. The remaining time counts down steadily between publications at a steady rate.
//
// Threads: every call may come from any thread and takes one short lock. Site indexes are 1-based
// positions in the site list, as in SiteWorker.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sq {

enum class SiteStage : int {
    Idle,         // not ticked: takes no part
    Queued,       // ticked, not started yet (independent mode starts N at a time)
    Preparing,    // started, before its login
    LoggingIn,    // "登录中"
    Publishing,   // "发布中": an article is prepared or sent
    IntervalWait, // "等待间隔": the interval between articles or cycles
    ServerWait,   // "等待服务器": its server is busy with other sites
    Done,         // "已完成"
    Stopped,      // "已停止": a stop was asked
    GivenUp,      // "已放弃": the site could not go on (reason)
};

struct SiteProgress {
    SiteStage stage = SiteStage::Idle;
    int planned = 0;
    int published = 0;
    int failed = 0;
    int unclear = 0;
    int skipped = 0;
    std::string reason; // why it was given up (internal text), empty otherwise

    bool finished() const
    {
        return stage == SiteStage::Done || stage == SiteStage::Stopped || stage == SiteStage::GivenUp;
    }
};

struct ProgressTotals {
    int planned = 0;
    int published = 0;
    int failed = 0;
    int unclear = 0;
    int skipped = 0;
    int sites = 0;         // ticked sites
    int sitesRunning = 0;  // started and not finished
    int sitesFinished = 0; // given up ones included
    int sitesGivenUp = 0;
    int sitesWaitingServer = 0; // running sites paused until their server answers again
    double perMinute = -1;         // publications per minute over the last minutes; < 0: not known yet
    std::int64_t remainingMs = -1; // estimated time to the end; < 0: not known
    std::int64_t elapsedMs = 0;    // since the run began (frozen at its end)
    bool ended = false;
    bool preview = false;          // a dry run: "published" counts the preview pages written

    int remaining() const { return planned > published ? planned - published : 0; }
    // Every running site waits for its server: the estimate says nothing until one answers.
    bool allWaitingServer() const { return sitesRunning > 0 && sitesWaitingServer == sitesRunning; }
};

struct ProgressSnapshot {
    std::uint64_t run = 0;   // which run; a front end starts afresh when it changes
    std::uint64_t stamp = 0; // hand back to snapshot() to get only the sites changed since
    ProgressTotals totals;
    std::vector<std::pair<int, SiteProgress>> sites; // (site index, its state), changed ones only
};

class RunProgress {
public:
    using Clock = std::function<std::int64_t()>; // milliseconds of a steady clock

    // Consecutive failures after which a site that ends counts as given up.
    static constexpr int kGiveUpStreak = 10;
    // Length of the rate's sliding window.
    static constexpr std::int64_t kRateWindowMs = 5 * 60 * 1000;

    RunProgress();
    // Replaces the clock (tests); call between runs.
    void setClock(Clock clock);

    // A new run over the site list: ticked[i - 1] says whether site i takes part (it is Queued then).
    // In a dry run (preview), published() counts the preview pages and the texts say so.
    void begin(const std::vector<bool>& ticked, bool preview = false);
    // The run is over: sites that never started count as stopped, the elapsed time stops.
    void end();

    // --- fed by the run
    void started(int i);
    void loggingIn(int i);
    // After the site read its articles; limit <= 0 means all of them.
    void planned(int i, int limit, int filesRead);
    void publishing(int i);
    void waitingInterval(int i);
    // Every site that is publishing now waits for the next cycle (synchronous mode).
    void allWaitingInterval();
    void waitingServer(int i);
    void published(int i);
    void failed(int i, const std::string& reason);
    void unclear(int i);
    void skipped(int i);
    // The site cannot go on; finished() keeps this reason.
    void giveUp(int i, const std::string& reason);
    // The site's job ended: failure (settings incomplete, login failed) gives it up with that reason;
    // otherwise a stop, a streak of kGiveUpStreak failures, or done.
    void finished(int i, const std::string& failure, bool stopped);

    // --- read by front ends and the summary
    ProgressTotals totals() const;
    SiteProgress site(int i) const;
    // Totals and the sites changed since `stamp` of an earlier snapshot of the same run (all sites when
    // run differs from the current run or stamp is 0).
    ProgressSnapshot snapshot(std::uint64_t run = 0, std::uint64_t stamp = 0) const;

private:
    struct Site {
        SiteProgress state;
        int limit = 0;
        int filesRead = 0;
        bool planKnown = false;
        bool takesPart = false;
        int failureStreak = 0;
        std::uint64_t stamp = 0;
    };

    Site* at(int i); // nullptr for an index out of range
    void touch(Site& s);
    void setStage(int i, SiteStage stage);
    void replan(Site& s);
    void count(int i, int SiteProgress::*field, int ProgressTotals::*total);
    ProgressTotals totalsLocked(std::int64_t now) const;
    void estimate(ProgressTotals& t, std::int64_t now) const;

    mutable std::mutex m_mutex;
    Clock m_clock;
    std::vector<Site> m_sites;
    ProgressTotals m_totals; // the counters; rate, remaining time and elapsed time are computed on reading
    std::uint64_t m_run = 0;
    std::uint64_t m_stamp = 0;
    std::int64_t m_beginMs = 0;
    std::int64_t m_endMs = -1;
    std::int64_t m_anchorMs = -1; // the first publishing of the run: the rate's starting point
    std::deque<std::int64_t> m_events; // times of the publications in the window
};

// "登录中", "发布中", ...; empty for Idle.
std::string stageText(SiteStage stage);
// "已发布", or "已预览" in a dry run.
std::string progressVerb(const ProgressTotals& t);
// "已发布 x / 计划 N（失败 f，不明 u，跳过 s）"
std::string progressCountsText(const ProgressTotals& t);
// "4.5 篇/分钟", or "-" while not known.
std::string progressRateText(const ProgressTotals& t);
// "已发布 x 篇，失败 f 篇，结果不明 u 篇，跳过 s 篇": the figures of the end summary.
std::string summaryCountsText(const ProgressTotals& t);
// The duration of remainingMs as "1 时 5 分", "12 分", "40 秒".
std::string remainingText(std::int64_t remainingMs);

} // namespace sq
