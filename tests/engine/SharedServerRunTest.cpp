// Group updates of many sites on one shared server (one web server, a few PHP workers).

#include "FakeSharedServer.h"
#include "RunFixture.h"
#include "engine/LoginBudget.h"
#include "net/HttpEngine.h"
#include "net/ServerGate.h"

#include <set>

namespace sq::testing {
namespace {

class SharedServerRunTest : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        // Back-offs in tenths of seconds keep the runs short; their shape is what counts here.
        GatePolicy quick;
        quick.backoffBaseMs = 100;
        quick.backoffMaxMs = 1000;
        processGate().setPolicy(quick);
    }
    void TearDown() override
    {
        processGate().setPolicy(GatePolicy{});
        controller.reset();
        if (server)
            server->stop();
        RunFixture::TearDown();
    }

    fakes::FakeSharedServer& startServer(fakes::FakeSharedServerOptions options = {})
    {
        server = std::make_unique<fakes::FakeSharedServer>(options);
        return *server;
    }
    // Site n of the server ("siteN.localhost"), publishing `articles` files of its own.
    fakes::FakeTwcms& addFarmSite(int n, int articles, const std::string& password = "admin888")
    {
        const std::string host = "site" + std::to_string(n) + ".localhost";
        fakes::FakeTwcms& site = server->addSite(host);
        farm.push_back(&site);
        SiteProfile p;
        p.enabled = true;
        p.domain = host; // the port is added once the server listens
        p.user = "admin";
        p.password = password;
        p.adminPath = "admin";
        p.articleDir = fromUtf8(makeArticles("site" + std::to_string(n), articles).string());
        p.fileFilter = "*.txt";
        p.categoryIds = "2";
        p.authorGroup = "作者";
        list.append(p);
        return site;
    }
    void startFarm()
    {
        ASSERT_TRUE(server->start());
        for (int row = 0; row < list.count(); ++row)
            list.at(row).domain = server->domainOf(list.at(row).domain);
    }
    static int loginPosts(const fakes::FakeTwcms& site)
    {
        int posts = 0;
        for (const auto& r : site.requests())
            posts += r.method == "POST" && r.target.find("index-login") != std::string::npos ? 1 : 0;
        return posts;
    }
    // Every site holds each of its articles exactly once.
    void expectEachArticleOnce(int articles) const
    {
        for (std::size_t s = 0; s < farm.size(); ++s) {
            SCOPED_TRACE(s);
            const auto titles = publishedTitles(*farm[s]);
            EXPECT_EQ(titles.size(), static_cast<std::size_t>(articles));
            EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), titles.size());
        }
    }

    // A quick server with one site of `articles` files, whose server the run gives up on after
    // giveUpMs without a good answer.
    void startOneSiteGivenUpAfter(int articles, std::int64_t giveUpMs)
    {
        GatePolicy policy = processGate().policy();
        policy.giveUpAfterMs = giveUpMs;
        processGate().setPolicy(policy);
        fakes::FakeSharedServerOptions o;
        o.workMs = 5;
        startServer(o);
        addFarmSite(1, articles);
        startFarm();
    }
    // Log lines of the site at row that contain text.
    int linesWith(int row, const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : messages(row))
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::unique_ptr<fakes::FakeSharedServer> server;
    std::vector<fakes::FakeTwcms*> farm;
};

TEST_F(SharedServerRunTest, ThirtySitesAtOnceOnFourWorkersPublishEverythingOnce)
{
    fakes::FakeSharedServerOptions o;
    o.workers = 4;
    o.backlog = 16;
    o.workMs = 20;
    startServer(o);
    for (int n = 1; n <= 30; ++n)
        addFarmSite(n, 3);
    startFarm();
    options.update([](RunOptionValues& v) {
        v.concurrentSites = 30;
        v.serverRequests = 4;
    });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 90);
    EXPECT_EQ(summary.failedTotal, 0);
    EXPECT_EQ(summary.unclearTotal, 0);
    EXPECT_EQ(summary.sitesFailed, 0);
    expectEachArticleOnce(3);
    EXPECT_EQ(server->badGatewayAnswers(), 0);
    EXPECT_LE(server->peakBusyWorkers(), 4);
}

// The gateway gives up on every publication after half a second while the worker stores it: a
// retry, and the next run, must find the article on the site instead of sending it again.
TEST_F(SharedServerRunTest, AGatewayTimeOutAfterStoringNeverMakesASecondCopy)
{
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "with retries" : "without retries");
        controller.reset();
        list.clear();
        farm.clear();
        fakes::FakeSharedServerOptions o;
        o.workMs = 5;
        o.gatewayTimeoutMs = 500;
        startServer(o);
        server->setSlowRequests("article-add-ajax", 700);
        for (int n = 1; n <= 2; ++n)
            addFarmSite(retry ? n + 10 : n, 2); // sites of their own for each round
        startFarm();
        options.update([&](RunOptionValues& v) {
            v.concurrentSites = 2;
            v.retry = retry;
        });
        runOnce(true);
        EXPECT_GT(server->gatewayTimeOuts(), 0);
        expectEachArticleOnce(2);
        // The next run sends nothing again either.
        server->setSlowRequests("article-add-ajax", 0);
        runOnce(true);
        expectEachArticleOnce(2);
        server->stop();
    }
}

TEST_F(SharedServerRunTest, AWrongPasswordIsTriedOnceAndLocksNothingOut)
{
    startServer();
    fakes::FakeTwcms& wrong = addFarmSite(1, 2, "not-the-password");
    addFarmSite(2, 2);
    startFarm();
    options.update([](RunOptionValues& v) { v.concurrentSites = 2; });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(loginPosts(wrong), 1);
    EXPECT_EQ(summary.sitesFailed, 1);
    EXPECT_TRUE(wrong.articles().empty());
    EXPECT_EQ(publishedTitles(*farm[1]).size(), 2u);
    EXPECT_FALSE(server->lockedOut("127.0.0.1"));
    EXPECT_EQ(countPrefix(messages(0), "用户名或密码不正确"), 1);

    // The same again in the next run: still one try, and the server's count stays far from its limit.
    runOnce(true);
    EXPECT_EQ(loginPosts(wrong), 2);
    EXPECT_FALSE(server->lockedOut("127.0.0.1"));
}

// Ten sites of one server with a wrong password, all at once: the run stops logging in there well
// before the back end's lock-out, and says why.
TEST_F(SharedServerRunTest, WrongPasswordsOfManySitesStopBeforeTheServersLockOut)
{
    startServer();
    for (int n = 1; n <= 10; ++n)
        addFarmSite(n, 1, "not-the-password");
    startFarm();
    options.update([](RunOptionValues& v) { v.concurrentSites = 10; });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.sitesFailed, 10);
    EXPECT_EQ(server->failedLogins("127.0.0.1"), LoginBudget::kWrongPasswords);
    EXPECT_FALSE(server->lockedOut("127.0.0.1"));
    int stoppedBefore = 0;
    for (int row = 0; row < list.count(); ++row)
        stoppedBefore += countPrefix(messages(row), "本次运行中此站点所在服务器");
    EXPECT_EQ(stoppedBefore, 10 - LoginBudget::kWrongPasswords);
}

// The web server turns every request away for a while in the middle of the run: the sites pause,
// say so, and go on once it answers again; nothing fails and nothing goes twice.
TEST_F(SharedServerRunTest, AnOutageMidRunPausesTheSitesAndTheyResume)
{
    fakes::FakeSharedServerOptions o;
    o.workMs = 5;
    startServer(o);
    for (int n = 1; n <= 2; ++n)
        addFarmSite(n, 4);
    startFarm();
    server->scheduleOutage("article-add-ajax", 3, 503, 1500);
    options.update([](RunOptionValues& v) {
        v.concurrentSites = 2;
        v.retry = false;
    });
    const RunSummary summary = runOnce(true);
    EXPECT_GT(server->outageAnswers(), 0);
    EXPECT_EQ(summary.publishedTotal, 8);
    EXPECT_EQ(summary.failedTotal, 0);
    EXPECT_EQ(summary.unclearTotal, 0);
    EXPECT_EQ(summary.sitesFailed, 0);
    expectEachArticleOnce(4);
    int paused = 0;
    int resumed = 0;
    for (int row = 0; row < list.count(); ++row) {
        paused += linesWith(row, "本站点暂停发布");
        resumed += countPrefix(messages(row), "服务器恢复应答，继续发布");
    }
    EXPECT_GE(paused, 1);
    EXPECT_EQ(resumed, paused);
}

// A server that stays down: the site gives up once the server has given no good answer for the
// policy's time, with that reason; what it did not send is no failure, and the next run sends it.
TEST_F(SharedServerRunTest, AServerThatStaysDownIsGivenUpWithItsReason)
{
    startOneSiteGivenUpAfter(4, 1500);
    server->scheduleOutage("article-add-ajax", 2, 503, -1);
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 2);
    EXPECT_EQ(summary.failedTotal, 0);
    EXPECT_EQ(summary.sitesFailed, 1);
    EXPECT_EQ(linesWith(0, "没有正常应答，本站点放弃本次更新"), 1);
    EXPECT_EQ(countPrefix(messages(0), "刷新XML地图"), 0); // nothing more is asked of the given-up server
    EXPECT_EQ(publishedTitles(*farm[0]).size(), 2u);

    server->endOutage();
    const RunSummary next = runOnce(true);
    EXPECT_EQ(next.publishedTotal, 2);
    EXPECT_EQ(next.sitesFailed, 0);
    expectEachArticleOnce(4);
}

// One site of a server is turned away (its host answers 503) while its neighbour is served: the
// turned-away site gives up by time, and the neighbour, whose own requests are answered, never does.
TEST_F(SharedServerRunTest, ASiteTurnedAwayWhileItsNeighbourIsServedGivesUpAlone)
{
    GatePolicy policy = processGate().policy();
    policy.giveUpAfterMs = 1000;
    processGate().setPolicy(policy);
    fakes::FakeSharedServerOptions o;
    o.workMs = 20;
    startServer(o);
    addFarmSite(1, 5);
    addFarmSite(2, 80);
    startFarm();
    server->scheduleOutage("article-add-ajax", 1, 503, -1, "site1.localhost:");
    options.update([](RunOptionValues& v) { v.concurrentSites = 2; });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.sitesFailed, 1);
    EXPECT_EQ(linesWith(0, "没有正常应答，本站点放弃本次更新"), 1);
    EXPECT_EQ(linesWith(1, "没有正常应答"), 0);
    EXPECT_EQ(publishedTitles(*farm[1]).size(), 80u);
}

// Every publication meets the gateway's page while the site's article list reads well: the failures
// do not end the site by their number, the row of them does by time, with the reason.
TEST_F(SharedServerRunTest, PublicationsThatOnlyMeetGatewayPagesEndTheSiteByTime)
{
    startOneSiteGivenUpAfter(40, 1500);
    server->scheduleOutage("", 0, 502, -1, "article-add-ajax");
    options.update([](RunOptionValues& v) { v.retry = false; });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 0);
    EXPECT_GT(summary.failedTotal, 0);
    EXPECT_LT(summary.failedTotal, 40);
    EXPECT_EQ(summary.sitesFailed, 1);
    EXPECT_EQ(linesWith(0, "没有正常应答，本站点放弃本次更新"), 1);
    EXPECT_TRUE(farm[0]->articles().empty());
}

} // namespace
} // namespace sq::testing
