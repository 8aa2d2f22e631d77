#include "drip/DripLoop.h"
#include "drip/DripPlanStore.h"
#include "ledger/PublishLedger.h"

#include "app/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace sq {
namespace {

constexpr int kOffset = 8 * 3600;

// What went out, with the fake clock's time: the ledger of these tests. The loop publishes through
// it and counts against it; a "manual run" adds to it directly.
struct FakeLedger : DripPublishedCount, DripPublisher {
    explicit FakeLedger(DripClock& clock) : clock(clock) {}
    DripClock& clock;
    std::vector<std::pair<int, std::int64_t>> posted; // row, time
    std::vector<std::string> domains;                 // by row
    std::int64_t unreadableUntil = 0; // the ledger is held by someone else until then
    int publishCalls = 0;

    void publish(const std::vector<int>& rows) override
    {
        ++publishCalls;
        for (const int row : rows)
            posted.emplace_back(row, clock.now());
    }
    bool count(const std::vector<DripCountQuery>& queries, std::vector<int>& counts) override
    {
        if (clock.now() < unreadableUntil)
            return false;
        counts.clear();
        for (const DripCountQuery& q : queries) {
            const int row = static_cast<int>(std::find(domains.begin(), domains.end(), q.domain) - domains.begin());
            counts.push_back(static_cast<int>(std::count_if(posted.begin(), posted.end(), [&](const auto& p) {
                return p.first == row && p.second >= q.from && p.second < q.to;
            })));
        }
        return true;
    }
    std::string error() const override { return "locked"; }

    std::vector<std::int64_t> timesOf(int row, std::int64_t from, std::int64_t to) const
    {
        std::vector<std::int64_t> out;
        for (const auto& [r, t] : posted)
            if (r == row && t >= from && t < to)
                out.push_back(t);
        return out;
    }
};

class DripLoopTest : public ::testing::Test {
protected:
    DripLoopTest() : clock(at(day0, 0, 0), kOffset), ledger(clock) {}

    static std::int64_t at(int day, int h, int m) { return fixedOffsetMoment(day, h * 60 + m, kOffset); }

    DripSite site(int row, const char* domain, DripRule rule)
    {
        if (ledger.domains.size() <= static_cast<std::size_t>(row))
            ledger.domains.resize(static_cast<std::size_t>(row) + 1);
        ledger.domains[static_cast<std::size_t>(row)] = domain;
        DripSite s;
        s.row = row;
        s.domain = domain;
        s.user = "admin";
        s.rule = rule;
        return s;
    }

    // A fresh process: the plan file opened anew, a new loop, run until the clock reaches until.
    void runProcess(const std::vector<DripSite>& sites, std::int64_t until, std::uint64_t seed = 1)
    {
        DripPlanStore store;
        ASSERT_TRUE(store.open(dir.path())) << store.error();
        DripLoop loop(clock, store, ledger, ledger, [this](const std::string& m, int) { lines.push_back(m); });
        loop.seed(seed);
        loop.setSites(sites);
        loop.run(until);
        last = loop.status();
    }

    DripDayPlan storedPlan(const DripSite& s, int day)
    {
        DripPlanStore store;
        EXPECT_TRUE(store.open(dir.path()));
        DripDayPlan plan;
        EXPECT_EQ(store.load(s.label(), day, plan), DripPlanStore::Found::Yes);
        return plan;
    }

    static constexpr int day0 = 20801; // 2026-12-14
    test::TempDir dir;
    SteppedDripClock clock;
    FakeLedger ledger;
    std::vector<std::string> lines;
    std::vector<DripSiteStatus> last;
    const DripRule dayRule{true, 3, 6, 8 * 60, 22 * 60 + 30};
    const DripRule nightRule{true, 2, 5, 22 * 60, 2 * 60 + 30};
};

TEST_F(DripLoopTest, DaysFollowThePlanAcrossRestartsWithinWindowsAndGaps)
{
    const std::vector<DripSite> sites = {site(0, "a.test", dayRule), site(1, "b.test", nightRule)};
    // Ten days, the process restarted at odd moments (mid-window, mid-night-window, between days).
    const std::int64_t restarts[] = {at(day0, 11, 17), at(day0 + 1, 23, 40), at(day0 + 3, 1, 5),
                                     at(day0 + 4, 15, 0), at(day0 + 7, 0, 0), at(day0 + 10, 3, 0)};
    for (const std::int64_t until : restarts)
        runProcess(sites, until, static_cast<std::uint64_t>(until));

    for (int day = day0; day < day0 + 10; ++day) {
        for (const DripSite& s : sites) {
            SteppedDripClock calendar(0, kOffset);
            const DripDayBounds b = dripDayBounds(s.rule, calendar, day);
            const DripDayPlan plan = storedPlan(s, day);
            const std::vector<std::int64_t> sent = ledger.timesOf(s.row, b.periodStart, b.periodEnd);
            // Exactly the planned count, at exactly the planned times (no restart redrew or repeated a slot).
            EXPECT_EQ(sent, plan.times) << s.label() << " " << dayText(day);
            EXPECT_GE(plan.count, s.rule.quotaMin);
            EXPECT_LE(plan.count, s.rule.quotaMax);
            for (std::size_t i = 0; i < sent.size(); ++i) {
                EXPECT_GE(sent[i], b.windowStart);
                EXPECT_LT(sent[i], b.windowEnd);
                if (i > 0)
                    EXPECT_GE(sent[i] - sent[i - 1], dripMinimumGap(b.windowEnd - b.windowStart, plan.count));
            }
        }
    }
    // Idle costs nothing: one wake per slot and per day boundary (plus at most one an hour).
    EXPECT_LT(clock.waits(), 10 * (6 + 5 + 2 + 24) + 20);
}

TEST_F(DripLoopTest, ManualRunsCountAgainstTheDaysQuota)
{
    const DripSite a = site(0, "a.test", DripRule{true, 4, 4, 8 * 60, 22 * 60});
    const DripSite b = site(1, "b.test", DripRule{true, 4, 4, 8 * 60, 22 * 60});
    // A group update sent three articles to a early in the morning: drip adds one.
    ledger.posted = {{0, at(day0, 6, 0)}, {0, at(day0, 6, 1)}, {0, at(day0, 6, 2)}};
    runProcess({a, b}, at(day0, 7, 0));
    // b: drip sends two, then a group update sends two more: drip sends nothing else that day.
    const DripDayPlan planB = storedPlan(b, day0);
    runProcess({a, b}, planB.times.at(1) + 1);
    ledger.posted.emplace_back(1, planB.times.at(1) + 2);
    ledger.posted.emplace_back(1, planB.times.at(1) + 3);
    runProcess({a, b}, at(day0 + 1, 0, 0));
    EXPECT_EQ(ledger.timesOf(0, at(day0, 0, 0), at(day0 + 1, 0, 0)).size(), 4u);
    EXPECT_EQ(ledger.timesOf(1, at(day0, 0, 0), at(day0 + 1, 0, 0)).size(), 4u);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("达到今天滴灌计划") != std::string::npos; }));
    // The next day starts afresh.
    runProcess({a, b}, at(day0 + 2, 0, 0));
    EXPECT_EQ(ledger.timesOf(0, at(day0 + 1, 0, 0), at(day0 + 2, 0, 0)).size(), 4u);
    EXPECT_EQ(ledger.timesOf(1, at(day0 + 1, 0, 0), at(day0 + 2, 0, 0)).size(), 4u);
}

TEST_F(DripLoopTest, DowntimeAndClockJumpsGiveAtMostOneCatchUp)
{
    const DripSite a = site(0, "a.test", DripRule{true, 12, 12, 8 * 60, 20 * 60});
    runProcess({a}, at(day0, 9, 0));
    const DripDayPlan plan = storedPlan(a, day0);
    const std::size_t before = ledger.posted.size();
    // Off from 09:00 until 15:00 (several slots missed), then on until the day ends.
    clock.set(at(day0, 15, 0));
    runProcess({a}, at(day0, 15, 0) + 1);
    EXPECT_LE(ledger.posted.size() - before, 1u); // one catch-up at most
    runProcess({a}, at(day0 + 1, 0, 0));
    const auto sent = ledger.timesOf(0, at(day0, 0, 0), at(day0 + 1, 0, 0));
    const std::size_t laterSlots =
        static_cast<std::size_t>(std::count_if(plan.times.begin(), plan.times.end(), [&](std::int64_t t) {
            return t > at(day0, 15, 0);
        }));
    const std::size_t earlierSlots =
        static_cast<std::size_t>(std::count_if(plan.times.begin(), plan.times.end(), [&](std::int64_t t) {
            return t <= at(day0, 9, 0);
        }));
    EXPECT_LE(sent.size(), earlierSlots + 1 + laterSlots);
    EXPECT_GE(sent.size(), earlierSlots + laterSlots);
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GT(sent[i] - sent[i - 1], 60) << "a burst after the downtime";

    // The clock set back by four hours: the slots already taken are not taken again.
    const std::size_t dayTotal = sent.size();
    clock.set(at(day0, 19, 0));
    runProcess({a}, at(day0, 19, 59));
    const std::size_t afterJumpForward = ledger.timesOf(0, at(day0, 0, 0), at(day0 + 1, 0, 0)).size();
    clock.set(at(day0, 12, 0));
    runProcess({a}, at(day0, 19, 0));
    EXPECT_EQ(ledger.timesOf(0, at(day0, 0, 0), at(day0 + 1, 0, 0)).size(), afterJumpForward);
    EXPECT_EQ(afterJumpForward, dayTotal);
}

TEST_F(DripLoopTest, AnUnreadableLedgerDelaysTheSlotInsteadOfSkippingIt)
{
    const DripSite a = site(0, "a.test", DripRule{true, 1, 1, 8 * 60, 22 * 60});
    runProcess({a}, at(day0, 7, 0));
    const std::int64_t slot = storedPlan(a, day0).times.at(0);
    ledger.unreadableUntil = slot + 150; // a group update holds the ledger over the slot
    runProcess({a}, at(day0 + 1, 0, 0));
    ASSERT_EQ(ledger.posted.size(), 1u);
    EXPECT_GE(ledger.posted[0].second, slot + 150);
    EXPECT_LE(ledger.posted[0].second, slot + 150 + DripLoop::kLedgerRetrySeconds);
}

TEST_F(DripLoopTest, AChangedRuleRedrawsTheRestOfTheDayWithoutMakingUp)
{
    DripSite a = site(0, "a.test", DripRule{true, 2, 2, 8 * 60, 12 * 60});
    runProcess({a}, at(day0, 13, 0));
    ASSERT_EQ(ledger.posted.size(), 2u);
    a.rule = DripRule{true, 3, 3, 13 * 60 + 30, 18 * 60};
    runProcess({a}, at(day0 + 1, 0, 0));
    // Two went out under the old rule; the new quota of three allows one more today.
    EXPECT_EQ(ledger.posted.size(), 3u);
    EXPECT_EQ(storedPlan(a, day0).rule, a.rule.text());
}

TEST(DripLedgerCountTest, CountsPostedAttemptsOfTheSiteInTheSpan)
{
    test::TempDir dir;
    {
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir.path()));
        ASSERT_FALSE(ledger.beginRun().empty());
        const LedgerSite a{"a.test", "admin"}, b{"b.test", "admin"};
        ledger.markPosted(ledger.beginAttempt(a, "11", "1.txt", "一", 1, ""), "");
        ledger.markPosted(ledger.beginAttempt(a, "22", "2.txt", "二", 1, ""), "");
        ledger.markFailed(ledger.beginAttempt(a, "33", "3.txt", "三", 1, ""), "no");
        ledger.beginAttempt(a, "44", "4.txt", "四", 1, ""); // still sending
        ledger.markPosted(ledger.beginAttempt(b, "11", "1.txt", "一", 1, ""), "");
    }
    const std::int64_t now = SystemDripClock().now();
    LedgerPublishedCount count(dir.path());
    std::vector<int> counts;
    ASSERT_TRUE(count.count({{"a.test", "admin", now - 60, now + 60},
                             {"b.test", "admin", now - 60, now + 60},
                             {"a.test", "other", now - 60, now + 60},
                             {"a.test", "admin", now + 60, now + 120}},
                            counts))
        << count.error();
    EXPECT_EQ(counts, (std::vector<int>{2, 1, 0, 0}));
    // While another connection holds the ledger, the count says so instead of guessing.
    PublishLedger holder;
    ASSERT_TRUE(holder.open(dir.path()));
    EXPECT_FALSE(count.count({{"a.test", "admin", now - 60, now + 60}}, counts));
    EXPECT_FALSE(count.error().empty());
}

} // namespace
} // namespace sq
