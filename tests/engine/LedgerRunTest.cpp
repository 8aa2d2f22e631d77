// Group updates with the publish ledger: nothing goes twice to a site, lost answers are settled by
// the site's article index, aliases the back end refuses are replaced, stops and dry runs.
#include "RunFixture.h"

#include "engine/LedgerHolders.h"
#include "engine/RunController.h"
#include "engine/RunProgress.h"
#include "engine/RunReport.h"
#include "ledger/ContentHash.h"
#include "ledger/PublishLedger.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace sq::testing {
namespace {

class LedgerRunTest : public RunFixture {
protected:
    // Lines of the run report of the last run (UTF-8 file, BOM stripped), cells split at ",".
    std::vector<std::vector<std::string>> reportRows(const RunSummary& summary) const
    {
        std::string text = readFile(summary.reportPath.path());
        EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
        text = fromUtf8(text.substr(3));
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : splitLines(text)) {
            std::vector<std::string> cells;
            std::size_t start = 0;
            for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
                cells.push_back(line.substr(start, comma - start));
            cells.push_back(line.substr(start));
            rows.push_back(cells);
        }
        return rows;
    }

    // An attempt left "sending" by an earlier process that ended mid-request.
    void seedSendingAttempt(const SiteProfile& site, const std::filesystem::path& file, const std::string& title)
    {
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir));
        ASSERT_FALSE(ledger.beginRun().empty());
        ASSERT_GT(ledger.beginAttempt({site.domain, site.user}, contentHash(readFile(file)),
                                      fromUtf8(file.filename().string()), title, 2, ""),
                  0);
    }

    LedgerHistory historyOf(const SiteProfile& site, const std::filesystem::path& file)
    {
        PublishLedger ledger;
        EXPECT_TRUE(ledger.open(dir));
        return ledger.history({site.domain, site.user}, contentHash(readFile(file)));
    }
};

TEST_F(LedgerRunTest, ASecondRunSkipsWhatIsOnTheSiteUnlessNoRepeatIsOff)
{
    const struct {
        bool noRepeat;
        std::size_t onTheSite; // after two runs over three articles
        int skipped;           // in the second run
    } cases[] = {{true, 3, 3}, {false, 6, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noRepeat);
        list.clear();
        std::filesystem::remove_all(dir / toUtf8(PublishLedger::fileName()));
        auto& fake = addFake();
        addSite(fake, makeArticles("a" + std::to_string(c.noRepeat), 3));
        options.update([&](RunOptionValues& v) { v.noRepeat = c.noRepeat; });
        makeController();
        EXPECT_EQ(runOnce(true).publishedTotal, 3);
        const RunSummary second = runOnce(true);
        EXPECT_EQ(fake.articles().size(), c.onTheSite);
        EXPECT_EQ(second.skippedTotal, c.skipped);
        EXPECT_EQ(countPrefix(messages(0), "已发布过，跳过："), c.skipped);
        fake.stop();
    }
}

// A ledger that cannot be opened: with "不重复发布" (or a retry of the last failures) the run does not
// start, not even a login, and says why and what to do; without them it goes ahead and says so.
TEST_F(LedgerRunTest, AnUnopenableLedgerStopsTheRunBeforeAnythingGoesOutUnlessNoRepeatIsOff)
{
    const auto ledgerFile = dir / toUtf8(PublishLedger::fileName());
    struct Case {
        const char* name;
        bool noRepeat, retryFailedOnly;
        bool damaged;       // the file is not a database; otherwise another process holds the ledger
        const char* logged; // the run-wide line, after "发布记录打不开（reason），"
    };
    const Case cases[] = {
        {"held, no repeat", true, false, false,
         "为防止重复发布，本次不更新。另一个程序正在使用这个运行目录，请等它结束后再运行："},
        {"held, retry", false, true, false, "为防止重复发布，本次不更新。另一个程序正在使用这个运行目录"},
        {"damaged, no repeat", true, false, true, "为防止重复发布，本次不更新。发布记录文件已损坏："},
        {"held, repeats allowed", false, false, false, "本次照常更新，但不能防止重复发布"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear();
        std::filesystem::remove_all(ledgerFile);
        auto& fake = addFake();
        addSite(fake, makeArticles(std::string("u") + std::to_string(&c - cases), 2));
        options.update([&](RunOptionValues& v) {
            v.noRepeat = c.noRepeat;
            v.retryFailedOnly = c.retryFailedOnly;
        });
        makeController();
        PublishLedger other;
        if (c.damaged)
            writeFile(ledgerFile, std::string(8192, 'x'));
        else
            ASSERT_TRUE(other.open(dir));
        const std::string reason = c.damaged ? "file is not a database" : "database is locked";
        const std::string line = "发布记录打不开（" + reason + "），" + c.logged;
        const int before = countPrefix(sink.messagesOf("全局"), line);
        const RunSummary summary = runOnce(true);
        EXPECT_EQ(countPrefix(sink.messagesOf("全局"), line), before + 1);
        if (c.noRepeat || c.retryFailedOnly) {
            EXPECT_TRUE(fake.requests().empty());
            EXPECT_EQ(summary.publishedTotal, 0);
            EXPECT_EQ(summary.message.rfind("站群更新没有开始：发布记录打不开（" + reason + "）", 0), 0u)
                << summary.message;
            EXPECT_NE(summary.ledgerFailure.find(reason), std::string::npos);
            // The run report says why its site did nothing.
            const auto rows = reportRows(summary);
            ASSERT_GE(rows.size(), 2u);
            ASSERT_GE(rows[1].size(), 6u);
            EXPECT_EQ(rows[1][5], "本次没有更新：发布记录打不开（" + reason + "）");
            if (c.damaged) { // where the file is, and that moving it aside starts a new history
                EXPECT_NE(summary.message.find(fromUtf8(ledgerFile.string()) + "。把它移到别处后再运行"),
                          std::string::npos)
                    << summary.message;
            }
            EXPECT_EQ(summary.action, RunEndAction::ShowMessage);
        } else {
            EXPECT_EQ(summary.publishedTotal, 2);
            EXPECT_TRUE(summary.ledgerFailure.empty());
            EXPECT_EQ(summary.message.rfind("更新完成！", 0), 0u) << summary.message;
        }
        fake.stop();
    }
}

// Two runs of this program on one run directory (a drip publication beside a group update): the
// second waits for the first to give the ledger back, then runs; a stop ends the wait.
TEST_F(LedgerRunTest, ARunOfThisProgramWaitsForTheOtherRunHoldingTheLedger)
{
    auto& first = addFake();
    addSite(first, makeArticles("first", 0));
    first.setSlowAnswerMs(150);
    first.setFault(fakes::FakeFault::SlowAnswer);
    auto& second = addFake();
    SiteList secondList;
    secondList.append(addSite(second, makeArticles("second", 2)));
    list.at(1).enabled = false; // the second run's site is in its own list
    RecordingSink secondSink;

    const auto waitUntil = [](const std::function<bool()>& done) {
        for (int n = 0; n < 1000 && !done(); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    const auto waitLines = [&] { return countPrefix(secondSink.messagesOf("全局"), "发布记录正被本程序的另一个更新"); };
    for (const bool stopWhileWaiting : {false, true}) {
        SCOPED_TRACE(stopWhileWaiting ? "stopped while waiting" : "waits, then runs");
        // Articles of its own for each round, so the first run holds the ledger while it sends them.
        const std::string round = stopWhileWaiting ? "2" : "1";
        const auto folder = makeArticles("first" + round, 0);
        for (int n = 1; n <= 3; ++n)
            writeArticle(folder, numbered(n), "第 " + round + " 轮正文 " + std::to_string(n));
        list.at(0).articleDir = fromUtf8(folder.string());
        makeController().toggle(false);
        ASSERT_TRUE(waitUntil([&] { return LedgerHolders::process().heldHere(dir); }));
        RunController other(secondList, &store, dir, options, secondSink);
        other.setRequestTimeoutLimit(5);
        std::thread stopper;
        if (stopWhileWaiting)
            stopper = std::thread([&] {
                waitUntil([&] { return waitLines() == 2; });
                other.requestStop();
            });
        const RunSummary summary = other.run(false);
        if (stopper.joinable())
            stopper.join();
        controller->wait();
        EXPECT_EQ(waitLines(), stopWhileWaiting ? 2 : 1);
        if (!stopWhileWaiting) {
            EXPECT_TRUE(summary.ledgerFailure.empty()) << summary.ledgerFailure;
            EXPECT_EQ(summary.publishedTotal, 2);
            EXPECT_EQ(publishedTitles(first).size(), 3u);
        } else {
            EXPECT_EQ(summary.publishedTotal, 0);
        }
        EXPECT_FALSE(LedgerHolders::process().heldHere(dir));
    }
    EXPECT_EQ(publishedTitles(second).size(), 2u);
}

TEST_F(LedgerRunTest, AReadOnlyFolderIsLoggedAndItsFilesAreNotPublishedAgain)
{
    const auto folder = makeArticles("ro", 2);
    auto& fake = addFake();
    addSite(fake, folder).deleteUpdated = true;
    // Read-only for everyone; root deletes through permissions, so the folder is also made immutable.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool immutable = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    struct Restore {
        int fd;
        bool immutable;
        std::filesystem::path folder;
        ~Restore()
        {
            int f = 0;
            if (immutable && ::ioctl(fd, FS_IOC_GETFLAGS, &f) == 0) {
                f &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &f);
            }
            if (fd >= 0)
                ::close(fd);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
    } restore{fd, immutable, folder};
    const auto probe = folder / toUtf8(numbered(1) + ".txt");
    if (::access(folder.c_str(), W_OK) == 0 && !immutable)
        GTEST_SKIP() << "cannot make a folder read-only here";

    EXPECT_EQ(runOnce(true).publishedTotal, 2);
    EXPECT_TRUE(std::filesystem::exists(probe));
    EXPECT_EQ(countPrefix(messages(0), "删除已发布的文章文件失败：" + fromUtf8(folder.string())), 2);

    const RunSummary second = runOnce(true);
    EXPECT_EQ(second.publishedTotal, 0);
    EXPECT_EQ(fake.articles().size(), 2u);
    EXPECT_EQ(countPrefix(messages(0), "已发布过，删除文章文件：" + numbered(1) + ".txt"), 1);
    EXPECT_EQ(countPrefix(messages(0), "删除已发布的文章文件失败："), 4); // tried again, said again
}

TEST_F(LedgerRunTest, AnAttemptLeftOpenIsSettledByTheSitesArticleIndex)
{
    auto& fake = addFake();
    const auto folder = makeArticles("open", 3);
    SiteProfile& site = addSite(fake, folder);
    options.update([](RunOptionValues& v) { v.readOrder = true; });
    const auto file = [&](int n) { return folder / toUtf8(numbered(n) + ".txt"); };
    // Article 1 reached the back end before the process ended; article 2 did not.
    seedSendingAttempt(site, file(1), numbered(1));
    seedSendingAttempt(site, file(2), numbered(2));
    fake.addArticle(2, toUtf8(numbered(1)));

    // The index cannot be read (every session rejected after the login): nothing open is sent.
    fake.setFault(fakes::FakeFault::ExpiredSession);
    RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.unclearTotal, 2);
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 1u); // only article 3, refused
    EXPECT_EQ(countPrefix(messages(0), "上次发送结果不明，读不到站点文章列表，本次不发送："), 2);
    EXPECT_EQ(historyOf(site, file(1)).last.state, LedgerState::Unclear);

    fake.setFault(fakes::FakeFault::None);
    summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 2); // articles 2 and 3
    EXPECT_EQ(summary.skippedTotal, 1);
    EXPECT_EQ(countPrefix(messages(0), "上次发送结果不明，已在站点文章列表中找到，不再发送：" + numbered(1)), 1);
    std::vector<std::string> titles = publishedTitles(fake);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{numbered(1), numbered(2), numbered(3)}));
    const LedgerHistory h = historyOf(site, file(1));
    EXPECT_EQ(h.last.state, LedgerState::Posted);
    EXPECT_NE(h.last.address.find("show--cid-2-id-1.html"), std::string::npos) << h.last.address;
}

TEST_F(LedgerRunTest, AnAnswerLostAfterTheBackEndStoredTheArticleMakesNoSecondCopy)
{
    auto& fake = addFake();
    const auto folder = makeArticles("lost", 2);
    SiteProfile& site = addSite(fake, folder);
    fake.setFault(fakes::FakeFault::StoreThenDrop);
    options.update([](RunOptionValues& v) { v.retry = true; });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 2);
    EXPECT_EQ(summary.failedTotal, 0);
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 2u); // no retry went out
    std::vector<std::string> titles = publishedTitles(fake);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{numbered(1), numbered(2)}));
    EXPECT_EQ(countPrefix(messages(0), "发布应答丢失，但站点文章列表中已有此文，不再重发："), 2);
    EXPECT_EQ(historyOf(site, folder / toUtf8(numbered(1) + ".txt")).last.state, LedgerState::Posted);

    // The next run knows both are there.
    fake.setFault(fakes::FakeFault::None);
    EXPECT_EQ(runOnce(true).skippedTotal, 2);
    EXPECT_EQ(fake.articles().size(), 2u);
}

TEST_F(LedgerRunTest, TitlesSharingTheirInitialsPublishWithDistinctAliases)
{
    auto& fake = addFake();
    const auto folder = dir / "alias";
    for (const char* title : {"测试文章001", "测试文章002", "测试文章003"})
        writeArticle(folder, title, "正文" + std::string(title));
    SiteProfile& site = addSite(fake, folder);
    site.aliasMode = 1;
    options.update([](RunOptionValues& v) { v.readOrder = true; });
    const RunSummary summary = runOnce(false);
    EXPECT_EQ(summary.publishedTotal, 3);
    EXPECT_EQ(summary.failedTotal, 0);
    std::set<std::string> aliases;
    for (const auto& a : fake.articles()) {
        EXPECT_EQ(a.alias.rfind("cswz", 0), 0u) << a.alias;
        aliases.insert(a.alias);
    }
    EXPECT_EQ(aliases.size(), 3u);
    EXPECT_EQ(countPrefix(messages(0), "别名“cswz”不能用（已经被其它内容别名使用），改用“cswz_"), 2);
    EXPECT_EQ(countPrefix(messages(0), "更新失败："), 0);
}

TEST_F(LedgerRunTest, AQuickStartAndStopNeverPublishes)
{
    auto& fake = addFake();
    addSite(fake, makeArticles("quick", 3));
    for (bool independent : {true, false}) {
        options.update([&](RunOptionValues& v) { v.independentMode = independent; });
        makeController();
        for (int n = 0; n < 10; ++n) {
            ASSERT_TRUE(controller->toggle(false));
            EXPECT_FALSE(controller->toggle(false)); // the stop, at once
            controller->wait();
        }
    }
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 0u);
    EXPECT_TRUE(fake.articles().empty());
}

TEST_F(LedgerRunTest, ADryRunSendsNothingAndWritesThePreviews)
{
    auto& fake = addFake();
    const auto folder = makeArticles("dry", 3);
    SiteProfile& site = addSite(fake, folder);
    site.deleteUpdated = true;
    site.aliasMode = 1;
    site.customTitles = true;
    site.customTitlesDeleteUsed = true;
    site.customTitleList = "甲标题\r\n乙标题\r\n丙标题";
    options.update([](RunOptionValues& v) { v.dryRun = true; });
    const RunSummary summary = runOnce(true);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(summary.publishedTotal, 0);
    EXPECT_EQ(summary.previewTotal, 3);
    // The progress counts the pages as a dry run's, so the bar and the last line end at 3 of 3.
    const ProgressTotals figures = controller->progress().totals();
    EXPECT_EQ(figures.published, 3);
    EXPECT_EQ(figures.planned, 3);
    EXPECT_EQ(progressCountsText(figures), "已预览 3 / 计划 3（失败 0，不明 0，跳过 0）");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3); // nothing deleted
    EXPECT_EQ(list.at(0).customTitleList, "甲标题\r\n乙标题\r\n丙标题");        // no title used up
    EXPECT_FALSE(std::filesystem::exists(dir / toUtf8(PublishLedger::fileName())));
    EXPECT_EQ(countPrefix(messages(0), "刷新XML地图.."), 0);

    ASSERT_FALSE(summary.previewPath.empty());
    const std::filesystem::path index = summary.previewPath.path();
    const std::string indexText = fromUtf8(readFile(index));
    int pages = 0;
    for (const auto& e : std::filesystem::directory_iterator(index.parent_path())) {
        if (e.path() == index)
            continue;
        ++pages;
        const std::string page = fromUtf8(readFile(e.path()));
        EXPECT_NE(page.find("<td>2</td>"), std::string::npos); // the category
        EXPECT_NE(page.find("<td>作者</td>"), std::string::npos);
        EXPECT_NE(page.find("标题</title>"), std::string::npos); // a custom title
    }
    EXPECT_EQ(pages, 3);
    for (const char* title : {"甲标题", "乙标题", "丙标题"})
        EXPECT_NE(indexText.find(title), std::string::npos) << title;
}

TEST_F(LedgerRunTest, TheReportAgreesWithTheSummaryTableAndRetryFailedSendsOnlyThoseArticles)
{
    auto& good = addFake();
    auto& partly = addFake();
    addSite(good, makeArticles("g", 2));
    const auto folder = makeArticles("p", 1);
    writeArticle(folder, "[#9#]无此分类", "正文 九");
    writeArticle(folder, "[#8#]也无此分类", "正文 八");
    addSite(partly, folder);
    SiteProfile& wrong = addSite(addFake(), makeArticles("w", 1));
    wrong.password = "wrong";
    options.update([](RunOptionValues& v) { v.noRepeat = false; });
    const RunSummary first = runOnce(true);
    EXPECT_EQ(first.publishedTotal, 3);
    EXPECT_EQ(first.failedTotal, 2);
    EXPECT_EQ(first.sitesFailed, 1);

    const auto rows = reportRows(first);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "站点");
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const auto& cells = rows[static_cast<std::size_t>(row) + 1];
        ASSERT_EQ(cells.size(), 9u);
        EXPECT_EQ(cells[0], list.at(row).rowText());
        // The published count is the one of the summary table's line for the site.
        const auto lines = messages(row);
        const auto summaryLine = std::find_if(lines.begin(), lines.end(),
                                              [](const std::string& l) { return l.rfind("实际更新 ", 0) == 0; });
        ASSERT_NE(summaryLine, lines.end());
        EXPECT_EQ(summaryLine->rfind("实际更新 " + cells[1] + " 篇", 0), 0u) << *summaryLine;
        EXPECT_EQ(cells[2], std::to_string(countPrefix(lines, "更新失败：")));
    }
    EXPECT_EQ(rows[3][5], "登录失败");
    EXPECT_EQ(rows[2][5].rfind("更新失败：分类ID不存在！", 0), 0u) << rows[2][5];

    // The missing categories now exist: a retry sends the two failed articles and nothing else,
    // although the option to skip what is on the site is off.
    auto cats = partly.categories();
    cats.push_back({8, 0, "八", false, {}, {}, {}, {}, {}, {}, {}});
    cats.push_back({9, 0, "九", false, {}, {}, {}, {}, {}, {}, {}});
    partly.setCategories(cats);
    options.update([](RunOptionValues& v) { v.retryFailedOnly = true; });
    const RunSummary retry = runOnce(true);
    EXPECT_EQ(retry.publishedTotal, 2);
    EXPECT_EQ(good.articles().size(), 2u);
    std::vector<std::string> titles = publishedTitles(partly);
    std::vector<std::string> expected = {"也无此分类", "文章01", "无此分类"};
    std::sort(titles.begin(), titles.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
}

} // namespace
} // namespace sq::testing
