#pragma once
// A run directory with a settings file over fake back ends on 127.0.0.1, for the commands that run
// group updates: sites, article folders, the saved run options, and the command line run in-process.

#include "FakeTwcms.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CliCommands.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace sq::testing {

class RunDirFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("sq-cli-run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        for (auto& f : fakes)
            f->stop();
        std::filesystem::remove_all(dir);
    }

    fakes::FakeTwcms& addFake(fakes::FakeTwcmsOptions options = {})
    {
        fakes.push_back(std::make_unique<fakes::FakeTwcms>(std::move(options)));
        EXPECT_TRUE(fakes.back()->start());
        return *fakes.back();
    }

    // "文章N.txt" (N = 1..count) with distinct bodies.
    std::filesystem::path makeArticles(const std::string& name, int count)
    {
        const auto folder = dir / name;
        std::filesystem::create_directories(folder);
        for (int n = 1; n <= count; ++n)
            std::ofstream(folder / toUtf8("文章" + std::to_string(n) + ".txt"), std::ios::binary)
                << toUtf8("正文 " + name + " " + std::to_string(n));
        return folder;
    }

    // A ticked site on the fake publishing the folder's .txt files to category 2.
    SiteProfile& addSite(const fakes::FakeTwcms& fake, const std::filesystem::path& folder)
    {
        SiteProfile p;
        p.enabled = true;
        p.domain = fake.host();
        p.user = "admin";
        p.password = "admin888";
        p.adminPath = "admin";
        p.categoryIds = "2";
        p.articleDir = fromUtf8(folder.string());
        p.fileFilter = "*.txt";
        return list.append(p);
    }

    // Writes the sites and the run options: independent sites, all at once, each with its own
    // cookie store, articles in read order.
    void saveSettings()
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        saveSites(store, list);
        store.writeValue(sectionBasic(), "单选框先后独立", SettingsStore::boolToStored(true), true);
        store.writeValue(sectionBasic(), "单选框同步循环", SettingsStore::boolToStored(false), true);
        store.writeValue(sectionBasic(), "编辑框同时站点数", std::to_string(std::max(1, list.count())), true);
        store.writeValue(sectionBasic(), "组合框访问方式", "1", true);
        store.writeValue(sectionBasic(), "选择框按读入顺序发布", SettingsStore::boolToStored(true), true);
        ASSERT_TRUE(store.saveFile());
    }

    // The sites as the settings file has them now.
    std::unique_ptr<SiteList> savedSites() const
    {
        SettingsStore store;
        auto saved = std::make_unique<SiteList>();
        EXPECT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        loadSites(store, *saved);
        return saved;
    }

    int run(std::vector<std::string> args)
    {
        out.str("");
        err.str("");
        return runCli(args, out, err);
    }

    std::filesystem::path dir;
    std::vector<std::unique_ptr<fakes::FakeTwcms>> fakes;
    SiteList list;
    std::ostringstream out;
    std::ostringstream err;
};

} // namespace sq::testing
