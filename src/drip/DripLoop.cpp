/*
 * Runs drip publishing: for each enabled site a day plan of publish moments is read from the plan
 * store or drawn and saved, and a loop wakes at the earliest pending moment to publish the sites
 * that are due. step() makes one pass under m_mutex: it applies site lists staged by setSites(),
 * moves each plan past the moments that have arrived and saves the plans. It then reads each
 * site's published count for the period and hands due rows to the publisher with the lock
 * released. run() repeats step() and sleeps through the DripClock until the moment step() returns,
 * a staged change or stop(); status() copies the per-site state for display.
 */
#include "drip/DripLoop.h"

#include "app/SiteList.h"
#include "drip/DripPlanStore.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace sq {

namespace {

std::string timesText(const DripClock& clock, const DripDayPlan& plan)
{
    std::string out;
    // Passing the plan's day leaves moments on that local day as a bare clock time and puts the
    // day in front of the others.
    for (const std::int64_t t : plan.times)
        out += (out.empty() ? "" : " ") + dripTimeText(clock, t, plan.day);
    return out;
}

} // namespace

bool LedgerPublishedCount::count(const std::vector<DripCountQuery>& queries, std::vector<int>& counts)
{
    // Every count starts at 0, so an empty query list opens nothing.
    counts.assign(queries.size(), 0);
    if (queries.empty())
        return true;
    // The ledger is opened afresh for each call and closed when it goes out of scope.
    PublishLedger ledger;
    if (!ledger.open(m_runDir)) {
        m_error = fromUtf8(ledger.error());
        return false;
    }
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const DripCountQuery& q = queries[i];
        counts[i] = ledger.postedCount({q.domain, q.user}, q.from, q.to);
        // A negative count means the ledger failed: its error is kept and the counts not yet read
        // stay 0.
        if (counts[i] < 0) {
            m_error = fromUtf8(ledger.error());
            return false;
        }
    }
    return true;
}

std::vector<DripSite> dripSitesOf(const SiteList& list)
{
    std::vector<DripSite> sites;
    for (int row = 0; row < list.count(); ++row) {
        const SiteProfile& p = list.at(row);
        // row keeps the site's index in the list, which log lines and the publisher use to refer
        // to it.
        if (!p.dripEnabled)
            continue;
        DripSite& s = sites.emplace_back();
        s.row = row;
        s.domain = p.domain;
        s.user = p.user;
        // dripRuleOf fills the rule and the problem text; a site with a problem is still listed,
        // and step() logs it and skips it.
        dripRuleOf(p, s.rule, s.problem);
    }
    return sites;
}

std::string dripTimeText(const DripClock& clock, std::int64_t unixSeconds, int day)
{
    const LocalMoment at = clock.local(unixSeconds);
    const std::string hm = clockText(at.minute);
    // A moment on another local day than the plan's, such as one past midnight, gets the day text
    // from its sixth character on before the clock time.
    return at.day == day ? hm : dayText(at.day).substr(5) + " " + hm;
}

DripLoop::DripLoop(DripClock& clock, DripPlanStore& store, DripPublishedCount& published, DripPublisher& publisher,
                   LogFunction log)
    : m_clock(clock), m_store(store), m_published(published), m_publisher(publisher), m_log(std::move(log))
{
    // Two random_device draws and the steady clock feed the 64-bit seed, so plans differ between
    // runs; seed() replaces it where a repeatable draw is needed.
    std::random_device device;
    m_rng.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void DripLoop::seed(std::uint64_t value)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_rng.seed(value);
}

void DripLoop::setStatusChanged(std::function<void()> changed)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_changed = std::move(changed);
}

void DripLoop::setSites(std::vector<DripSite> sites)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Sites are only staged here and step() swaps them in on its own thread, so the indexes
        // step() holds while unlocked stay valid.
        m_pendingSites = std::move(sites);
        m_sitesPending = true;
        // m_woken ends a wait in progress, or makes run() skip the next one, so the new list is
        // applied at once.
        m_woken = true;
    }
    m_cv.notify_all();
}

void DripLoop::stop()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // The publisher is told outside the lock, so a publish() already running in step() can be cut
    // short too.
    m_publisher.requestStop();
}

void DripLoop::log(const std::string& message, int row) const
{
    if (m_log)
        m_log(message, row);
}

void DripLoop::run(std::int64_t until)
{
    while (!m_stop.load()) {
        std::int64_t next = step();
        // With until > 0 the run ends once the clock reaches it, and no wait goes past it.
        if (until > 0) {
            if (m_clock.now() >= until)
                break;
            next = std::min(next, until);
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // A setSites() between step() and this lock would otherwise wait for the sleep to end, so
        // the loop goes round again at once.
        if (m_woken) {
            m_woken = false;
            continue;
        }
        // The predicate is checked under m_mutex; its result is not needed because the loop tests
        // m_stop itself.
        m_clock.waitUntil(lock, m_cv, next, [this] { return m_stop.load() || m_woken; });
        m_woken = false;
    }
}

DripDayPlan dripPlanFor(DripPlanStore& store, const DripClock& clock, const DripSite& site, int day,
                        std::int64_t now, std::mt19937_64& rng, DripPlanSource& source)
{
    DripDayPlan stored;
    const DripPlanStore::Found found = store.load(site.label(), day, stored);
    // A stored plan is reused only when it was drawn from the same rule text.
    if (found == DripPlanStore::Found::Yes && stored.rule == site.rule.text()) {
        source = DripPlanSource::Stored;
        return stored;
    }
    DripDayPlan plan = drawDripPlan(site.label(), site.rule, dripDayBounds(site.rule, clock, day), rng);
    source = found == DripPlanStore::Found::Error ? DripPlanSource::DrawnAfterError : DripPlanSource::Drawn;
    // The rule changed after a plan existed for the day, so moments already past are skipped:
    // times 09:00, 12:00, 15:00 at 13:00 give next = 2, and the new plan does not fire its morning
    // moments at once.
    if (found == DripPlanStore::Found::Yes) {
        source = DripPlanSource::Redrawn;
        plan.next =
            static_cast<int>(std::upper_bound(plan.times.begin(), plan.times.end(), now) - plan.times.begin());
    }
    return plan;
}

bool DripLoop::ensurePlan(SiteState& s, int day, std::int64_t now)
{
    const DripRule& rule = s.site.rule;
    s.bounds = dripDayBounds(rule, m_clock, day);
    // done stays unknown (-1) until the count for the new day has been read.
    s.done = -1;
    s.havePlan = true;
    DripPlanSource source = DripPlanSource::Stored;
    s.plan = dripPlanFor(m_store, m_clock, s.site, day, now, m_rng, source);
    switch (source) {
    case DripPlanSource::Stored:
        // The return value says whether the plan must be saved; a plan read from the store is
        // already saved.
        return false;
    case DripPlanSource::Redrawn:
        log("滴灌设置改了，重新计划 " + dayText(day) + "：" + std::to_string(s.plan.count) + " 篇", s.site.row);
        return true;
    case DripPlanSource::DrawnAfterError:
        log("滴灌计划读不出来（" + fromUtf8(m_store.error()) + "），重新抽取", s.site.row);
        break;
    case DripPlanSource::Drawn:
        break;
    }
    log("滴灌计划 " + dayText(day) + "：" + std::to_string(s.plan.count) + " 篇（" + clockText(rule.windowStart) + "-" +
            clockText(rule.windowEnd) + "）" + (s.plan.count > 0 ? "，" + timesText(m_clock, s.plan) : ""),
        s.site.row);
    return true;
}

std::int64_t DripLoop::step()
{
    const std::int64_t now = m_clock.now();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_sitesPending) {
        // A site keeps its plan, counts and flags only when its label and rule text are unchanged;
        // sites left out of the new list are dropped.
        std::map<std::string, SiteState> kept;
        for (SiteState& s : m_states)
            kept.emplace(s.site.label(), std::move(s));
        m_states.clear();
        for (DripSite& site : m_pendingSites) {
            SiteState& s = m_states.emplace_back();
            const auto it = kept.find(site.label());
            if (it != kept.end() && it->second.site.rule.text() == site.rule.text()) {
                s = std::move(it->second);
                // The flag survives only while the site still has a problem, so a problem that
                // comes back later is logged again.
                s.problemLogged = s.problemLogged && !site.problem.empty();
            }
            s.site = std::move(site);
        }
        m_pendingSites.clear();
        m_sitesPending = false;
    }

    std::vector<const DripDayPlan*> toSave;
    std::vector<std::size_t> fresh, due;
    // Both are indexed like m_states; takenBefore holds the plan position before this pass took
    // due moments, -1 when it took none.
    std::vector<int> takenBefore(m_states.size(), -1);
    std::vector<bool> deferred(m_states.size(), false); // waits for the ledger, not for its slot
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        SiteState& s = m_states[i];
        // A site with a problem is logged once and never planned, so it is neither counted nor
        // published.
        if (!s.site.problem.empty()) {
            if (!s.problemLogged)
                log("不滴灌发布：" + s.site.problem, s.site.row);
            s.problemLogged = true;
            continue;
        }
        const int day = dripDayOf(s.site.rule, m_clock, now);
        // A plan is loaded or drawn for a new site, a new drip day or a changed rule; such fresh
        // sites get their count read below.
        if (!s.havePlan || s.plan.day != day || s.plan.rule != s.site.rule.text()) {
            if (ensurePlan(s, day, now))
                toSave.push_back(&s.plan);
            fresh.push_back(i);
        }
        DripDayPlan& plan = s.plan;
        // Nothing is due when the plan is used up or its next moment is still ahead.
        if (plan.next >= plan.count || plan.times[static_cast<std::size_t>(plan.next)] > now)
            continue;
        const int before = plan.next;
        // Every moment up to now is taken at once; however many were missed, at most one article
        // goes out.
        while (plan.next < plan.count && plan.times[static_cast<std::size_t>(plan.next)] <= now)
            ++plan.next;
        takenBefore[i] = before;
        // The pointers into m_states stay valid because the vector is not resized before the save;
        // a plan already queued by ensurePlan is not added twice.
        if (std::find(toSave.begin(), toSave.end(), &plan) == toSave.end())
            toSave.push_back(&plan);
        const int missed = plan.next - before;
        // When the next moment is closer than half the minimum gap this one is left to it: with a
        // gap of 3600 and a next moment 1200 away, 1200 < 1800, so nothing is published now.
        const std::int64_t gap = dripMinimumGap(s.bounds.windowEnd - s.bounds.windowStart, plan.count);
        const bool leaveToNext =
            plan.next < plan.count && plan.times[static_cast<std::size_t>(plan.next)] - now < gap / 2;
        if (missed > 1 || leaveToNext) {
            std::string text = "错过了 " + std::to_string(missed) + " 个滴灌时间点（程序没有运行或时钟被调整），";
            text += leaveToNext ? "由下一个时间点 " + dripTimeText(m_clock, plan.times[static_cast<std::size_t>(plan.next)], plan.day) + " 补上"
                                : "只补发一篇，然后按计划继续";
            log(text, s.site.row);
        }
        if (!leaveToNext)
            due.push_back(i);
    }
    // Taken slots are on disk before anything goes out: a restart does not take them again.
    if (!m_store.save(toSave))
        log("滴灌计划写不进去（" + fromUtf8(m_store.error()) + "），重启后今天的计划会重新抽取", -1);

    // What the sites got today, from the ledger: for the new days and the due sites.
    std::vector<std::size_t> asked = fresh;
    // An index can appear twice, as fresh and as due; both entries receive the same count.
    asked.insert(asked.end(), due.begin(), due.end());
    std::vector<DripCountQuery> queries;
    for (const std::size_t i : asked) {
        const SiteState& s = m_states[i];
        queries.push_back({s.site.domain, s.site.user, s.bounds.periodStart, s.bounds.periodEnd});
    }
    // The count is read unlocked so status() and setSites() are not held up; m_states is changed
    // only by step() itself.
    lock.unlock();
    std::vector<int> counts;
    const bool counted = m_published.count(queries, counts);
    lock.lock();
    std::vector<int> rows;
    std::vector<std::size_t> publishing;
    std::int64_t retryAt = 0;
    if (!counted) {
        log("发布记录读不出来（" + fromUtf8(m_published.error()) + "），" +
                std::to_string(DripLoop::kLedgerRetrySeconds) + " 秒后再看",
            -1);
        // The due slots are given back (and taken again at the retry, as one catch-up at most).
        for (const std::size_t i : due) {
            // Restoring and saving the old position keeps the moment open; deferred stops its past
            // moment from making the next wait zero, so the retry time governs.
            deferred[i] = true;
            m_states[i].plan.next = takenBefore[i];
            m_store.saveNext(m_states[i].plan.site, m_states[i].plan.day, takenBefore[i]);
        }
        retryAt = now + kLedgerRetrySeconds;
    } else {
        for (std::size_t k = 0; k < asked.size(); ++k)
            m_states[asked[k]].done = counts[k];
        for (const std::size_t i : due) {
            SiteState& s = m_states[i];
            // A site that already reached its planned count this period, by drip or otherwise,
            // skips the moment, which stays taken.
            if (s.done >= s.plan.count) {
                log("今天已发布 " + std::to_string(s.done) + " 篇，达到今天滴灌计划的 " + std::to_string(s.plan.count) +
                        " 篇，这个时间点不发布",
                    s.site.row);
                continue;
            }
            rows.push_back(s.site.row);
            publishing.push_back(i);
        }
    }
    // The callback is copied under the lock and called without it, so it can call status().
    std::function<void()> changed = m_changed;
    // Nothing is published once stop() has been asked.
    if (!rows.empty() && !m_stop.load()) {
        lock.unlock();
        if (changed)
            changed();
        m_publisher.publish(rows);
        std::vector<DripCountQuery> after;
        for (const std::size_t i : publishing) {
            const SiteState& s = m_states[i];
            after.push_back({s.site.domain, s.site.user, s.bounds.periodStart, s.bounds.periodEnd});
        }
        // Each published site's count is read again afterwards; -1 marks it unknown when that read
        // fails.
        const bool recounted = m_published.count(after, counts);
        lock.lock();
        for (std::size_t k = 0; k < publishing.size(); ++k)
            m_states[publishing[k]].done = recounted ? counts[k] : -1;
    }

    // The next pass: the earliest next slot or end of a drip day, at most an hour away.
    const std::int64_t later = m_clock.now();
    std::int64_t next = later + kMaxSleepSeconds;
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        const SiteState& s = m_states[i];
        if (!s.havePlan)
            continue;
        // The period end bounds the wait, so the next day's plan is made when the day turns even
        // with no moment left.
        next = std::min(next, s.bounds.periodEnd);
        if (s.plan.next < s.plan.count && !(i < deferred.size() && deferred[i]))
            next = std::min(next, s.plan.times[static_cast<std::size_t>(s.plan.next)]);
    }
    if (retryAt > 0)
        next = std::min(next, retryAt);
    lock.unlock();
    // Listeners hear of new plans and due moments after the lock is released.
    if (changed && (!fresh.empty() || !due.empty()))
        changed();
    return next;
}

std::vector<DripSiteStatus> DripLoop::status() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<DripSiteStatus> out;
    for (const SiteState& s : m_states) {
        DripSiteStatus& st = out.emplace_back();
        st.row = s.site.row;
        st.label = s.site.label();
        st.problem = s.site.problem;
        // A site without a plan, such as one with a problem, reports only its row, label and
        // problem.
        if (!s.havePlan)
            continue;
        st.day = s.plan.day;
        st.planned = s.plan.count;
        st.done = s.done;
        st.times = s.plan.times;
        // next is filled only while a moment remains; done is -1 when the count is unknown.
        if (s.plan.next < s.plan.count)
            st.next = s.plan.times[static_cast<std::size_t>(s.plan.next)];
    }
    return out;
}

} // namespace sq
