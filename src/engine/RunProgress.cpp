/*
 * Tracks one run's per-site stages and counters under one mutex, and works out the totals, rate
 * and remaining time each time they are read. begin() rebuilds the site table from the tick list
 * and raises the run number. The worker calls move a site through its stages or add to its
 * counters, and each change runs replan() and touch(). end() closes the sites still open and
 * freezes the elapsed time. snapshot() uses the per-site stamps to return only the sites changed
 * since an earlier snapshot of the same run.
 */
#include "engine/RunProgress.h"

#include "engine/RunTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sq {

RunProgress::RunProgress() : m_clock(steadyMs) {}

void RunProgress::setClock(Clock clock)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // An empty clock falls back to steadyMs, so m_clock() can be called at any time.
    m_clock = clock ? std::move(clock) : Clock(steadyMs);
}

void RunProgress::begin(const std::vector<bool>& ticked, bool preview)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // assign() clears every field left from the previous run, including limit, planKnown and
    // failureStreak.
    m_sites.assign(ticked.size(), Site{});
    for (std::size_t k = 0; k < ticked.size(); ++k) {
        m_sites[k].takesPart = ticked[k];
        m_sites[k].state.stage = ticked[k] ? SiteStage::Queued : SiteStage::Idle;
        // m_stamp is never reset, so every new stamp is higher than any stamp from an earlier run.
        touch(m_sites[k]);
    }
    m_totals = ProgressTotals{};
    m_totals.preview = preview;
    // A new run number makes snapshot() ignore a stamp a front end brings from the earlier run and
    // send every site.
    m_run += 1;
    m_beginMs = m_clock();
    m_endMs = -1;
    // Cleared here; the first publishing() of this run sets it.
    m_anchorMs = -1;
    m_events.clear();
}

void RunProgress::end()
{
    std::lock_guard<std::mutex> g(m_mutex);
    for (Site& s : m_sites) {
        if (!s.takesPart || s.state.finished())
            continue;
        // Never started (a stop, or the ledger kept the run from starting), or left without finish.
        s.state.stage = s.state.stage == SiteStage::Queued ? SiteStage::Stopped : SiteStage::Done;
        // The site is finished now, so replan() sets planned to exactly what it published.
        replan(s);
        touch(s);
    }
    m_endMs = m_clock();
}

RunProgress::Site* RunProgress::at(int i)
{
    // 1-based: i = 1 is m_sites[0]. Zero, negative or too large gives nullptr, and every caller
    // then does nothing.
    return i >= 1 && static_cast<std::size_t>(i) <= m_sites.size() ? &m_sites[static_cast<std::size_t>(i) - 1]
                                                                   : nullptr;
}

void RunProgress::touch(Site& s)
{
    // One counter for all sites, strictly increasing; snapshot() sends a site whose stamp is above
    // the caller's stamp.
    s.stamp = ++m_stamp;
}

void RunProgress::setStage(int i, SiteStage stage)
{
    std::lock_guard<std::mutex> g(m_mutex);
    Site* s = at(i);
    // A finished site keeps its end state (a late report of a thread that is winding down).
    if (!s || s->state.finished() || s->state.stage == stage)
        return;
    s->state.stage = stage;
    touch(*s);
}

void RunProgress::started(int i)
{
    setStage(i, SiteStage::Preparing);
}

void RunProgress::loggingIn(int i)
{
    setStage(i, SiteStage::LoggingIn);
}

void RunProgress::publishing(int i)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The lock is released before setStage(), which takes the same non-recursive mutex itself.
        if (m_anchorMs < 0)
            m_anchorMs = m_clock();
    }
    setStage(i, SiteStage::Publishing);
}

void RunProgress::waitingInterval(int i)
{
    setStage(i, SiteStage::IntervalWait);
}

void RunProgress::waitingServer(int i)
{
    setStage(i, SiteStage::ServerWait);
}

void RunProgress::allWaitingInterval()
{
    std::lock_guard<std::mutex> g(m_mutex);
    for (Site& s : m_sites) {
        // Only Publishing sites move; sites in any other stage, finished ones included, keep their
        // stage.
        if (s.state.stage == SiteStage::Publishing) {
            s.state.stage = SiteStage::IntervalWait;
            touch(s);
        }
    }
}

void RunProgress::replan(Site& s)
{
    const SiteProgress& p = s.state;
    // Example: limit 5, filesRead 8, published 2, failed 1. Then left = 5, wanted = 3, and plan =
    // 5. With limit 0, wanted = left and plan = 7. Once the limit is reached, wanted goes negative
    // and adds 0.
    int plan = p.published;
    if (!p.finished() && s.planKnown) {
        // Every file is taken at most once: what is left of the files may still go out, up to the limit.
        const int left = s.filesRead - p.published - p.failed - p.unclear - p.skipped;
        const int wanted = s.limit > 0 ? s.limit - p.published : left;
        plan += std::max(0, std::min(wanted, left));
    }
    s.state.planned = plan;
}

void RunProgress::planned(int i, int limit, int filesRead)
{
    std::lock_guard<std::mutex> g(m_mutex);
    Site* s = at(i);
    if (!s || s->state.finished())
        return;
    s->limit = limit;
    // A negative file count is taken as 0, so left cannot start below zero.
    s->filesRead = std::max(0, filesRead);
    s->planKnown = true;
    replan(*s);
    touch(*s);
}

void RunProgress::count(int i, int SiteProgress::*field, int ProgressTotals::*total)
{
    // The caller holds the mutex. There is no finished check, so late counts still add up, and
    // replan() then keeps planned equal to published.
    Site* s = at(i);
    if (!s)
        return;
    s->state.*field += 1;
    m_totals.*total += 1;
    replan(*s);
    touch(*s);
}

void RunProgress::published(int i)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Read before counting, so this publication's time is the one that gets recorded.
    const std::int64_t now = m_clock();
    count(i, &SiteProgress::published, &ProgressTotals::published);
    if (Site* s = at(i))
        s->failureStreak = 0;
    // Times are pushed in clock order, which keeps the deque sorted for the lower_bound in
    // estimate().
    m_events.push_back(now);
    // The last two stay whatever their age; the anchor is older than anything dropped.
    while (m_events.size() > 2 && (m_events.front() < now - kRateWindowMs || m_events.size() > 100000)) {
        m_events.pop_front();
        m_anchorMs = -1;
    }
}

void RunProgress::failed(int i, const std::string& reason)
{
    std::lock_guard<std::mutex> g(m_mutex);
    count(i, &SiteProgress::failed, &ProgressTotals::failed);
    if (Site* s = at(i)) {
        s->failureStreak += 1;
        // Only the latest reason is kept; finished() quotes it when a streak gives the site up.
        s->state.reason = reason;
    }
}

void RunProgress::unclear(int i)
{
    std::lock_guard<std::mutex> g(m_mutex);
    count(i, &SiteProgress::unclear, &ProgressTotals::unclear);
}

void RunProgress::skipped(int i)
{
    std::lock_guard<std::mutex> g(m_mutex);
    count(i, &SiteProgress::skipped, &ProgressTotals::skipped);
}

void RunProgress::giveUp(int i, const std::string& reason)
{
    std::lock_guard<std::mutex> g(m_mutex);
    Site* s = at(i);
    if (!s || s->state.finished())
        return;
    // GivenUp is a finished stage, so later stage changes and finished() leave this stage and
    // reason alone.
    s->state.stage = SiteStage::GivenUp;
    s->state.reason = reason;
    replan(*s);
    touch(*s);
}

void RunProgress::finished(int i, const std::string& failure, bool stopped)
{
    std::lock_guard<std::mutex> g(m_mutex);
    Site* s = at(i);
    if (!s || s->state.finished())
        return;
    SiteProgress& p = s->state;
    // Order of precedence: an explicit failure, then a stop, then a streak of kGiveUpStreak or
    // more, then Done.
    if (!failure.empty()) {
        p.stage = SiteStage::GivenUp;
        p.reason = failure;
    } else if (stopped) {
        p.stage = SiteStage::Stopped;
    } else if (s->failureStreak >= kGiveUpStreak) {
        p.stage = SiteStage::GivenUp;
        p.reason = "连续 " + std::to_string(s->failureStreak) + " 篇更新失败，最后一次：" + p.reason;
    } else {
        p.stage = SiteStage::Done;
        // Done drops any reason left by failed().
        p.reason.clear();
    }
    replan(*s);
    touch(*s);
}

void RunProgress::estimate(ProgressTotals& t, std::int64_t now) const
{
    // The points of the rate: the anchor while nothing older was dropped, then the publications of the
    // window (at least the last two).
    std::size_t first = static_cast<std::size_t>(
        std::lower_bound(m_events.begin(), m_events.end(), now - kRateWindowMs) - m_events.begin());
    // Caps the start so that at least the last two events are used even when both are older than
    // the window.
    first = std::min(first, m_events.size() >= 2 ? m_events.size() - 2 : std::size_t{0});
    const std::size_t inWindow = m_events.size() - first;
    const bool anchored =
        m_anchorMs >= 0 && first == 0 && (m_anchorMs >= now - kRateWindowMs || inWindow < 2);
    const int intervals = static_cast<int>(inWindow) + (anchored ? 1 : 0) - 1;
    if (intervals < 1)
        return;
    const std::int64_t firstMs = anchored ? m_anchorMs : m_events[first];
    const std::int64_t lastMs = m_events.back();
    // Stays infinite when every point has the same time; the overdue bound below makes it finite
    // once the clock moves on.
    double rate = HUGE_VAL; // per millisecond
    if (lastMs > firstMs)
        rate = intervals / static_cast<double>(lastMs - firstMs);
    // Overdue: as slow as if the next publication came now.
    if (now > firstMs)
        rate = std::min(rate, (intervals + 1) / static_cast<double>(now - firstMs));
    if (!std::isfinite(rate) || rate <= 0)
        return;
    t.perMinute = rate * 60000.0;
    const int left = t.remaining();
    if (left == 0) {
        t.remainingMs = 0;
        return;
    }
    // Continuing the example with left = 3: countdown = 180000 - 30000 = 150000. The floor is
    // 120000, which is left - 1 intervals still to come even if the next one is due now. The
    // larger value, 150000, is used.
    const double countdown = left / rate - static_cast<double>(now - lastMs);
    const double overdue = (left - 1) / rate;
    t.remainingMs = static_cast<std::int64_t>(std::llround(std::max({countdown, overdue, 0.0})));
}

ProgressTotals RunProgress::totalsLocked(std::int64_t now) const
{
    ProgressTotals t = m_totals;
    for (const Site& s : m_sites) {
        if (!s.takesPart)
            continue;
        t.sites += 1;
        t.planned += s.state.planned;
        // Queued sites count as neither running nor finished; given-up sites count as both
        // finished and given up.
        if (s.state.finished())
            t.sitesFinished += 1;
        else if (s.state.stage != SiteStage::Queued)
            t.sitesRunning += 1;
        if (s.state.stage == SiteStage::GivenUp)
            t.sitesGivenUp += 1;
        if (s.state.stage == SiteStage::ServerWait)
            t.sitesWaitingServer += 1;
    }
    t.ended = m_endMs >= 0;
    // Once ended, the end time is used, so the elapsed time and the rate stay fixed.
    const std::int64_t at = t.ended ? m_endMs : now;
    // Before any begin() there is no run and no start time, so elapsed is 0.
    t.elapsedMs = m_run == 0 ? 0 : at - m_beginMs;
    estimate(t, at);
    // An ended run shows no remaining time, even if sites did not reach their plan.
    if (t.ended)
        t.remainingMs = 0;
    return t;
}

ProgressTotals RunProgress::totals() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return totalsLocked(m_clock());
}

SiteProgress RunProgress::site(int i) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    // An index out of range gives a default SiteProgress: Idle with zero counts.
    return i >= 1 && static_cast<std::size_t>(i) <= m_sites.size() ? m_sites[static_cast<std::size_t>(i) - 1].state
                                                                   : SiteProgress{};
}

ProgressSnapshot RunProgress::snapshot(std::uint64_t run, std::uint64_t stamp) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    ProgressSnapshot snap;
    snap.run = m_run;
    snap.stamp = m_stamp;
    snap.totals = totalsLocked(m_clock());
    // A stamp from another run counts as 0. Every site was touched in begin(), so all of them are
    // sent.
    const std::uint64_t since = run == m_run ? stamp : 0;
    for (std::size_t k = 0; k < m_sites.size(); ++k)
        if (m_sites[k].stamp > since)
            snap.sites.emplace_back(static_cast<int>(k) + 1, m_sites[k].state);
    return snap;
}

std::string stageText(SiteStage stage)
{
    switch (stage) {
    case SiteStage::Idle: return {};
    case SiteStage::Queued: return "排队中";
    case SiteStage::Preparing: return "准备中";
    case SiteStage::LoggingIn: return "登录中";
    case SiteStage::Publishing: return "发布中";
    case SiteStage::IntervalWait: return "等待间隔";
    case SiteStage::ServerWait: return "等待服务器";
    case SiteStage::Done: return "已完成";
    case SiteStage::Stopped: return "已停止";
    case SiteStage::GivenUp: return "已放弃";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::string progressVerb(const ProgressTotals& t)
{
    return t.preview ? "已预览" : "已发布";
}

std::string progressCountsText(const ProgressTotals& t)
{
    return progressVerb(t) + " " + std::to_string(t.published) + " / 计划 " + std::to_string(t.planned) + "（失败 " +
           std::to_string(t.failed) + "，不明 " + std::to_string(t.unclear) + "，跳过 " + std::to_string(t.skipped) +
           "）";
}

std::string progressRateText(const ProgressTotals& t)
{
    // Negative means estimate() found too few points or no usable rate.
    if (t.perMinute < 0)
        return "-";
    char buf[32];
    // One decimal below 10 per minute, none from 10 up: "4.5" but "12".
    std::snprintf(buf, sizeof buf, t.perMinute < 10 ? "%.1f" : "%.0f", t.perMinute);
    return std::string(buf) + " 篇/分钟";
}

std::string summaryCountsText(const ProgressTotals& t)
{
    return progressVerb(t) + " " + std::to_string(t.published) + " 篇，失败 " + std::to_string(t.failed) + " 篇，结果不明 " +
           std::to_string(t.unclear) + " 篇，跳过 " + std::to_string(t.skipped) + " 篇";
}

std::string remainingText(std::int64_t remainingMs)
{
    if (remainingMs < 0)
        return "-";
    // Rounds up. 1 ms gives "1 秒". 59001 ms gives 60 s, which becomes 1 minute. 3900000 ms gives
    // 65 minutes, shown as "1 时 5 分".
    const std::int64_t seconds = (remainingMs + 999) / 1000;
    if (seconds < 60)
        return std::to_string(seconds) + " 秒";
    const std::int64_t minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " 分";
    return std::to_string(minutes / 60) + " 时 " + std::to_string(minutes % 60) + " 分";
}

} // namespace sq
