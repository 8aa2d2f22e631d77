#include "ledger/AttemptLog.h"
#include "ledger/ContentHash.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sq {
namespace {

class PublishLedgerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("sq-ledger-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(rd()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs work on a ledger in a child process that is killed with SIGKILL right after it, the
    // ledger still open, as a crash ends a program; work returns false when something it needed
    // failed (the test then fails).
    static void runAndKill(const std::function<bool(PublishLedger&)>& work)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PublishLedger ledger;
            if (!work(ledger))
                _exit(1);
            ::raise(SIGKILL);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }

    std::filesystem::path dir;
    const LedgerSite siteA{"a.test", "admin"};
    const LedgerSite siteB{"a.test", "editor"}; // same domain, another user: another site
};

TEST_F(PublishLedgerTest, AttemptsMoveThroughTheirStatesPerSiteAndArticle)
{
    PublishLedger ledger;
    ASSERT_TRUE(ledger.open(dir)) << ledger.error();
    const std::string run = ledger.beginRun();
    ASSERT_FALSE(run.empty());

    const std::string hash = contentHash("正文");
    EXPECT_FALSE(ledger.history(siteA, hash).any);

    const auto first = ledger.beginAttempt(siteA, hash, "文章01.txt", "标题'; DROP TABLE attempts; --", 7, "bt");
    ASSERT_GT(first, 0);
    LedgerHistory h = ledger.history(siteA, hash);
    ASSERT_TRUE(h.any);
    EXPECT_EQ(h.last.state, LedgerState::Sending);
    EXPECT_EQ(h.last.title, "标题'; DROP TABLE attempts; --");
    EXPECT_EQ(h.last.fileName, "文章01.txt");
    EXPECT_EQ(h.last.category, 7);
    EXPECT_EQ(h.last.alias, "bt");
    EXPECT_EQ(h.last.runId, run);
    EXPECT_FALSE(h.last.runStart.empty());
    EXPECT_FALSE(h.everPosted);

    ASSERT_TRUE(ledger.markFailed(first, "分类ID不能为空！"));
    const auto second = ledger.beginAttempt(siteA, hash, "文章01.txt", "标题", 7, "bt");
    ASSERT_TRUE(ledger.markPosted(second, "http://a.test/show-1.html"));
    // A third attempt (the no-repeat option off) that fails leaves the article known as posted.
    const auto third = ledger.beginAttempt(siteA, hash, "文章01.txt", "标题", 7, "bt");
    ASSERT_TRUE(ledger.markFailed(third, "超时"));

    h = ledger.history(siteA, hash);
    EXPECT_EQ(h.last.id, third);
    EXPECT_EQ(h.last.state, LedgerState::Failed);
    EXPECT_EQ(h.last.reason, "超时");
    EXPECT_TRUE(h.everPosted);
    // The other user of the same domain and another content know nothing of it.
    EXPECT_FALSE(ledger.history(siteB, hash).any);
    EXPECT_FALSE(ledger.history(siteA, contentHash("别的正文")).any);

    // The same, read for the whole site at once.
    const auto known = ledger.siteArticles(siteA);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known.at(hash).lastId, third);
    EXPECT_EQ(known.at(hash).lastState, LedgerState::Failed);
    EXPECT_TRUE(known.at(hash).everPosted);
    EXPECT_TRUE(ledger.siteArticles(siteB).empty());
    EXPECT_EQ(ledger.attempt(second).title, "标题");
    EXPECT_EQ(ledger.attempt(999).id, 0);

    const auto posted = ledger.postedAttempts();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].address, "http://a.test/show-1.html");
    EXPECT_EQ(ledger.attemptsOfRun(run).size(), 3u);
    EXPECT_TRUE(ledger.postedAttempts(&siteB).empty());
}

TEST_F(PublishLedgerTest, SendingRowsOfAKilledProcessBecomeUnclearAtTheNextRun)
{
    const std::string hash = contentHash("正文");
    // Killed mid-request, as far as the ledger knows.
    ASSERT_NO_FATAL_FAILURE(runAndKill([&](PublishLedger& ledger) {
        return ledger.open(dir) && !ledger.beginRun().empty() && ledger.beginAttempt(siteA, hash, "f.txt", "t", 2, "") != 0;
    }));

    PublishLedger ledger;
    ASSERT_TRUE(ledger.open(dir));
    EXPECT_EQ(ledger.history(siteA, hash).last.state, LedgerState::Sending); // nothing settled before a run
    const std::string killedRun = ledger.history(siteA, hash).last.runId;
    const std::string run = ledger.beginRun();
    EXPECT_EQ(ledger.previousRunId(), killedRun);
    // The new run's own open attempt stays sending; the dead run's one is unclear.
    const auto mine = ledger.beginAttempt(siteA, contentHash("新的"), "g.txt", "u", 2, "");
    const LedgerHistory h = ledger.history(siteA, hash);
    EXPECT_EQ(h.last.state, LedgerState::Unclear);
    EXPECT_FALSE(h.last.reason.empty());
    EXPECT_EQ(ledger.history(siteA, contentHash("新的")).last.state, LedgerState::Sending);

    // An unclear attempt found on the site later is posted after all.
    ASSERT_TRUE(ledger.markPosted(h.last.id, "http://a.test/x.html"));
    EXPECT_TRUE(ledger.history(siteA, hash).everPosted);
    EXPECT_GT(mine, h.last.id);
}

// New attempts and state changes are committed a few at a time, by flush() or by a read; a kill keeps
// every attempt (the attempt log holds those not yet committed) and leaves those whose change was
// still queued sending, which the next run settles like any lost answer.
TEST_F(PublishLedgerTest, AKillKeepsEveryAttemptAndOnlyQueuedChangesAreLeftSending)
{
    const std::string one = contentHash("一"), two = contentHash("二"), three = contentHash("三");
    ASSERT_NO_FATAL_FAILURE(runAndKill([&](PublishLedger& ledger) {
        if (!ledger.open(dir) || ledger.beginRun().empty())
            return false;
        const auto a = ledger.beginAttempt(siteA, one, "1.txt", "一", 2, "");
        ledger.markPosted(a, "http://a.test/1.html");
        const auto b = ledger.beginAttempt(siteA, two, "2.txt", "二", 2, "");
        ledger.markFailed(b, "分类ID不能为空！");
        ledger.flush();
        const auto c = ledger.beginAttempt(siteA, three, "3.txt", "三", 2, ""); // only in the attempt log
        ledger.markPosted(c, "http://a.test/3.html");                           // still queued at the kill
        return a != 0 && b != 0 && c != 0;
    }));
    // A record cut short by the kill right after the last whole one is dropped, not misread.
    {
        const auto logFile = dir / (toUtf8(PublishLedger::fileName()) + "-attempts");
        std::ifstream in(logFile, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t intact = 0;
        // a and b are committed but still logged (the log is emptied once it is large; copying them
        // in again changes nothing); c is only logged.
        const auto logged = decodeLoggedAttempts(bytes, &intact);
        ASSERT_EQ(logged.size(), 3u);
        EXPECT_EQ(logged.back().title, toUtf8("三"));
        std::fstream out(logFile, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(intact));
        out << std::string("SQA1\x40\0\0\0garbage", 15);
    }

    PublishLedger ledger;
    ASSERT_TRUE(ledger.open(dir)) << ledger.error();
    const struct {
        const std::string& hash;
        LedgerState state;
    } expected[] = {{one, LedgerState::Posted}, {two, LedgerState::Failed}, {three, LedgerState::Sending}};
    for (const auto& e : expected) {
        const LedgerHistory h = ledger.history(siteA, e.hash);
        EXPECT_TRUE(h.any) << e.hash;
        EXPECT_EQ(h.last.state, e.state) << e.hash;
    }
    EXPECT_EQ(ledger.history(siteA, one).last.address, "http://a.test/1.html");
    EXPECT_EQ(ledger.history(siteA, three).last.title, "三");
    // Ids go on after the recovered ones.
    ledger.beginRun();
    EXPECT_GT(ledger.beginAttempt(siteA, contentHash("四"), "4.txt", "四", 2, ""), ledger.history(siteA, three).last.id);
}

// Changes still queued are written when the ledger closes and seen by every read before that.
TEST_F(PublishLedgerTest, QueuedChangesAreReadBackAndWrittenAtClose)
{
    const std::string hash = contentHash("正文");
    {
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir));
        ledger.beginRun();
        const auto id = ledger.beginAttempt(siteA, hash, "f.txt", "t", 2, "");
        ASSERT_TRUE(ledger.markPosted(id, "http://a.test/f.html"));
        EXPECT_EQ(ledger.siteArticles(siteA).at(hash).lastState, LedgerState::Posted);
        ASSERT_TRUE(ledger.markUnclear(id, "无应答"));
    }
    PublishLedger ledger;
    ASSERT_TRUE(ledger.open(dir));
    const LedgerHistory h = ledger.history(siteA, hash);
    EXPECT_EQ(h.last.state, LedgerState::Unclear);
    EXPECT_TRUE(h.everPosted == false);
    EXPECT_EQ(h.last.address, "http://a.test/f.html");
}

TEST_F(PublishLedgerTest, FailedInRunListsArticlesWhoseLatestAttemptFailedThere)
{
    std::string previous;
    {
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir));
        previous = ledger.beginRun();
        const struct {
            const char* body;
            const LedgerSite* site;
            std::vector<bool> outcomes; // posted (true) or failed, attempt by attempt
        } cases[] = {
            {"a", &siteA, {false}},       // failed: listed
            {"b", &siteA, {true}},        // posted: not listed
            {"c", &siteA, {false, true}}, // failed, then posted: not listed
            {"d", &siteA, {true, false}}, // posted, then a failed repeat: listed (its latest row failed)
            {"e", &siteB, {false}},       // another site
        };
        for (const auto& c : cases) {
            for (bool posted : c.outcomes) {
                const auto id = ledger.beginAttempt(*c.site, contentHash(c.body), c.body, c.body, 1, "");
                posted ? ledger.markPosted(id, "") : ledger.markFailed(id, "no");
            }
        }
    }
    PublishLedger ledger;
    ASSERT_TRUE(ledger.open(dir));
    EXPECT_EQ(ledger.previousRunId(), previous); // before the new run begins: the last one
    ledger.beginRun();
    EXPECT_EQ(ledger.previousRunId(), previous);
    EXPECT_EQ(ledger.failedInRun(previous, siteA), (std::set<std::string>{contentHash("a"), contentHash("d")}));
    EXPECT_EQ(ledger.failedInRun(previous, siteB), (std::set<std::string>{contentHash("e")}));
    EXPECT_TRUE(ledger.failedInRun(ledger.runId(), siteA).empty());
}

TEST_F(PublishLedgerTest, ConcurrentWritersAllLandUnderTheirOwnIds)
{
    // Many sites at once, so new attempts are committed in groups: each caller must get the id of
    // its own row, and the changes of one attempt must land in the order they were made.
    PublishLedger ledger;
    ASSERT_TRUE(ledger.open(dir));
    const std::string run = ledger.beginRun();
    constexpr int kThreads = 24, kEach = 40;
    std::vector<std::vector<std::pair<std::int64_t, std::string>>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const LedgerSite site{"s" + std::to_string(t) + ".test", "admin"};
            for (int n = 0; n < kEach; ++n) {
                const std::string title = site.domain + " " + std::to_string(n);
                const auto id = ledger.beginAttempt(site, contentHash(title), "f", title, 1, "");
                ledger.markFailed(id, "first");
                ledger.markPosted(id, "http://x/" + std::to_string(n));
                made[static_cast<std::size_t>(t)].emplace_back(id, title);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    std::set<std::int64_t> ids;
    for (const auto& list : made) {
        for (const auto& [id, title] : list) {
            ASSERT_GT(id, 0);
            ids.insert(id);
            const LedgerAttempt a = ledger.attempt(id);
            EXPECT_EQ(a.title, title);
            EXPECT_EQ(a.contentHash, contentHash(title));
            EXPECT_EQ(a.state, LedgerState::Posted) << title;
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(ledger.postedAttempts().size(), ids.size());
    EXPECT_EQ(ledger.attemptsOfRun(run).size(), ids.size());
}

TEST_F(PublishLedgerTest, AnUnopenableLedgerSaysWhyAndRecordsNothing)
{
    const auto blocker = dir / "file";
    std::filesystem::create_directories(blocker / std::filesystem::path(toUtf8(PublishLedger::fileName())));
    PublishLedger ledger;
    EXPECT_FALSE(ledger.open(blocker));
    EXPECT_FALSE(ledger.error().empty());
    EXPECT_TRUE(ledger.beginRun().empty());
    EXPECT_EQ(ledger.beginAttempt(siteA, "h", "f", "t", 1, ""), 0);
    EXPECT_FALSE(ledger.markPosted(1, ""));
    EXPECT_FALSE(ledger.history(siteA, "h").any);
}

TEST(ContentHashTest, IsTheSha256OfTheBytes)
{
    EXPECT_EQ(contentHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(contentHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(contentHashOfFile("/nonexistent/file.txt"), "");
}

} // namespace
} // namespace sq
