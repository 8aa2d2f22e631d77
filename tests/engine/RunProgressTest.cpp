// The progress model of a group update: plans, counts and site states, the rate and the remaining
// time on a scripted clock, and the figures of whole runs on the fake back end, which the end summary
// states as well.
#include "RunFixture.h"

#include "engine/RunProgress.h"

#include <atomic>
#include <functional>

namespace sq::testing {
namespace {

// A clock that moves only when told.
struct ScriptedClock {
    std::atomic<std::int64_t> now{0};
    RunProgress::Clock clock()
    {
        return [this] { return now.load(); };
    }
};

TEST(RunProgressTest, PlansFollowLimitsFilesAndWhatWentWithoutBeingPublished)
{
    struct Case {
        const char* what;
        int limit, files;
        int published, failed, skipped;
        int planned;
    } cases[] = {
        {"all files, nothing yet", 0, 10, 0, 0, 0, 10},
        {"all files: failures and skips use files up", 0, 10, 2, 1, 1, 8},
        {"a limit below the files", 5, 10, 2, 1, 1, 5},
        {"a limit the remaining files cannot fill", 5, 6, 2, 3, 0, 3},
        {"more failures than the files leave room for", 3, 4, 0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        RunProgress p;
        p.begin({true});
        p.started(1);
        p.planned(1, c.limit, c.files);
        for (int n = 0; n < c.published; ++n)
            p.published(1);
        for (int n = 0; n < c.failed; ++n)
            p.failed(1, "更新失败：分类ID不存在！");
        for (int n = 0; n < c.skipped; ++n)
            p.skipped(1);
        EXPECT_EQ(p.site(1).planned, c.planned) << c.what;
        EXPECT_EQ(p.totals().planned, c.planned) << c.what;
        EXPECT_EQ(p.totals().remaining(), c.planned - c.published) << c.what;
        // Once finished, the plan is what went out.
        p.finished(1, "", false);
        EXPECT_EQ(p.totals().planned, c.published) << c.what;
    }
}

TEST(RunProgressTest, SiteStatesAndHowASiteEnds)
{
    RunProgress p;
    p.begin({true, false, true, true, true, true});
    EXPECT_EQ(p.site(1).stage, SiteStage::Queued);
    EXPECT_EQ(p.site(2).stage, SiteStage::Idle); // not ticked
    ProgressTotals t = p.totals();
    EXPECT_EQ(t.sites, 5);
    EXPECT_EQ(t.sitesRunning, 0);

    const std::vector<std::pair<std::function<void()>, SiteStage>> steps = {
        {[&] { p.started(1); }, SiteStage::Preparing},
        {[&] { p.loggingIn(1); }, SiteStage::LoggingIn},
        {[&] { p.publishing(1); }, SiteStage::Publishing},
        {[&] { p.waitingServer(1); }, SiteStage::ServerWait},
        {[&] { p.publishing(1); }, SiteStage::Publishing},
        {[&] { p.waitingInterval(1); }, SiteStage::IntervalWait},
        {[&] { p.publishing(1); }, SiteStage::Publishing},
        {[&] { p.allWaitingInterval(); }, SiteStage::IntervalWait},
        {[&] { p.finished(1, "", false); }, SiteStage::Done},
        {[&] { p.publishing(1); }, SiteStage::Done}, // a finished site keeps its end
    };
    for (const auto& [step, stage] : steps) {
        step();
        EXPECT_EQ(p.site(1).stage, stage) << stageText(stage);
    }

    // Login failed: given up with the reason.
    p.started(3);
    p.finished(3, "登录失败", false);
    // Ten failures in a row: given up, naming the last reason.
    p.started(4);
    for (int n = 0; n < RunProgress::kGiveUpStreak; ++n)
        p.failed(4, "更新失败：分类ID不存在！");
    p.finished(4, "", false);
    // A stop.
    p.started(5);
    p.finished(5, "", true);
    // The ledger could not be written: given up at once, finish keeps the reason.
    p.started(6);
    p.giveUp(6, "发布记录出错：disk I/O error");
    p.finished(6, "", false);

    EXPECT_EQ(p.site(3).stage, SiteStage::GivenUp);
    EXPECT_EQ(p.site(3).reason, "登录失败");
    EXPECT_EQ(p.site(4).stage, SiteStage::GivenUp);
    EXPECT_EQ(p.site(4).reason, "连续 10 篇更新失败，最后一次：更新失败：分类ID不存在！");
    EXPECT_EQ(p.site(5).stage, SiteStage::Stopped);
    EXPECT_EQ(p.site(6).stage, SiteStage::GivenUp);
    EXPECT_EQ(p.site(6).reason, "发布记录出错：disk I/O error");
    t = p.totals();
    EXPECT_EQ(t.sitesFinished, 5);
    EXPECT_EQ(t.sitesGivenUp, 3);
    EXPECT_EQ(t.failed, 10);
    EXPECT_EQ(progressCountsText(t), "已发布 0 / 计划 0（失败 10，不明 0，跳过 0）");
    EXPECT_EQ(summaryCountsText(t), "已发布 0 篇，失败 10 篇，结果不明 0 篇，跳过 0 篇");
}

TEST(RunProgressTest, SnapshotsCarryOnlyTheSitesChangedSinceTheLastOne)
{
    RunProgress p;
    p.begin(std::vector<bool>(1000, true));
    ProgressSnapshot first = p.snapshot();
    EXPECT_EQ(first.sites.size(), 1000u);
    p.started(7);
    p.published(7);
    p.published(7);
    p.started(900);
    ProgressSnapshot next = p.snapshot(first.run, first.stamp);
    ASSERT_EQ(next.sites.size(), 2u);
    EXPECT_EQ(next.sites[0].first, 7);
    EXPECT_EQ(next.sites[0].second.published, 2);
    EXPECT_EQ(next.sites[1].first, 900);
    EXPECT_TRUE(p.snapshot(next.run, next.stamp).sites.empty());
    // A new run: everything again.
    p.begin(std::vector<bool>(3, true));
    EXPECT_EQ(p.snapshot(next.run, next.stamp).sites.size(), 3u);
}

// Three sites publish one article every 10 s between them, 60 in all, for longer than the rate's
// window: the remaining time counts down second by second and names the real end; a stall slows the
// rate and pushes the end out.
TEST(RunProgressTest, AtASteadyRateTheRemainingTimeCountsDownToTheRealEnd)
{
    ScriptedClock clock;
    RunProgress p;
    p.setClock(clock.clock());
    p.begin({true, true, true});
    for (int i = 1; i <= 3; ++i) {
        p.started(i);
        p.planned(i, 20, 25);
    }
    const std::int64_t step = 10'000;
    const int planned = 60;
    p.publishing(1);
    std::int64_t previous = -1;
    int published = 0;
    for (std::int64_t t = 0; t <= planned * step; t += 1000) {
        clock.now = t;
        if (t > 0 && t % step == 0 && published < planned) {
            p.published(published % 3 + 1);
            ++published;
        }
        const ProgressTotals totals = p.totals();
        if (published == 0) {
            EXPECT_LT(totals.remainingMs, 0) << "no rate before the first publication";
            continue;
        }
        EXPECT_NEAR(totals.perMinute, 6.0, 1e-6) << t;
        ASSERT_GE(totals.remainingMs, 0) << t;
        EXPECT_NEAR(t + totals.remainingMs, planned * step, 1) << t; // the real end
        if (previous >= 0) {
            EXPECT_LE(totals.remainingMs, previous) << t;
        }
        previous = totals.remainingMs;
    }
    EXPECT_EQ(p.totals().remainingMs, 0);
    EXPECT_EQ(p.totals().elapsedMs, planned * step);
}

TEST(RunProgressTest, AStallSlowsTheRateAndAJitteryRateStaysNearTheEnd)
{
    ScriptedClock clock;
    RunProgress p;
    p.setClock(clock.clock());
    p.begin({true});
    p.started(1);
    p.planned(1, 0, 100);
    p.publishing(1);
    // Every 10 s give or take 3 s.
    const int jitter[] = {3, -2, 0, 1, -3, 2, -1, 3, 0, -2};
    std::int64_t t = 0;
    for (int n = 0; n < 50; ++n) {
        t += 10'000 + jitter[n % 10] * 1000;
        clock.now = t;
        p.published(1);
        if (n >= 5) {
            const ProgressTotals totals = p.totals();
            const double trueRemaining = (100.0 - (n + 1)) * 10'000;
            EXPECT_NEAR(static_cast<double>(totals.remainingMs), trueRemaining, trueRemaining * 0.1) << n;
            EXPECT_NEAR(totals.perMinute, 6.0, 0.6) << n;
        }
    }
    const ProgressTotals before = p.totals();
    clock.now = t + 120'000; // two minutes without a publication
    const ProgressTotals stalled = p.totals();
    EXPECT_LT(stalled.perMinute, before.perMinute * 0.75);
    EXPECT_GT(stalled.remainingMs, before.remainingMs);
    // After the window, the last two publications still give a rate.
    clock.now = t + 30 * 60'000;
    EXPECT_GT(p.totals().perMinute, 0);
    EXPECT_LT(p.totals().perMinute, 0.2);
}

class RunProgressRunTest : public RunFixture {
protected:
    // A sink that also looks at the progress at every log line, on the thread that writes it.
    class ObservingSink : public RecordingSink {
    public:
        std::function<void(const std::string& label, const std::string& message)> observe;
        void logLine(const std::string& time, const std::string& label, const std::string& message) override
        {
            RecordingSink::logLine(time, label, message);
            if (observe)
                observe(label, message);
        }
    };

    RunController& observedController()
    {
        controller = std::make_unique<RunController>(list, &store, dir, options, observing);
        controller->setRequestTimeoutLimit(5);
        return *controller;
    }

    ObservingSink observing;
};

// One site publishes up to its limit, one sends to a category the site does not have, one cannot log
// in; a second run skips what is on the site. The figures while it runs never go back, never put
// more published than planned, and end where the summary and the report are.
TEST_F(RunProgressRunTest, TheFiguresOfAScriptedRunAreTheSummarysFigures)
{
    auto& fake = addFake();
    SiteProfile& limited = addSite(fake, makeArticles("a", 5));
    limited.updateCount = 3;
    addSite(addFake(), makeArticles("b", 3)).categoryIds = "99";
    addSite(addFake(), makeArticles("c", 2)).password = "wrong";
    options.update([](RunOptionValues& v) { v.readOrder = true; });
    RunController& c = observedController();

    ProgressTotals last;
    int samples = 0;
    observing.observe = [&](const std::string&, const std::string&) {
        const ProgressTotals t = c.progress().totals();
        EXPECT_LE(t.published, t.planned);
        EXPECT_GE(t.published, last.published);
        EXPECT_GE(t.failed, last.failed);
        EXPECT_GE(t.sitesFinished, last.sitesFinished);
        EXPECT_LE(t.sitesRunning + t.sitesFinished, t.sites);
        last = t;
        ++samples;
    };
    const RunSummary first = c.run(false);
    EXPECT_GT(samples, 10);

    const ProgressTotals t = c.progress().totals();
    EXPECT_TRUE(t.ended);
    EXPECT_EQ(t.sites, 3);
    EXPECT_EQ(t.sitesFinished, 3);
    EXPECT_EQ(t.sitesGivenUp, 1);
    EXPECT_EQ(t.planned, 3);
    EXPECT_EQ(t.published, 3);
    EXPECT_EQ(t.failed, 3);
    EXPECT_EQ(t.remainingMs, 0);
    EXPECT_EQ(fake.articles().size(), 3u);
    EXPECT_EQ(c.progress().site(1).stage, SiteStage::Done);
    EXPECT_EQ(c.progress().site(2).stage, SiteStage::Done);
    EXPECT_EQ(c.progress().site(2).failed, 3);
    EXPECT_EQ(c.progress().site(3).stage, SiteStage::GivenUp);
    EXPECT_EQ(c.progress().site(3).reason, "登录失败");

    EXPECT_EQ(first.publishedTotal, t.published);
    EXPECT_EQ(first.failedTotal, t.failed);
    EXPECT_EQ(first.unclearTotal, t.unclear);
    EXPECT_EQ(first.skippedTotal, t.skipped);
    // Failures are not reported as success.
    EXPECT_EQ(first.message.rfind("更新结束，有文章没有发出去！总更新了 3 篇文章，更新耗费 ", 0), 0u) << first.message;
    EXPECT_NE(first.message.find("。已发布 3 篇，失败 3 篇，结果不明 0 篇，跳过 0 篇"), std::string::npos)
        << first.message;

    // Again: the three published files of the first site are skipped, the other two go.
    list.at(0).updateCount = 0;
    last = ProgressTotals{};
    const RunSummary second = c.run(false);
    const SiteProgress a = c.progress().site(1);
    EXPECT_EQ(a.skipped, 3);
    EXPECT_EQ(a.published, 2);
    EXPECT_EQ(a.planned, 2);
    EXPECT_EQ(second.skippedTotal, 3);
    EXPECT_EQ(second.publishedTotal, 2);
    EXPECT_NE(second.message.find("已发布 2 篇，失败 3 篇，结果不明 0 篇，跳过 3 篇"), std::string::npos)
        << second.message;
}

// On the fake back end with one publication every 10 s of the run's clock (the first one takes no
// time in this script), the remaining time never grows after it and comes close to the real end once
// a few articles are out.
TEST_F(RunProgressRunTest, TheRemainingTimeOfASteadyRunOnTheFakeNeverGrows)
{
    for (const char* name : {"a", "b"})
        addSite(addFake(), makeArticles(name, 6));
    RunController& c = observedController();
    ScriptedClock clock;
    c.progress().setClock(clock.clock());

    std::vector<std::int64_t> remaining;
    std::vector<std::int64_t> at;
    observing.observe = [&](const std::string&, const std::string& message) {
        if (message.rfind("已成功更新", 0) != 0)
            return;
        clock.now += 10'000;
        remaining.push_back(c.progress().totals().remainingMs);
        at.push_back(clock.now);
    };
    const RunSummary summary = c.run(false);
    ASSERT_EQ(summary.publishedTotal, 12);
    ASSERT_EQ(remaining.size(), 12u);
    const std::int64_t end = at.back() - 10'000; // the last publication
    for (std::size_t n = 1; n < remaining.size(); ++n) {
        if (n >= 2) {
            EXPECT_LE(remaining[n], remaining[n - 1]) << n;
        }
        if (n >= 3) {
            EXPECT_NEAR(static_cast<double>(at[n] + remaining[n]), static_cast<double>(end), 0.25 * 120'000) << n;
        }
    }
    EXPECT_EQ(remaining.back(), 0);
}

} // namespace
} // namespace sq::testing
