#include "cli/RunCommand.h"
#include "FakeTwcms.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CliCommands.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sq {
namespace {

class RunCommandTest : public ::testing::Test {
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

    int run(std::vector<std::string> args)
    {
        out.str("");
        err.str("");
        return runGroupUpdateCommand(args, out, err);
    }

    std::filesystem::path dir;
    std::vector<std::unique_ptr<fakes::FakeTwcms>> fakes;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(RunCommandTest, PublishesEveryArticleOfThreeSitesAndPrintsTheSummary)
{
    SiteList list;
    for (int s = 0; s < 3; ++s) {
        fakes.push_back(std::make_unique<fakes::FakeTwcms>());
        ASSERT_TRUE(fakes.back()->start());
        const auto folder = dir / ("articles" + std::to_string(s));
        std::filesystem::create_directories(folder);
        for (int n = 1; n <= 3; ++n)
            std::ofstream(folder / toUtf8("文章" + std::to_string(s) + std::to_string(n) + ".txt"), std::ios::binary)
                << toUtf8("正文");
        SiteProfile p;
        p.enabled = true;
        p.domain = fakes.back()->host();
        p.user = "admin";
        p.password = "admin888";
        p.adminPath = "admin";
        p.categoryIds = "2";
        p.articleDir = fromUtf8(folder.string());
        p.fileFilter = "*.txt";
        list.append(p);
    }
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        saveSites(store, list);
        // Independent sites, all three at once, each site with its own cookie store.
        store.writeValue(sectionBasic(), "单选框先后独立", SettingsStore::boolToStored(true), true);
        store.writeValue(sectionBasic(), "单选框同步循环", SettingsStore::boolToStored(false), true);
        store.writeValue(sectionBasic(), "编辑框同时站点数", "3", true);
        store.writeValue(sectionBasic(), "组合框访问方式", "1", true);
        ASSERT_TRUE(store.saveFile());
    }

    // Through the program's command dispatch.
    out.str("");
    EXPECT_EQ(runCli({"run", "--dir", dir.string()}, out, err), 0) << err.str();
    for (const auto& f : fakes)
        EXPECT_EQ(f->articles().size(), 3u);
    const std::string text = out.str();
    EXPECT_NE(text.find(toUtf8("\t全局\t下面是本次更新的站点情况一览表\n")), std::string::npos) << text;
    for (const auto& f : fakes)
        EXPECT_NE(text.find("\t" + f->host() + toUtf8("(admin)\t实际更新 3 篇（设置更新 3 篇，读取文章数 3 篇）\n")),
                  std::string::npos)
            << text;
    EXPECT_NE(text.find(toUtf8("更新完成！总更新了 9 篇文章，更新耗费 ")), std::string::npos) << text;
    // The run's log file is there too.
    EXPECT_FALSE(std::filesystem::is_empty(dir / toUtf8("日志")));
}

TEST_F(RunCommandTest, CannotStartWithoutSettingsOrWithBadArguments)
{
    EXPECT_EQ(run({"--dir", (dir / "missing").string()}), 1);
    EXPECT_EQ(run({"--dir", dir.string()}), 1);
    EXPECT_NE(err.str().find("no settings file"), std::string::npos);
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(run({"--dir", dir.string(), "extra"}), 1);
}

} // namespace
} // namespace sq
