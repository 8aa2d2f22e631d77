// The real sitequill-cli program running a group update against fake back ends on 127.0.0.1 that
// fail in the ways real ones do. For every fault: the program ends by itself with exit code 0 or 2,
// the log says what happened, the summary's counters match what the back ends hold, every article
// file is still there unless a back end has it, and the settings file still loads.
#include "ProgramOnFakesFixture.h"
#include "cms/AdminLogin.h"
#include "cms/CmsSite.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace sq::testing {
namespace {

class FaultMatrixTest : public ProgramOnFakesFixture {};

TEST_F(FaultMatrixTest, BackEndThatNeverAnswersProperlyLeavesEveryArticle)
{
    struct Case {
        const char* name;
        std::function<void(fakes::FakeTwcms&)> fault;
    };
    const Case cases[] = {
        {"refused", [](fakes::FakeTwcms& f) { f.refuseConnections(); }},
        {"http500", [](fakes::FakeTwcms& f) { f.setFault(fakes::FakeFault::Http500); }},
        {"garbage", [](fakes::FakeTwcms& f) { f.setFault(fakes::FakeFault::Garbage); }},
        {"truncated", [](fakes::FakeTwcms& f) { f.setFault(fakes::FakeFault::Truncated); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        fakes::FakeTwcms& fake = setUpSite(3);
        c.fault(fake);
        const RunResult r = runCli();
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(logged(r, "登录失败，正在重试..")) << toUtf8(r.output);
        EXPECT_TRUE(logged(r, "经过多次重试依然登录失败！将被忽略更新！")) << toUtf8(r.output);
        fake.resume();
        fake.setFault(fakes::FakeFault::None);
        const Counters counters = expectNothingLost(r);
        EXPECT_EQ(counters.sitesNotPrepared, 1);
        EXPECT_TRUE(fake.articles().empty());
    }
}

TEST_F(FaultMatrixTest, LoginLockoutIsALoginFailure)
{
    fakes::FakeTwcmsOptions options;
    options.password = "another";
    options.maxFailedLogins = 2;
    fakes::FakeTwcms& fake = setUpSite(2, options);
    // Two wrong passwords from this address before the run: the back end locks it out. The run
    // does not try again (that would only prolong the lock-out).
    auto wrong = makeSessionSite(fake.host(), "admin", "wrong", 0, "admin", false);
    for (int n = 0; n < 2; ++n)
        EXPECT_FALSE(login(*wrong, dir));
    const RunResult r = runCli();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(logged(r, "后台因密码错误次数太多已锁定本机的登录")) << toUtf8(r.output);
    EXPECT_EQ(fake.countRequests("index-login"), 4u + 2u); // a GET and a POST each, the run's included
    EXPECT_EQ(expectNothingLost(r).sitesNotPrepared, 1);
    EXPECT_TRUE(fake.articles().empty());
}

TEST_F(FaultMatrixTest, FaultsInTheMiddleOfARun)
{
    struct Case {
        const char* name;
        std::function<void(fakes::FakeTwcms&)> fault;
        const char* logged; // nullptr: some articles fail or stay unclear
    };
    const Case cases[] = {
        {"session expired", [](fakes::FakeTwcms& f) { f.expireSessions(); }, nullptr},
        // The server goes down for two seconds: the site pauses and goes on; nothing fails.
        {"back end down for a while",
         [](fakes::FakeTwcms& f) {
             f.refuseConnections();
             std::this_thread::sleep_for(std::chrono::seconds(2));
             f.resume();
         },
         "本站点暂停发布"},
        {"http500", [](fakes::FakeTwcms& f) { f.setFault(fakes::FakeFault::Http500); }, nullptr},
        {"garbage", [](fakes::FakeTwcms& f) { f.setFault(fakes::FakeFault::Garbage); }, nullptr},
        // Every answer after the first publication is lost; the site's list shows each arrived.
        {"stored, then dropped", [](fakes::FakeTwcms& f) { f.setFault(fakes::FakeFault::StoreThenDrop); },
         "发布应答丢失，但站点文章列表中已有此文，不再重发："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        fakes::FakeTwcms& fake = setUpSite(4);
        when([&fake] { return !fake.articles().empty(); }, [&] { c.fault(fake); });
        const RunResult r = runCli();
        stopWatchers();
        fake.resume();
        fake.setFault(fakes::FakeFault::None);
        const Counters counters = expectNothingLost(r);
        EXPECT_GE(counters.published, 1);
        if (c.logged) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(counters.published, 4);
            EXPECT_TRUE(logged(r, c.logged)) << toUtf8(r.output);
        } else {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_GE(counters.failed + counters.unclear, 1) << toUtf8(r.output);
            EXPECT_TRUE(logged(r, "更新失败：") || logged(r, "更新结果不明：")) << toUtf8(r.output);
        }
    }
}

// Three sites at once: one whose first answer never comes (the login page waits out its 30 s
// time-out and the login is tried again), one whose first answer comes a few seconds before that
// time-out, and one whose every answer is slow.
TEST_F(FaultMatrixTest, TimeOutsAndSlowAnswers)
{
    fakes::FakeTwcms& silent = addSite(2);
    fakes::FakeTwcms& late = addSite(2);
    fakes::FakeTwcms& slow = addSite(3);
    saveSettings();
    silent.setFault(fakes::FakeFault::TimeOut);
    when([&silent] { return silent.countRequests("") > 0; }, [&silent] { silent.setFault(fakes::FakeFault::None); });
    late.setSlowAnswerMs(26000);
    late.setFault(fakes::FakeFault::SlowAnswer);
    when([&late] { return late.countRequests("") > 0; }, [&late] { late.setFault(fakes::FakeFault::None); });
    slow.setSlowAnswerMs(400);
    slow.setFault(fakes::FakeFault::SlowAnswer);
    const RunResult r = runCli();
    stopWatchers();
    EXPECT_EQ(r.exitCode, 0) << toUtf8(r.output);
    const Counters counters = expectNothingLost(r);
    EXPECT_EQ(counters.published, 7);
    // The silent site's login was tried again, the late one's was not.
    auto linesOf = [&](const fakes::FakeTwcms& f, const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = r.output.find(f.host() + "(admin)\t" + text); at != std::string::npos;
             at = r.output.find(f.host() + "(admin)\t" + text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(linesOf(silent, "登录失败，正在重试.."), 1u) << toUtf8(r.output);
    EXPECT_EQ(linesOf(late, "登录失败，正在重试.."), 0u) << toUtf8(r.output);
    EXPECT_EQ(linesOf(slow, "登录失败，正在重试.."), 0u) << toUtf8(r.output);
    EXPECT_EQ(late.countRequests("index-login"), 2u); // the login page and the login, once each
}

TEST_F(FaultMatrixTest, FullDiskForTheLogAndTheSettingsFile)
{
    setUpSite(3);
    // The ledger cannot be created on this disk either: with "不重复发布" on the run would not start
    // (FullDiskTest); off, it goes ahead without the ledger and says so.
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        store.writeValue(sectionBasic(), "选择框不重复发布", SettingsStore::boolToStored(false), true);
        ASSERT_TRUE(store.saveFile());
    }
    auto readSettings = [&] {
        std::ifstream in(settingsFilePath(dir), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string before = readSettings();
    // Smaller than the settings file: its save at the start fails, and the log file fills early.
    const RunResult r = runCli(before.size() / 2);
    const Counters counters = expectNothingLost(r);
    EXPECT_EQ(counters.published, 3);
    EXPECT_TRUE(logged(r, "发布记录打不开（disk I/O error），本次照常更新，但不能防止重复发布") ||
                logged(r, "发布记录打不开（database or disk is full），本次照常更新，但不能防止重复发布"))
        << toUtf8(r.output);
    EXPECT_TRUE(logged(r, "日志文件写不进去（File too large），以后的日志只显示、不保存：")) << toUtf8(r.output);
    EXPECT_TRUE(logged(r, " 写不进去（File too large），本次更新对它的修改没有保存"))
        << toUtf8(r.output);
    // The summary still reached the screen, and the failed save is no success.
    EXPECT_TRUE(logged(r, "已停止更新，本次成功更新 3 篇")) << toUtf8(r.output);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(readSettings(), before); // the old file, whole
}

} // namespace
} // namespace sq::testing
