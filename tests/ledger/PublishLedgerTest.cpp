#include "ledger/PublishLedger.h"
#include "ledger/ContentHash.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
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
    EXPECT_FALSE(ledger.markPosted(first + 100, "")); // no such attempt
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
    std::unordered_map<std::string, LedgerBrief> known;
    ASSERT_TRUE(ledger.siteArticles(siteA, known));
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known.at(hash).lastId, third);
    EXPECT_EQ(known.at(hash).lastState, LedgerState::Failed);
    EXPECT_TRUE(known.at(hash).everPosted);
    EXPECT_TRUE(ledger.siteArticles(siteB, known));
    EXPECT_TRUE(known.empty());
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

// Every state change is committed before its call returns: a kill right after the calls loses none,
// and an attempt whose answer never came stays sending. A side file an earlier version kept beside
// the database is removed, and the database opens as it is.
TEST_F(PublishLedgerTest, AKillRightAfterTheCallsLosesNoStateChange)
{
    const std::string one = contentHash("一"), two = contentHash("二"), three = contentHash("三"),
                      four = contentHash("四");
    ASSERT_NO_FATAL_FAILURE(runAndKill([&](PublishLedger& ledger) {
        if (!ledger.open(dir) || ledger.beginRun().empty())
            return false;
        const auto a = ledger.beginAttempt(siteA, one, "1.txt", "一", 2, "");
        const auto b = ledger.beginAttempt(siteA, two, "2.txt", "二", 2, "");
        const auto c = ledger.beginAttempt(siteA, three, "3.txt", "三", 2, ""); // its answer never came
        const auto d = ledger.beginAttempt(siteA, four, "4.txt", "四", 2, "");
        return a && b && c && d && ledger.markPosted(a, "http://a.test/1.html") &&
               ledger.markFailed(b, "分类ID不能为空！") && ledger.markPosted(d, "http://a.test/4.html") &&
               ledger.markUnclear(d, "无应答");
    }));
    const auto sideFile = dir / (toUtf8(PublishLedger::fileName()) + "-attempts");
    std::ofstream(sideFile, std::ios::binary) << std::string("SQA1\x40\0\0\0garbage", 15);

    PublishLedger ledger;
    ASSERT_TRUE(ledger.open(dir)) << ledger.error();
    EXPECT_FALSE(std::filesystem::exists(sideFile));
    const struct {
        const std::string& hash;
        LedgerState state;
    } expected[] = {{one, LedgerState::Posted},
                    {two, LedgerState::Failed},
                    {three, LedgerState::Sending},
                    {four, LedgerState::Unclear}};
    for (const auto& e : expected) {
        const LedgerHistory h = ledger.history(siteA, e.hash);
        EXPECT_TRUE(h.any) << e.hash;
        EXPECT_EQ(h.last.state, e.state) << e.hash;
    }
    EXPECT_EQ(ledger.history(siteA, one).last.address, "http://a.test/1.html");
    EXPECT_EQ(ledger.history(siteA, two).last.reason, "分类ID不能为空！");
    EXPECT_EQ(ledger.history(siteA, four).last.address, "http://a.test/4.html"); // kept by the later change
    EXPECT_EQ(ledger.history(siteA, three).last.title, "三");
    // Ids go on after the earlier ones.
    ledger.beginRun();
    EXPECT_GT(ledger.beginAttempt(siteA, contentHash("五"), "5.txt", "五", 2, ""), ledger.history(siteA, four).last.id);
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
    // Many sites at once on one connection: each caller must get the id of its own row, and the
    // changes of one attempt must land in the order they were made.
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
    const auto file = [](const std::filesystem::path& runDir) {
        return runDir / std::filesystem::path(toUtf8(PublishLedger::fileName()));
    };
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        LedgerFault fault;
        const char* reason; // SQLite's words
    };
    const Case cases[] = {
        {"a folder in its place", [&](const auto& d) { std::filesystem::create_directories(file(d)); },
         LedgerFault::NotWritable, "unable to open database file"},
        {"damaged",
         [&](const auto& d) {
             std::filesystem::create_directories(d);
             std::ofstream(file(d), std::ios::binary) << std::string(8192, 'x');
         },
         LedgerFault::Damaged, "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runDir = dir / c.name;
        c.make(runDir);
        PublishLedger ledger;
        EXPECT_FALSE(ledger.open(runDir));
        EXPECT_EQ(ledger.error().bytes(), c.reason);
        EXPECT_EQ(ledger.fault(), c.fault);
        EXPECT_TRUE(ledger.beginRun().empty());
        EXPECT_EQ(ledger.beginAttempt(siteA, "h", "f", "t", 1, ""), 0);
        EXPECT_FALSE(ledger.markPosted(1, ""));
        EXPECT_FALSE(ledger.history(siteA, "h").any);
    }
}

// Two processes on one run directory: the second cannot open the ledger while the first holds it,
// and says so; once the first has ended, it can.
TEST_F(PublishLedgerTest, ASecondProcessIsRefusedWhileTheFirstHoldsTheLedger)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        PublishLedger ledger;
        const char ok = ledger.open(dir) && !ledger.beginRun().empty() ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, '1');
    {
        PublishLedger second;
        EXPECT_FALSE(second.open(dir));
        EXPECT_EQ(second.fault(), LedgerFault::Busy) << second.error();
        EXPECT_EQ(second.error().bytes(), "database is locked");
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    PublishLedger second;
    EXPECT_TRUE(second.open(dir)) << second.error();
}

// The ledger's file system runs full while attempts are written: the write that does not fit fails
// with SQLite's own reason (never a follow-on one such as a failed rollback), everything committed
// before it is there, and once space is back the ledger goes on. In a child process, on a file system
// of its own (a small tmpfs in a user namespace, where the system allows one; otherwise a cap on the
// size of the files it writes, which SQLite reports as "disk I/O error" or, for a write cut short,
// "database or disk is full").
TEST_F(PublishLedgerTest, AFullDiskFailsTheWriteWithSQLitesReasonAndLosesNothingCommitted)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const auto disk = dir / "disk";
    std::filesystem::create_directories(disk);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        std::string out;
        const auto say = [&](const std::string& key, const std::string& value) { out += key + "=" + value + "\n"; };
        const auto writeFile = [](const char* path, const std::string& text) {
            std::ofstream f(path);
            f << text;
            f.close();
            return f.good();
        };
        const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
        const bool tmpfs = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeFile("/proc/self/setgroups", "deny") &&
                           writeFile("/proc/self/uid_map", "0 " + uid + " 1") &&
                           writeFile("/proc/self/gid_map", "0 " + gid + " 1") &&
                           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") == 0;
        rlimit cap{};
        getrlimit(RLIMIT_FSIZE, &cap);
        const rlim_t unlimited = cap.rlim_cur;
        if (!tmpfs) {
            signal(SIGXFSZ, SIG_IGN);
            cap.rlim_cur = 256 * 1024;
            setrlimit(RLIMIT_FSIZE, &cap);
        }
        say("tmpfs", tmpfs ? "1" : "0");
        int attempts = 0, posted = 0;
        {
            PublishLedger ledger;
            if (!ledger.open(disk) || ledger.beginRun().empty())
                _exit(3);
            for (int n = 0; n < 100000; ++n) {
                const std::string title = "标题 " + std::to_string(n) + std::string(200, 'x');
                const auto id = ledger.beginAttempt(siteA, contentHash(title), "f.txt", title, 1, "");
                if (id == 0)
                    break;
                ++attempts;
                if (!ledger.markPosted(id, "http://a.test/" + std::to_string(n) + ".html"))
                    break;
                ++posted;
            }
            say("attempts", std::to_string(attempts));
            say("posted", std::to_string(posted));
            say("reason", ledger.error().bytes());
            say("fault", std::to_string(static_cast<int>(ledger.fault())));
            say("runFailed", ledger.failedSinceRunBegan() ? "1" : "0");
            // A run's first commit, two statements in one transaction: its COMMIT's own reason.
            say("beginRun", ledger.beginRun());
            say("beginRunReason", ledger.error().bytes());
        }
        // Still full: what was committed is all there.
        {
            PublishLedger ledger;
            say("reopened", ledger.open(disk) ? "1" : "0");
            say("rows", std::to_string(ledger.attemptsOfRun(ledger.previousRunId()).size()));
            say("postedRows", std::to_string(ledger.postedAttempts().size()));
        }
        // Space is back.
        if (tmpfs) {
            mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=4m");
        } else {
            cap.rlim_cur = unlimited;
            setrlimit(RLIMIT_FSIZE, &cap);
        }
        {
            PublishLedger ledger;
            const bool ok = ledger.open(disk) && !ledger.beginRun().empty() &&
                            ledger.beginAttempt(siteA, contentHash("新"), "g.txt", "新", 1, "") > 0;
            say("afterSpace", ok ? "1" : ledger.error().bytes());
        }
        const bool written = write(report[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        _exit(written ? 0 : 1);
    }
    close(report[1]);
    std::string text;
    char buf[4096];
    for (ssize_t got; (got = read(report[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
    std::map<std::string, std::string> got;
    for (const std::string& line : splitText(text, "\n"))
        if (const auto eq = line.find('='); eq != std::string::npos)
            got[line.substr(0, eq)] = line.substr(eq + 1);
    SCOPED_TRACE(text);

    const bool tmpfs = got["tmpfs"] == "1";
    if (tmpfs) {
        EXPECT_EQ(got["reason"], "database or disk is full");
        EXPECT_EQ(got["fault"], std::to_string(static_cast<int>(LedgerFault::DiskFull)));
        EXPECT_EQ(got["beginRunReason"], "database or disk is full");
    } else {
        std::printf("[ note ] no user namespace here: the file system was filled with a file size cap (%s)\n",
                    got["reason"].c_str());
        for (const char* key : {"reason", "beginRunReason"})
            EXPECT_TRUE(got[key] == "database or disk is full" || got[key] == "disk I/O error") << key;
    }
    EXPECT_EQ(got["runFailed"], "1");
    EXPECT_EQ(got["beginRun"], "");
    const int attempts = std::stoi(got["attempts"]), posted = std::stoi(got["posted"]);
    EXPECT_GT(posted, 10);
    EXPECT_EQ(got["reopened"], "1");
    // Every attempt whose call succeeded is there, in the state it last committed.
    EXPECT_EQ(got["rows"], std::to_string(attempts));
    EXPECT_EQ(got["postedRows"], std::to_string(posted));
    EXPECT_EQ(got["afterSpace"], "1");
}

TEST(ContentHashTest, IsTheSha256OfTheBytes)
{
    EXPECT_EQ(contentHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(contentHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(contentHashOfFile("/nonexistent/file.txt"), "");
}

} // namespace
} // namespace sq
