// The real sitequill-cli program running a group update against fake back ends on 127.0.0.1 that
// fail in the ways real ones do. For every fault: the program ends by itself with exit code 0 or 2,
// the log says what happened, the summary's total matches what the back end holds, every article
// file is still there unless the back end has it, and the settings file still loads.
#include "FakeTwcms.h"
#include "TestData.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sq {
namespace {

namespace fs = std::filesystem;
const char* const kCli = SQ_CLI_PROGRAM;

struct RunResult {
    int exitCode = -1;  // 128 + n when ended by signal n, -1 when it had to be killed
    std::string output; // internal text
};

// Counts of one run as its last lines give them.
struct Counters {
    int published = -1;
    int failed = 0, unclear = 0, sitesNotPrepared = 0;
};

Counters countersOf(const std::string& output)
{
    Counters c;
    const std::string total = "总更新了 ";
    const auto t = output.rfind(total);
    if (t != std::string::npos)
        c.published = std::atoi(output.c_str() + t + total.size());
    const auto n = output.find("not everything went out: ");
    if (n != std::string::npos)
        std::sscanf(output.c_str() + n, "not everything went out: %d failed, %d unclear, %d sites not prepared",
                    &c.failed, &c.unclear, &c.sitesNotPrepared);
    return c;
}

class FaultMatrixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("sq-fault-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        stopWatchers();
        for (Site& s : sites)
            s.fake->stop();
        sites.clear();
        fs::remove_all(dir);
    }
    // Between the cases of one test: everything afresh.
    void restart()
    {
        TearDown();
        SetUp();
    }

    struct Site {
        std::unique_ptr<fakes::FakeTwcms> fake;
        fs::path folder;
        int count = 0;
    };

    // A ticked site with `articles` files "文章N.txt", deleted once published, on a fake back end of
    // its own.
    fakes::FakeTwcms& addSite(int articles, fakes::FakeTwcmsOptions options = {})
    {
        Site s;
        s.fake = std::make_unique<fakes::FakeTwcms>(options);
        EXPECT_TRUE(s.fake->start());
        s.folder = dir / ("articles" + std::to_string(sites.size() + 1));
        fs::create_directories(s.folder);
        for (int n = 1; n <= articles; ++n)
            std::ofstream(s.folder / toUtf8(title(n) + ".txt"), std::ios::binary)
                << toUtf8("正文 " + std::to_string(n));
        s.count = articles;
        sites.push_back(std::move(s));
        return *sites.back().fake;
    }

    // Sites independent of one another, all at once, articles in read order.
    void saveSettings()
    {
        SiteList list;
        for (const Site& s : sites) {
            SiteProfile p;
            p.enabled = true;
            p.domain = s.fake->host();
            p.user = "admin";
            p.password = "admin888";
            p.adminPath = "admin";
            p.categoryIds = "2";
            p.articleDir = fromUtf8(s.folder.string());
            p.fileFilter = "*.txt";
            p.deleteUpdated = true;
            list.append(p);
        }
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        saveSites(store, list);
        store.writeValue(sectionBasic(), "单选框先后独立", SettingsStore::boolToStored(true), true);
        store.writeValue(sectionBasic(), "单选框同步循环", SettingsStore::boolToStored(false), true);
        store.writeValue(sectionBasic(), "编辑框同时站点数", std::to_string(sites.size()), true);
        store.writeValue(sectionBasic(), "选择框按读入顺序发布", SettingsStore::boolToStored(true), true);
        ASSERT_TRUE(store.saveFile());
    }

    // One site of `articles` articles, saved.
    fakes::FakeTwcms& setUpSite(int articles, fakes::FakeTwcmsOptions options = {})
    {
        fakes::FakeTwcms& fake = addSite(articles, options);
        saveSettings();
        return fake;
    }

    static std::string title(int n) { return "文章" + std::to_string(n); }

    // Calls act once, as soon as `ready` holds (checked every 2 ms) unless the watchers stop first.
    void when(std::function<bool()> ready, std::function<void()> act)
    {
        watchers.emplace_back([this, ready, act] {
            while (!stopWatch && !ready())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!stopWatch)
                act();
        });
    }
    void stopWatchers()
    {
        stopWatch = true;
        for (std::thread& w : watchers)
            w.join();
        watchers.clear();
        stopWatch = false;
    }

    // Runs `sitequill-cli run --dir D`, its output read through a pipe; fileSizeLimit > 0 caps the
    // size of every file it writes, as a full disk does (writes past it fail instead of killing it).
    RunResult runCli(rlim_t fileSizeLimit = 0, int timeoutMs = 120000)
    {
        const std::string d = dir.string();
        int pipeFd[2];
        if (pipe(pipeFd) != 0)
            return {};
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeFd[1], 1);
            dup2(pipeFd[1], 2);
            close(pipeFd[0]);
            close(pipeFd[1]);
            if (fileSizeLimit > 0) {
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execl(kCli, kCli, "run", "--dir", d.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFd[1]);
        std::string bytes;
        std::thread reader([&] {
            char buf[4096];
            ssize_t got;
            while ((got = read(pipeFd[0], buf, sizeof buf)) > 0)
                bytes.append(buf, static_cast<std::size_t>(got));
        });
        RunResult r;
        int status = 0;
        for (int waited = 0;; waited += 10) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (waited >= timeoutMs) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reader.join();
        close(pipeFd[0]);
        r.output = fromUtf8(bytes);
        return r;
    }

    int onBackEnd(const Site& s, int n) const
    {
        int copies = 0;
        for (const auto& a : s.fake->articles())
            copies += a.title == toUtf8(title(n)) ? 1 : 0;
        return copies;
    }

    // What must hold after every run, whatever the fault: it ended by itself; no article is lost or
    // went out twice; the summary's counters add up to what the back ends hold; the settings load.
    Counters expectNothingLost(const RunResult& r)
    {
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << "exit " << r.exitCode << "\n" << toUtf8(r.output);
        int published = 0, total = 0;
        for (const Site& s : sites) {
            for (int n = 1; n <= s.count; ++n) {
                const int copies = onBackEnd(s, n);
                EXPECT_LE(copies, 1) << toUtf8(title(n)) << " published twice";
                EXPECT_TRUE(copies == 1 || fs::exists(s.folder / toUtf8(title(n) + ".txt")))
                    << toUtf8(title(n)) << " lost";
                published += copies;
            }
            total += s.count;
        }
        const Counters c = countersOf(r.output);
        EXPECT_EQ(c.published, published) << toUtf8(r.output);
        // Every article is counted once, unless its site was never prepared.
        if (c.sitesNotPrepared == 0) {
            EXPECT_EQ(c.published + c.failed + c.unclear, total) << toUtf8(r.output);
        }
        const bool clean = c.failed + c.unclear + c.sitesNotPrepared == 0 && c.published == total;
        if (r.exitCode == 0 || !clean) {
            EXPECT_EQ(r.exitCode, clean ? 0 : 2) << toUtf8(r.output);
        }
        SettingsStore store;
        EXPECT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        SiteList loaded;
        loadSites(store, loaded);
        EXPECT_EQ(loaded.count(), static_cast<int>(sites.size()));
        for (int i = 0; i < loaded.count() && i < static_cast<int>(sites.size()); ++i)
            EXPECT_EQ(loaded.at(i).domain, sites[static_cast<std::size_t>(i)].fake->host());
        return c;
    }

    static bool logged(const RunResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

    fs::path dir;
    std::vector<Site> sites;
    std::vector<std::thread> watchers;
    std::atomic<bool> stopWatch{false};
};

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
    const RunResult r = runCli();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(logged(r, "经过多次重试依然登录失败！将被忽略更新！")) << toUtf8(r.output);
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
        {"back end died", [](fakes::FakeTwcms& f) { f.refuseConnections(); }, nullptr},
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
    EXPECT_TRUE(logged(r, "日志文件写不进去（File too large），以后的日志只显示、不保存：")) << toUtf8(r.output);
    EXPECT_TRUE(logged(r, "could not be written (File too large); this run's changes to it are lost"))
        << toUtf8(r.output);
    // The summary still reached the screen, and the failed save is no success.
    EXPECT_TRUE(logged(r, "已停止更新，本次成功更新 3 篇")) << toUtf8(r.output);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(readSettings(), before); // the old file, whole
}

} // namespace
} // namespace sq
