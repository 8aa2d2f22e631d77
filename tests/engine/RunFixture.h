/*
 * A gtest base fixture for runs of the group updater against fake back ends in a temp folder.
 * Before each test it resets the admin access mode, drops all shared HTTP sessions, empties the
 * settings store and restores default run options. A test adds fakes, then ticked sites pointing
 * at article folders, then runs through runOnce or a controller it builds itself. Log lines reach
 * the recording sink keyed by each site's row text, which messages and countPrefix read back.
 */
#pragma once
// Group updates against fake back ends on 127.0.0.1: sites, article folders and a controller.

#include "EngineFixture.h"
#include "FakeTwcms.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace sq::testing {

class RunFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        setAdminAccessMode(AccessMode::Component);
        HttpEngine::dropAllSessions();
        store.setBuffer("");
        options.set(RunOptionValues{});
    }
    void TearDown() override
    {
        // The controller is destroyed before the fakes stop, so it no longer holds the servers it
        // was pointed at.
        controller.reset();
        for (auto& f : fakes)
            f->stop();
        TempDirTest::TearDown();
    }

    fakes::FakeTwcms& addFake()
    {
        // Each fake is held by unique_ptr, so the returned reference stays valid when the vector
        // grows.
        auto f = std::make_unique<fakes::FakeTwcms>();
        EXPECT_TRUE(f->start());
        auto cats = f->categories();
        // Appends a category with id 7 to the fake's existing categories.
        cats.push_back({7, 0, "七", false, {}, {}, {}, {}, {}, {}, {}});
        f->setCategories(cats);
        fakes.push_back(std::move(f));
        return *fakes.back();
    }

    // A ticked site on the fake, publishing the .txt files of folder (internal text) to category 2.
    SiteProfile& addSite(fakes::FakeTwcms& fake, const std::filesystem::path& folder)
    {
        SiteProfile p;
        p.enabled = true;
        p.domain = fake.host();
        p.user = "admin";
        p.password = "admin888";
        p.adminPath = "admin";
        p.articleDir = fromUtf8(folder.string());
        p.fileFilter = "*.txt";
        p.categoryIds = "2";
        p.authorGroup = "作者";
        return list.append(p);
    }

    // Files "文章NN.txt" (NN = 01..count) with a one-line body.
    std::filesystem::path makeArticles(const std::string& name, int count)
    {
        const auto folder = dir / name;
        std::filesystem::create_directories(folder);
        for (int n = 1; n <= count; ++n)
            writeArticle(folder, numbered(n), "正文内容 " + std::to_string(n));
        return folder;
    }
    // Pads to two digits, e.g. 3 gives "文章03" and 12 gives "文章12", so names sort in number order
    // up to 99.
    static std::string numbered(int n) { return std::string("文章") + (n < 10 ? "0" : "") + std::to_string(n); }
    static void writeArticle(const std::filesystem::path& folder, const std::string& title, const std::string& body)
    {
        writeFile(folder / toUtf8(title + ".txt"), body);
    }

    // Requests wait at most timeoutLimit seconds (generous enough for sanitizer builds).
    RunController& makeController(double timeoutLimit = 5)
    {
        controller = std::make_unique<RunController>(list, &store, dir, options, sink);
        controller->setRequestTimeoutLimit(timeoutLimit);
        return *controller;
    }
    RunSummary runOnce(bool independent)
    {
        options.update([&](RunOptionValues& v) { v.independentMode = independent; });
        // A controller built earlier, possibly with another timeout, is reused, so repeated runs
        // share it.
        if (!controller)
            makeController();
        return controller->run(false);
    }

    // Titles the fake received, in order (internal text).
    static std::vector<std::string> publishedTitles(const fakes::FakeTwcms& fake)
    {
        std::vector<std::string> titles;
        for (const auto& a : fake.articles())
            titles.push_back(fromUtf8(a.title));
        return titles;
    }
    // Waits (up to 5 s) until the site at row has published its first article.
    void waitForFirstArticle(int row) const
    {
        // Polls every 10 ms for at most 500 rounds (5 s) and returns without failing if the
        // message never comes.
        for (int n = 0; n < 500 && countPrefix(messages(row), "已成功更新") == 0; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> messages(int row) const { return sink.messagesOf(list.at(row).rowText()); }
    static int countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
    {
        // rfind with position 0 only matches at the start, so this counts lines beginning with
        // prefix.
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    std::vector<std::unique_ptr<fakes::FakeTwcms>> fakes;
    SiteList list;
    SettingsStore store;
    RunOptions options;
    RecordingSink sink;
    std::unique_ptr<RunController> controller;
};

} // namespace sq::testing
