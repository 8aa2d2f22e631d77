#pragma once
// Sites on fake back ends on 127.0.0.1 and a run directory whose settings tick them, for the tests
// that run the real sitequill-cli program against them: faults of the back ends, full disks, kills.

#include "ChildProcess.h"
#include "FakeTwcms.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sq::testing {

inline const char* const kCliProgram = SQ_CLI_PROGRAM;

struct RunResult {
    int exitCode = -1;  // 128 + n when ended by signal n, -1 when it had to be killed
    std::string output; // internal text
};

// Counts of one run as its last lines give them.
struct Counters {
    int published = -1;
    int failed = 0, unclear = 0, sitesNotPrepared = 0;
};

inline Counters countersOf(const std::string& output)
{
    Counters c;
    const std::string total = "总更新了 ";
    const auto t = output.rfind(total);
    if (t != std::string::npos)
        c.published = std::atoi(output.c_str() + t + total.size());
    const auto n = output.find("没有全部发布：");
    if (n != std::string::npos)
        std::sscanf(output.c_str() + n, "没有全部发布：失败 %d 篇，结果不明 %d 篇，没能准备的站点 %d 个", &c.failed,
                    &c.unclear, &c.sitesNotPrepared);
    return c;
}

class ProgramOnFakesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("sq-program-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        stopWatchers();
        for (Site& s : sites)
            s.fake->stop();
        sites.clear();
        std::filesystem::remove_all(dir);
    }
    // Between the cases of one test: everything afresh.
    void restart()
    {
        TearDown();
        SetUp();
    }

    struct Site {
        std::unique_ptr<fakes::FakeTwcms> fake;
        std::filesystem::path folder;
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
        std::filesystem::create_directories(s.folder);
        sites.push_back(std::move(s));
        addArticles(sites.back(), articles);
        return *sites.back().fake;
    }

    // `more` files after the site's last one.
    static void addArticles(Site& s, int more)
    {
        for (int n = s.count + 1; n <= s.count + more; ++n)
            std::ofstream(s.folder / toUtf8(title(n) + ".txt"), std::ios::binary)
                << toUtf8("正文 " + std::to_string(n));
        s.count += more;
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
        for (int n = 1; n <= paddingProfiles; ++n) {
            SiteProfile p;
            p.domain = paddingDomain(n);
            p.user = "admin";
            p.articleDir = "/nonexistent/" + std::to_string(n);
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

    // Runs `sitequill-cli run --dir D`; fileSizeLimit > 0 caps the size of every file it writes, as
    // a full disk does.
    RunResult runCli(rlim_t fileSizeLimit = 0, int timeoutMs = 120000)
    {
        ChildProcess::Options options;
        options.fileSizeLimit = fileSizeLimit;
        ChildProcess child({kCliProgram, "run", "--dir", dir.string()}, options);
        RunResult r;
        r.exitCode = child.wait(timeoutMs);
        r.output = fromUtf8(child.output());
        return r;
    }

    static int onBackEnd(const Site& s, int n)
    {
        int copies = 0;
        for (const auto& a : s.fake->articles())
            copies += a.title == toUtf8(title(n)) ? 1 : 0;
        return copies;
    }

    static std::string paddingDomain(int n) { return "site" + std::to_string(n) + ".invalid"; }

    // No article lost (each is on its back end or still in its folder) and none on a back end
    // twice. Returns how many the back ends hold.
    int expectArticlesSafe() const
    {
        int published = 0;
        for (const Site& s : sites)
            for (int n = 1; n <= s.count; ++n) {
                const int copies = onBackEnd(s, n);
                EXPECT_LE(copies, 1) << toUtf8(title(n)) << " published twice";
                EXPECT_TRUE(copies == 1 || std::filesystem::exists(s.folder / toUtf8(title(n) + ".txt")))
                    << toUtf8(title(n)) << " lost";
                published += copies;
            }
        return published;
    }

    // The settings file loads whole: every site in its place.
    void expectSettingsLoad() const
    {
        SettingsStore store;
        EXPECT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        SiteList loaded;
        loadSites(store, loaded);
        ASSERT_EQ(loaded.count(), static_cast<int>(sites.size()) + paddingProfiles);
        for (int i = 0; i < static_cast<int>(sites.size()); ++i)
            EXPECT_EQ(loaded.at(i).domain, sites[static_cast<std::size_t>(i)].fake->host());
        for (int n = 1; n <= paddingProfiles; ++n)
            EXPECT_EQ(loaded.at(static_cast<int>(sites.size()) + n - 1).domain, paddingDomain(n));
    }

    // What must hold after every run, whatever the fault: it ended by itself; no article is lost or
    // went out twice; the summary's counters add up to what the back ends hold; the settings load.
    Counters expectNothingLost(const RunResult& r)
    {
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << "exit " << r.exitCode << "\n" << toUtf8(r.output);
        const int published = expectArticlesSafe();
        int total = 0;
        for (const Site& s : sites)
            total += s.count;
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
        expectSettingsLoad();
        return c;
    }

    static bool logged(const RunResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

    std::filesystem::path dir;
    std::vector<Site> sites;
    int paddingProfiles = 0; // unticked profiles after the sites, for a settings file of real size
    std::vector<std::thread> watchers;
    std::atomic<bool> stopWatch{false};
};

} // namespace sq::testing
