#include "cli/RunDirFixture.h"

#include "engine/RunReport.h"
#include "engine/RunReports.h"
#include "support/TimeFormat.h"

#include <chrono>
#include <thread>
#include "health/SiteHealth.h"

namespace sq::testing {
namespace {

class SiteHealthTest : public RunDirFixture {
protected:
    // A run report is named after the second its run began: runs of a test are a second apart.
    int runAlone(std::vector<std::string> args)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        return run(std::move(args));
    }
    SiteHealth health(std::time_t now = std::time(nullptr))
    {
        return readSiteHealth(*savedSites(), dir, now);
    }
};

bool mentions(const SiteHealthRow& row, const char* text)
{
    for (const std::string& p : row.problems)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

// Three runs over four sites: A publishes, B fails twice and then goes through, C has a wrong
// password (and gets locked out), D is taken from an older report with unclear answers.
TEST_F(SiteHealthTest, RowsFollowAScriptedHistory)
{
    auto& fakeA = addFake();
    auto& fakeB = addFake();
    // C's back end locks the address out from the second wrong password on (the real one from the
    // eighth): the run never retries a refused password, so each run adds one.
    fakes::FakeTwcmsOptions lockingEarly;
    lockingEarly.maxFailedLogins = 2;
    auto& fakeC = addFake(lockingEarly);
    auto& fakeD = addFake();
    addSite(fakeA, makeArticles("a", 2));
    const auto folderB = dir / "b";
    std::filesystem::create_directories(folderB);
    std::ofstream(folderB / toUtf8("[#9#]无此分类.txt"), std::ios::binary) << "body of five bytes or more";
    addSite(fakeB, folderB);
    addSite(fakeC, makeArticles("c", 1)).password = "wrong";
    addSite(fakeD, makeArticles("d", 1)).enabled = false;
    saveSettings();
    RunReport older; // a run of D long ago that left two answers unclear
    older.started = "2020-01-02 03:04:05";
    older.rows.push_back({fakeD.host() + "(admin)", 0, 0, 0, 2, "结果不明：旧文章"});
    ASSERT_FALSE(writeRunReport(dir, older).empty());

    EXPECT_EQ(runAlone({"run", "--dir", dir.string()}), 2) << out.str();
    EXPECT_EQ(runAlone({"run", "--dir", dir.string()}), 2) << out.str();
    auto cats = fakeB.categories();
    cats.push_back({9, 0, "九", false, {}, {}, {}, {}, {}, {}, {}});
    fakeB.setCategories(cats);
    EXPECT_EQ(runAlone({"run", "--dir", dir.string()}), 2) << out.str(); // C still fails
    list.at(3).enabled = true;
    saveSettings();

    const SiteHealth now = health();
    ASSERT_EQ(now.rows.size(), 4u);
    const SiteHealthRow &a = now.rows[0], &b = now.rows[1], &c = now.rows[2], &d = now.rows[3];
    const std::string today = formatTime(TimeDateOnly);

    EXPECT_EQ(a.publishedToday, 2);
    EXPECT_EQ(a.published7Days, 2);
    EXPECT_EQ(a.publishedTotal, 2);
    EXPECT_EQ(a.lastPublished.substr(0, 10), today);
    EXPECT_EQ(a.lastLoginOk.substr(0, 10), today);
    EXPECT_TRUE(a.lastFailure.empty());
    EXPECT_EQ(a.failureStreak, 0);
    EXPECT_FALSE(a.hasProblem()) << a.problems.front();

    // B: the failure is remembered with the back end's reason, but the last run went through.
    EXPECT_EQ(b.publishedTotal, 1);
    EXPECT_EQ(b.lastRunFailed, 0);
    EXPECT_EQ(b.failureStreak, 0);
    EXPECT_EQ(b.lastFailure.substr(0, 10), today);
    EXPECT_EQ(b.lastFailureReason.rfind("发布失败：", 0), 0u) << b.lastFailureReason;
    EXPECT_FALSE(b.hasProblem()) << b.problems.front();

    // C: three failed runs, one login each; the back end answered the third with its lock-out.
    EXPECT_TRUE(c.lastLoginOk.empty());
    EXPECT_EQ(c.lastFailureReason.rfind("登录失败：", 0), 0u) << c.lastFailureReason;
    EXPECT_NE(c.lastFailureReason.find("15分钟"), std::string::npos) << c.lastFailureReason;
    EXPECT_EQ(c.failureStreak, 3);
    EXPECT_TRUE(c.lockoutSuspected);
    EXPECT_EQ(c.recentLoginFailures, 3);
    EXPECT_TRUE(mentions(c, "疑似被后台锁定"));
    EXPECT_TRUE(mentions(c, "连续 3 次运行失败"));
    EXPECT_TRUE(mentions(c, "上次运行：登录失败"));
    EXPECT_EQ(c.publishedTotal, 0);

    // D: only the old report knows it.
    EXPECT_TRUE(d.inLastRun);
    EXPECT_EQ(d.lastRunUnclear, 2);
    EXPECT_TRUE(mentions(d, "上次运行结果不明 2 篇"));
    EXPECT_EQ(d.failureStreak, 0); // unclear is not a failure
    EXPECT_TRUE(now.tickedProblem());

    // Eight days later: nothing today or this week, and the lock-out is over; totals stay.
    const SiteHealth later = health(std::time(nullptr) + 8 * 24 * 3600);
    EXPECT_EQ(later.rows[0].publishedToday, 0);
    EXPECT_EQ(later.rows[0].published7Days, 0);
    EXPECT_EQ(later.rows[0].publishedTotal, 2);
    EXPECT_FALSE(later.rows[2].lockoutSuspected);
    EXPECT_TRUE(mentions(later.rows[2], "连续 3 次运行失败"));

    // Reading asked no site anything.
    for (auto* f : {&fakeA, &fakeB, &fakeC, &fakeD})
        f->clearRequests();
    health();
    for (auto* f : {&fakeA, &fakeB, &fakeC, &fakeD})
        EXPECT_TRUE(f->requests().empty());

    // The status command: exit 2 while a ticked site has a problem, 0 once only healthy ones are ticked.
    EXPECT_EQ(run({"status", "--dir", dir.string()}), 2) << err.str();
    EXPECT_NE(out.str().find(toUtf8(c.label) + toUtf8("\t勾选\t")), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(toUtf8("勾选的 4 个站点中有 2 个有问题")), std::string::npos) << out.str();
    EXPECT_EQ(run({"status", "--dir", dir.string(), "--json"}), 2) << err.str();
    EXPECT_NE(out.str().find("\"lockoutSuspected\":true"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"publishedTotal\":2"), std::string::npos) << out.str();
    list.at(2).enabled = false;
    list.at(3).enabled = false;
    saveSettings();
    EXPECT_EQ(run({"status", "--dir", dir.string()}), 0) << out.str();
    EXPECT_NE(out.str().find(toUtf8("勾选的 2 个站点都正常")), std::string::npos) << out.str();
    // A live check reaches the sites and reports a site that cannot log in.
    list.at(2).enabled = true;
    saveSettings();
    fakeC.clearLockout();
    EXPECT_EQ(run({"status", "--dir", dir.string(), "--check"}), 2) << out.str();
    EXPECT_GT(fakeA.countRequests("index-login"), 0u);
    EXPECT_NE(out.str().find(toUtf8("检查：")), std::string::npos) << out.str();
}

// A drip site shows its drip day: the plan the plan command drew and kept, what the ledger says the
// site got that day (a manual run counts), and the next slot; other sites show nothing of drip.
TEST_F(SiteHealthTest, DripSitesShowTheirDay)
{
    SiteProfile& dripping = addSite(addFake(), makeArticles("a", 1));
    dripping.dripEnabled = true;
    dripping.dripQuotaMin = 3;
    dripping.dripQuotaMax = 3;
    dripping.dripWindowStart = "00:00";
    dripping.dripWindowEnd = "23:59";
    addSite(addFake(), makeArticles("b", 1));
    saveSettings();
    EXPECT_EQ(health().rows[0].dripText(), "今天 0 篇，计划未定");

    EXPECT_EQ(runAlone({"run", "--dir", dir.string()}), 0) << out.str();
    EXPECT_EQ(runAlone({"plan", "--dir", dir.string()}), 0) << out.str();
    const SiteHealth now = health();
    ASSERT_EQ(now.rows.size(), 2u);
    EXPECT_TRUE(now.rows[0].drip);
    EXPECT_EQ(now.rows[0].dripPlanned, 3);
    EXPECT_EQ(now.rows[0].dripDone, 1);
    EXPECT_FALSE(now.rows[0].dripNext.empty());
    EXPECT_EQ(now.rows[0].dripText().rfind("今天 1/3，下一篇 ", 0), 0u) << now.rows[0].dripText();
    EXPECT_FALSE(now.rows[1].drip);
    EXPECT_EQ(now.rows[1].dripText(), "");
    out.str("");
    run({"status", "--dir", dir.string(), "--json"});
    EXPECT_NE(out.str().find("\"drip\":{\"planned\":3,\"done\":1,"), std::string::npos) << out.str();
}

TEST_F(SiteHealthTest, ReportLinesComeBackAsTheyWereWritten)
{
    RunReport report;
    report.started = "2024-05-06 07:08:09";
    report.rows.push_back({"a.com(u)", 1, 2, 3, 4, "=cmd, \"quoted\"\nline"});
    const std::string csv = runReportCsv(report);
    const std::string line = csv.substr(csv.find("\r\n") + 2);
    const std::vector<std::string> f = parseReportLine(line.substr(0, line.size() - 2));
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[0], "a.com(u)");
    EXPECT_EQ(f[4], "4");
    EXPECT_EQ(f[5], toUtf8("=cmd, \"quoted\"\nline"));
    EXPECT_EQ(f[6], report.started);
}

} // namespace
} // namespace sq::testing
