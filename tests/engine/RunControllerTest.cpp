#include "RunFixture.h"

#include "app/SettingsFile.h"
#include "engine/FailureRecord.h"
#include "engine/RunLog.h"
#include "net/HttpEngine.h"

#include <httplib.h>

#include <thread>

namespace sq::testing {
namespace {

class RunControllerTest : public RunFixture {
protected:
    // Starts an independent run in the background over `sites` sites of `articles` articles each, one
    // article every 50 ms per site, n sites at once, and waits for the first site's first article.
    void startPacedRun(int sites, int articles, int n)
    {
        for (int s = 0; s < sites; ++s) {
            SiteProfile& site = addSite(addFake(), makeArticles("f" + std::to_string(s), articles));
            site.intervalMin = site.intervalMax = 0.05f;
        }
        options.update([n](RunOptionValues& v) {
            v.independentMode = true;
            v.concurrentSites = n;
        });
        makeController();
        ASSERT_TRUE(controller->toggle(false));
        waitForFirstArticle(0);
    }
};

TEST_F(RunControllerTest, IndependentSiteWithTwoArticlesLogsEveryStepInOrder)
{
    auto& fake = addFake();
    addSite(fake, makeArticles("a", 2));
    options.update([](RunOptionValues& v) { v.readOrder = true; });
    const RunSummary summary = runOnce(true);

    const std::vector<std::string> expected = {
        "开始登录",
        "登录成功！",
        "读取待更新文章列表成功，总共 2 篇文章！当前设置本站点更新本次读取到的所有文章",
        "已成功更新 1 篇文章[分类:2]文章01",
        "已成功更新 2 篇文章[分类:2]文章02",
        "文章使用完了",
        "刷新XML地图..",
        "已停止更新，本次成功更新 2 篇",
        "实际更新 2 篇（设置更新 2 篇，读取文章数 2 篇）",
    };
    EXPECT_EQ(messages(0), expected);
    EXPECT_EQ(publishedTitles(fake), (std::vector<std::string>{"文章01", "文章02"}));
    EXPECT_EQ(fake.countRequests("u=sitemap-index-ajax-1"), 1u);
    EXPECT_EQ(summary.publishedTotal, 2);
    EXPECT_EQ(summary.action, RunEndAction::ShowMessage);
    EXPECT_EQ(summary.message.rfind("更新完成！总更新了 2 篇文章，更新耗费 ", 0), 0u) << summary.message;

    // The log file holds the same lines, the global ones first and last.
    const auto lines = splitLines(fromUtf8(readFile(controller->log().path()))); // the file is UTF-8
    ASSERT_GE(lines.size(), 12u);
    EXPECT_NE(lines.front().find("\t全局\t站群更新开始，当前时间点是："), std::string::npos);
    EXPECT_NE(lines.back().find("\t全局\t总更新了 2 篇文章，更新耗费 "), std::string::npos);
    // The article addresses of the run are recorded in the site's address file.
    const auto addressDir = dir / toUtf8("文章地址");
    ASSERT_TRUE(std::filesystem::exists(addressDir));
    const auto file = std::filesystem::directory_iterator(addressDir)->path();
    EXPECT_EQ(splitLines(readFile(file)).size(), 2u);
    EXPECT_EQ(sink.states(), (std::vector<RunState>{RunState::Running, RunState::Idle}));
}

TEST_F(RunControllerTest, SharedFolderWithDeletionSharesTheFilesOut)
{
    const auto folder = makeArticles("shared", 12);
    auto& fa = addFake();
    auto& fb = addFake();
    addSite(fa, folder).deleteUpdated = true;
    addSite(fb, folder).deleteUpdated = true;
    options.update([](RunOptionValues& v) { v.concurrentSites = 2; });
    runOnce(true);

    std::vector<std::string> all = publishedTitles(fa);
    const auto b = publishedTitles(fb);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected;
    for (int n = 1; n <= 12; ++n)
        expected.push_back(numbered(n));
    EXPECT_EQ(all, expected); // every file once, none twice
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(countPrefix(messages(row), "文章使用完了"), 1) << row;
}

TEST_F(RunControllerTest, SharedFolderWithoutDeletionPublishesEverythingToBothSites)
{
    const auto folder = makeArticles("shared", 4);
    auto& fa = addFake();
    auto& fb = addFake();
    addSite(fa, folder);
    addSite(fb, folder);
    runOnce(false);
    const std::vector<std::string> all = {"文章01", "文章02", "文章03", "文章04"};
    auto a = publishedTitles(fa);
    auto b = publishedTitles(fb);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, all);
    EXPECT_EQ(b, all);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4);
}

TEST_F(RunControllerTest, ReadOrderFollowsTheListAndRandomOrderTakesEachFileOnce)
{
    const auto folder = makeArticles("a", 12);
    auto& fa = addFake();
    auto& fb = addFake();
    addSite(fa, folder);
    options.update([](RunOptionValues& v) { v.readOrder = true; });
    runOnce(false);
    std::vector<std::string> sorted;
    for (int n = 1; n <= 12; ++n)
        sorted.push_back(numbered(n));
    EXPECT_EQ(publishedTitles(fa), sorted);

    list.at(0).enabled = false;
    addSite(fb, folder);
    options.update([](RunOptionValues& v) { v.readOrder = false; });
    runOnce(false);
    auto random = publishedTitles(fb);
    EXPECT_NE(random, sorted); // one chance in 12! of failing
    std::sort(random.begin(), random.end());
    EXPECT_EQ(random, sorted);
    EXPECT_EQ(publishedTitles(fa).size(), 12u); // the unticked site did nothing
}

TEST_F(RunControllerTest, SiteUpdateCountAndGlobalUpdateCount)
{
    auto& fa = addFake();
    auto& fb = addFake();
    addSite(fa, makeArticles("a", 10)).updateCount = 2;
    runOnce(true);
    const auto lines = messages(0);
    EXPECT_EQ(countPrefix(lines, "已成功更新 "), 2);
    EXPECT_EQ(countPrefix(lines, "文章使用完了"), 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "读取待更新文章列表成功，总共 10 篇文章！当前设置本站点更新 2 篇"),
              lines.end());
    EXPECT_EQ(lines.back(), "实际更新 2 篇（设置更新 2 篇，读取文章数 10 篇）");
    EXPECT_EQ(lines[lines.size() - 2], "已停止更新，本次成功更新 2 篇");

    list.clear();
    addSite(fb, makeArticles("b", 10)).updateCount = 10;
    options.update([](RunOptionValues& v) {
        v.globalCountOn = true;
        v.globalCount = 3;
    });
    runOnce(false);
    EXPECT_EQ(publishedTitles(fb).size(), 3u);
    EXPECT_EQ(messages(0).back(), "实际更新 3 篇（设置更新 3 篇，读取文章数 10 篇）");
}

TEST_F(RunControllerTest, RetriedPublicationCountsOnceAndTenFailuresEndTheSite)
{
    // Category 999 does not exist: every publication is refused.
    auto& fake = addFake();
    addSite(fake, makeArticles("a", 15)).categoryIds = "999";
    options.update([](RunOptionValues& v) {
        v.retry = true;
        v.readOrder = true;
    });
    runOnce(false);
    const auto lines = messages(0);
    EXPECT_EQ(countPrefix(lines, "更新失败：文章01[分类:999]（分类ID不存在！）"), 1);
    EXPECT_EQ(countPrefix(lines, "更新失败："), 10);
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 30u); // three attempts per article
    EXPECT_EQ(lines[lines.size() - 2], "已停止更新，本次成功更新 0 篇");
    // Failure records: one per title, the latest answer, the failed site in the settings.
    EXPECT_TRUE(std::filesystem::exists(failureRecordPath(dir, list.at(0), "文章10")));
    EXPECT_NE(readFile(dir / toUtf8("更新失败.htm")).find("分类ID不存在"), std::string::npos);
    EXPECT_EQ(lastFailedSite(store), list.at(0).rowText());
    // The files stay where they were.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a"), {}), 15);
}

TEST_F(RunControllerTest, IndependentSiteLogsInAtMostThreeTimes)
{
    auto& fake = addFake();
    addSite(fake, makeArticles("a", 40)).categoryIds = "999";
    runOnce(true);
    const auto lines = messages(0);
    EXPECT_EQ(countPrefix(lines, "开始登录"), 3);
    EXPECT_EQ(countPrefix(lines, "开始登录(第 2 次尝试)"), 1);
    EXPECT_EQ(countPrefix(lines, "开始登录(第 3 次尝试)"), 1);
    EXPECT_EQ(countPrefix(lines, "更新失败："), 30);
    EXPECT_EQ(countPrefix(lines, "读取待更新文章列表成功"), 1); // lists are not read again
    EXPECT_EQ(fake.countRequests("u=index-login"), 6u);         // three logins: GET and POST each
}

TEST_F(RunControllerTest, CustomTitlesUsedUpEndTheSiteAndTheSavedListIsEmpty)
{
    auto& fake = addFake();
    SiteProfile& site = addSite(fake, makeArticles("a", 5));
    site.customTitles = true;
    site.customTitlesInOrder = true;
    site.customTitlesDeleteUsed = true;
    site.customTitleList = "标题一\r\n标题二\r\n标题三";
    runOnce(true);
    EXPECT_EQ(publishedTitles(fake), (std::vector<std::string>{"标题一", "标题二", "标题三"}));
    EXPECT_EQ(countPrefix(messages(0), "自定义标题使用完了"), 1);
    EXPECT_EQ(list.at(0).customTitleList, "");
    EXPECT_EQ(sink.savedTitles().at(0), "");
    EXPECT_TRUE(store.hasSection(profileSection(1)));
    EXPECT_TRUE(list.settingsDirty.load());
}

TEST_F(RunControllerTest, SiteThatCannotLogInKeepsItsRemainingTitles)
{
    auto& fake = addFake();
    SiteProfile& site = addSite(fake, makeArticles("a", 5));
    site.customTitles = true;
    site.customTitlesInOrder = true;
    site.customTitlesDeleteUsed = true;
    site.customTitleList = "标题一\r\n标题二\r\n标题三";
    site.updateCount = 1;
    runOnce(true);
    ASSERT_EQ(list.at(0).customTitleList, "标题二\r\n标题三");

    // The next run cannot log in: the titles left over must survive it.
    fake.refuseConnections();
    runOnce(true);
    EXPECT_EQ(countPrefix(messages(0), "经过多次重试依然登录失败"), 1);
    EXPECT_EQ(list.at(0).customTitleList, "标题二\r\n标题三");
}

TEST_F(RunControllerTest, FailedPublicationKeepsTheFileAndFreesTheTitle)
{
    auto& fake = addFake();
    const auto folder = dir / "a";
    writeArticle(folder, "[#999#]坏", "正文");
    SiteProfile& site = addSite(fake, folder);
    site.deleteUpdated = true;
    site.customTitles = true;
    site.customTitlesInOrder = true;
    site.customTitlesDeleteUsed = true;
    site.customTitleList = "T1\r\nT2";
    runOnce(true);
    EXPECT_EQ(countPrefix(messages(0), "更新失败：T1[分类:999]（分类ID不存在！）"), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / toUtf8("[#999#]坏.txt")));
    EXPECT_EQ(list.at(0).customTitleList, "T1\r\nT2");
}

TEST_F(RunControllerTest, CategoryMarkInTheFileNameWins)
{
    auto& fake = addFake();
    const auto folder = dir / "a";
    writeArticle(folder, "[#7#]标题", "正文");
    addSite(fake, folder).categoryIds = "2,3";
    runOnce(false);
    const auto articles = fake.articles();
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0].cid, 7);
    EXPECT_EQ(fromUtf8(articles[0].title), "标题");
    EXPECT_EQ(countPrefix(messages(0), "已成功更新 1 篇文章[分类:7]标题"), 1);
}

TEST_F(RunControllerTest, NoSiteTickedGivesTheFrameOfTheLogOnly)
{
    auto& fake = addFake();
    addSite(fake, makeArticles("a", 2)).enabled = false;
    const RunSummary summary = runOnce(false);
    std::vector<std::string> global;
    for (const auto& l : sink.lines()) {
        ASSERT_EQ(l.label, "全局") << l.message;
        // Times and the elapsed time vary: keep the text in front of them.
        const std::string& m = l.message;
        global.push_back(m.substr(0, std::min(m.find("："), m.find("更新耗费"))));
    }
    EXPECT_EQ(global, (std::vector<std::string>{"站群更新开始，当前时间点是",
                                                "正在进行更新前的准备工作(如登录站点、读取待更新文章列表等等)...",
                                                "更新前的准备工作已就绪", "站群更新结束，当前时间点是",
                                                "下面是本次更新的站点情况一览表", "总更新了 0 篇文章，"}));
    EXPECT_EQ(summary.publishedTotal, 0);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(sink.rows().at(0), true); // greyed during the run, restored at the end
}

TEST_F(RunControllerTest, StopDuringTheIndependentStartLoopStartsNoFurtherSite)
{
    startPacedRun(4, 50, 1); // then press the button again once the first article is out
    EXPECT_FALSE(controller->toggle(false));
    controller->wait();
    EXPECT_EQ(countPrefix(messages(0), "已停止更新"), 1);
    for (int row = 1; row < 4; ++row)
        EXPECT_EQ(countPrefix(messages(row), "开始登录"), 0) << row;
    bool stopped = false;
    for (const auto& l : sink.lines())
        stopped = stopped || l.message == "已强制全部停止更新";
    EXPECT_TRUE(stopped);
    EXPECT_LT(publishedTitles(*fakes[0]).size(), 50u);
    const auto states = sink.states();
    EXPECT_EQ(states, (std::vector<RunState>{RunState::Running, RunState::Stopping, RunState::Idle}));
}

TEST_F(RunControllerTest, StoppingOneSiteLeavesTheOthersRunning)
{
    startPacedRun(2, 8, 2);
    EXPECT_TRUE(controller->stopSite(0));
    controller->wait();
    EXPECT_TRUE(controller->siteFinished(0));
    EXPECT_LT(publishedTitles(*fakes[0]).size(), 8u);
    EXPECT_EQ(publishedTitles(*fakes[1]).size(), 8u);
    EXPECT_EQ(countPrefix(messages(0), "文章使用完了"), 0);
    EXPECT_EQ(countPrefix(messages(1), "文章使用完了"), 1);
    EXPECT_FALSE(controller->stopSite(0)); // no run any more
}

TEST_F(RunControllerTest, AtMostNSitesRunAtOnce)
{
    for (int s = 0; s < 5; ++s)
        addSite(addFake(), makeArticles("f" + std::to_string(s), 3));
    options.update([](RunOptionValues& v) { v.concurrentSites = 2; });
    runOnce(true);
    // A site runs from its first line to its stop line; count overlapping runs along the log.
    std::map<std::string, bool> open;
    int running = 0, peak = 0, finished = 0;
    for (const auto& l : sink.lines()) {
        if (l.label == "全局")
            continue;
        if (!open[l.label] && l.message == "开始登录") {
            open[l.label] = true;
            peak = std::max(peak, ++running);
        } else if (l.message.rfind("已停止更新", 0) == 0) {
            open[l.label] = false;
            --running;
            ++finished;
        }
    }
    EXPECT_EQ(finished, 5);
    EXPECT_EQ(peak, 2);
    for (const auto& f : fakes)
        EXPECT_EQ(f->articles().size(), 3u);
}

TEST_F(RunControllerTest, SitesWhoseBackEndIsDownEndCleanly)
{
    auto& refused = addFake();
    auto& slow = addFake();
    auto& garbage = addFake();
    addSite(refused, makeArticles("a", 2));
    addSite(slow, makeArticles("b", 2));
    addSite(garbage, makeArticles("c", 2));
    SiteProfile& incomplete = addSite(garbage, makeArticles("d", 2));
    incomplete.user = "other";
    incomplete.password.clear();
    refused.refuseConnections();
    slow.setFault(fakes::FakeFault::TimeOut);
    garbage.setFault(fakes::FakeFault::Garbage);
    options.update([](RunOptionValues& v) { v.concurrentSites = 4; });
    makeController(1); // the silent back end costs one second per request
    const RunSummary summary = runOnce(true);
    slow.setFault(fakes::FakeFault::None);
    EXPECT_EQ(summary.publishedTotal, 0);
    for (int row = 0; row < 3; ++row) {
        const auto lines = messages(row);
        // Three tries, with a pause before each of the two retries.
        EXPECT_EQ(countPrefix(lines, "登录失败，正在重试.."), 2) << row;
        EXPECT_EQ(countPrefix(lines, "经过多次重试依然登录失败！将被忽略更新！"), 1) << row;
        EXPECT_EQ(countPrefix(lines, "已停止更新，本次成功更新 0 篇"), 1) << row;
    }
    const auto last = messages(3);
    EXPECT_EQ(countPrefix(last, "站点配置信息不足"), 1);
    EXPECT_EQ(countPrefix(last, "开始登录"), 0);
    // Sites that never logged in are not asked for a sitemap at the end.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(countPrefix(messages(row), "刷新XML地图.."), 0) << row;
    EXPECT_EQ(slow.countRequests("u=sitemap-index-ajax-1") + garbage.countRequests("u=sitemap-index-ajax-1"), 0u);
    EXPECT_EQ(summary.sitesFailed, 4);
    // The login answer of a failed site is kept for the viewer.
    EXPECT_TRUE(std::filesystem::exists(dir / toUtf8("登录失败.htm")));
}

TEST_F(RunControllerTest, ARunWorksOnCopiesOfTheProfilesTakenAtItsStart)
{
    auto& good = addFake();
    auto& refusing = addFake();
    for (auto* fake : {&good, &refusing}) {
        SiteProfile& site = addSite(*fake, makeArticles(fake == &good ? "a" : "b", 6));
        site.intervalMin = site.intervalMax = 0.02f;
    }
    list.at(1).categoryIds = "999"; // every publication of the second site is refused
    list.at(1).failureStreak = 2;   // and its streak goes on from the last run
    options.update([](RunOptionValues& v) { v.concurrentSites = 2; });
    makeController();
    ASSERT_TRUE(controller->toggle(false));

    // The window edits and replaces the profiles while the run goes on.
    for (int n = 0; controller->isRunning() && n < 400; ++n) {
        for (int row = 0; row < 2; ++row) {
            SiteProfile& site = list.at(row);
            site.categoryIds = "3";
            site.authorGroup = "改过的作者" + std::to_string(n);
            site.domain = "edited" + std::to_string(n) + ".invalid";
            site.customTitleList = "新标题";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    controller->wait();
    controller->applyResults();

    // The run published what the profiles said when it started.
    const auto articles = good.articles();
    ASSERT_EQ(articles.size(), 6u);
    for (const auto& a : articles) {
        EXPECT_EQ(a.cid, 2);
        EXPECT_EQ(fromUtf8(a.author), "作者");
    }
    EXPECT_TRUE(refusing.articles().empty());
    // The edits stay for the next run; the failure streak came back from the run (2 + 6 failures).
    EXPECT_EQ(list.at(0).categoryIds, "3");
    EXPECT_EQ(list.at(1).customTitleList, "新标题");
    EXPECT_EQ(list.at(1).failureStreak, 8);
}

// Two users of one back end, and two back ends on one host, publish at the same time in both access
// modes: each site keeps its own login, so every article is published, under its own account.
class SessionPerSiteTest : public RunFixture,
                           public ::testing::WithParamInterface<std::tuple<AccessMode, bool>> {};

TEST_P(SessionPerSiteTest, EverySitePublishesEverythingUnderItsOwnAccount)
{
    const auto [mode, oneBackEnd] = GetParam();
    setAdminAccessMode(mode);
    auto& first = addFake();
    auto& second = oneBackEnd ? first : addFake();
    first.addUser("editor", "editor888");
    SiteProfile& a = addSite(first, makeArticles("a", 6));
    SiteProfile& b = addSite(second, makeArticles("b", 6));
    if (oneBackEnd) {
        b.user = "editor";
        b.password = "editor888";
    }
    for (SiteProfile* site : {&a, &b})
        site->intervalMin = site->intervalMax = 0.01f;
    options.update([](RunOptionValues& v) { v.concurrentSites = 2; });
    const RunSummary summary = runOnce(true);

    EXPECT_EQ(summary.publishedTotal, 12);
    std::map<std::string, int> byAccount;
    for (const auto* fake : oneBackEnd ? std::vector<fakes::FakeTwcms*>{&first}
                                       : std::vector<fakes::FakeTwcms*>{&first, &second})
        for (const auto& article : fake->articles())
            byAccount[article.user + "@" + std::to_string(fake->port())] += 1;
    std::map<std::string, int> expected;
    expected["admin@" + std::to_string(first.port())] += 6;
    expected[(oneBackEnd ? "editor@" : "admin@") + std::to_string(second.port())] += 6;
    EXPECT_EQ(byAccount, expected);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, SessionPerSiteTest,
                         ::testing::Combine(::testing::Values(AccessMode::Threaded, AccessMode::Component),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == AccessMode::Threaded ? "Threaded"
                                                                                                : "Component") +
                                    (std::get<1>(info.param) ? "TwoUsersOfOneBackEnd" : "TwoBackEndsOnOneHost");
                         });

TEST_F(RunControllerTest, AGbkSiteUnderAUtf8HeaderPublishesEachArticleOnce)
{
    // The back end declares UTF-8 in every header while its pages and answers are GBK.
    auto& fake = addFake();
    fake.setGbk(true);
    fake.setFault(fakes::FakeFault::GbkUnderUtf8Header);
    SiteProfile& site = addSite(fake, makeArticles("a", 4));
    site.siteEncoding = 1;
    options.update([](RunOptionValues& v) {
        v.retry = true;
        v.readOrder = true;
    });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 4);
    EXPECT_EQ(publishedTitles(fake), (std::vector<std::string>{"文章01", "文章02", "文章03", "文章04"}));
    EXPECT_EQ(countPrefix(messages(0), "更新失败："), 0);
    // The answers were read right: the new articles were found in the back end's list.
    const auto addressDir = dir / toUtf8("文章地址");
    ASSERT_TRUE(std::filesystem::exists(addressDir));
    EXPECT_EQ(splitLines(readFile(std::filesystem::directory_iterator(addressDir)->path())).size(), 4u);
}

TEST_F(RunControllerTest, AnAnswerPastTheLimitIsLogged)
{
    // A back end whose login answer announces more than the engine takes.
    httplib::Server server;
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>login</body></html>", "text/html");
    });
    server.Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kMaxAnswerBytes + 1, "text/html", [](size_t, size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    SiteProfile& site = addSite(addFake(), makeArticles("a", 1));
    site.domain = "127.0.0.1:" + std::to_string(port);
    runOnce(true);
    server.stop();
    serving.join();

    const std::string note = "应答超过 32 MiB 的上限，请求已中止：http://" + site.domain + "/admin/index.php";
    const auto lines = messages(0);
    // One for each login try; a site that never logged in is not asked for its sitemap.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 3);
    EXPECT_EQ(countPrefix(lines, "经过多次重试依然登录失败"), 1);
}

TEST_F(RunControllerTest, ScheduledRunClosesTheLogWindowAndShutdownWins)
{
    makeController();
    EXPECT_EQ(controller->run(true).action, RunEndAction::CloseLogWindow);
    options.update([](RunOptionValues& v) { v.shutdownWhenDone = true; });
    EXPECT_EQ(controller->run(true).action, RunEndAction::ShutdownCountdown);
    EXPECT_EQ(controller->run(false).action, RunEndAction::ShutdownCountdown);
}

} // namespace
} // namespace sq::testing
