// The programs killed with SIGKILL at random moments (seeded), as a crash or a power cut ends them:
// while they load and save the settings file and while a group update publishes. After every kill
// the settings file loads whole, no article file is lost, none is on its back end twice, and the
// next run starts; a last run to the end leaves every article on its back end exactly once.
#include "ProgramOnFakesFixture.h"

#include <ctime>
#include <random>

namespace sq::testing {
namespace {

using std::chrono::milliseconds;

class CrashSafetyTest : public ProgramOnFakesFixture {
protected:
    // A site whose back end answers a little slowly, so a run lasts long enough to be cut anywhere,
    // and a settings file of a few hundred profiles, so its load and save take a while too.
    fakes::FakeTwcms& setUpSlowSite()
    {
        paddingProfiles = 300;
        fakes::FakeTwcms& fake = addSite(20);
        saveSettings();
        fake.setSlowAnswerMs(10);
        fake.setFault(fakes::FakeFault::SlowAnswer);
        return fake;
    }

    // What every kill must leave; new articles once the folder has run dry.
    void checkAfterKill()
    {
        expectSettingsLoad();
        expectArticlesSafe();
        Site& s = sites.front();
        if (std::filesystem::is_empty(s.folder))
            addArticles(s, 20);
    }

    // A run to the end: it succeeds, and every article is on the back end once.
    void finishAndCheck(fakes::FakeTwcms& fake)
    {
        fake.setFault(fakes::FakeFault::None);
        const RunResult r = runCli();
        EXPECT_EQ(r.exitCode, 0) << toUtf8(r.output);
        const Site& s = sites.front();
        for (int n = 1; n <= s.count; ++n)
            EXPECT_EQ(onBackEnd(s, n), 1) << toUtf8(title(n));
        expectSettingsLoad();
    }
};

TEST_F(CrashSafetyTest, KillingTheCommandLineAtRandomMoments)
{
    fakes::FakeTwcms& fake = setUpSlowSite();
    std::mt19937 rng(20261214);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        // Every other kill falls in the first 80 ms, while the settings are loaded and saved.
        const int delayMs = static_cast<int>(i % 2 ? rng() % 80 : rng() % 1500);
        ChildProcess child({kCliProgram, "run", "--dir", dir.string()});
        ASSERT_TRUE(child.started());
        std::this_thread::sleep_for(milliseconds(delayMs));
        child.kill();
        // The kill before this one left nothing in the way (lock, half-written file).
        EXPECT_EQ(child.output().find("sitequill-cli:"), std::string::npos) << child.output();
        if (delayMs >= 1000) {
            EXPECT_NE(fromUtf8(child.output()).find("站群更新开始"), std::string::npos) << child.output();
        }
        checkAfterKill();
    }
    finishAndCheck(fake);
}

#ifdef SQ_DESKTOP_PROGRAM
// The desktop program offscreen on the run directory, its scheduler started by itself and due two
// seconds after the program starts. Every other kill falls anywhere in its start (loading, the saves
// when the scheduler starts and when the run starts), the others into the run.
TEST_F(CrashSafetyTest, KillingTheDesktopProgramAtRandomMoments)
{
    fakes::FakeTwcms& fake = setUpSlowSite();
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        store.writeValue(sectionBasic(), "自动开启计划任务", SettingsStore::boolToStored(true), true);
        ASSERT_TRUE(store.saveFile());
    }
    const std::string home = (dir / "home").string();
    std::filesystem::create_directories(home);
    ChildProcess::Options options;
    options.environment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                           "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CACHE_HOME=" + home + "/.cache"};
    std::mt19937 rng(1214);
    int runsCut = 0;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        // A daily time point two seconds from now.
        const std::time_t due = std::time(nullptr) + 2;
        std::tm local{};
        localtime_r(&due, &local);
        char point[16];
        std::snprintf(point, sizeof point, "%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec);
        std::ofstream(dir / toUtf8("时间点.计划任务"), std::ios::binary | std::ios::trunc)
            << point << "||0||真\r\n";
        const std::size_t requestsBefore = fake.countRequests("");
        const std::size_t publishedBefore = fake.articles().size();
        ChildProcess child({SQ_DESKTOP_PROGRAM, "--dir", dir.string()}, options);
        ASSERT_TRUE(child.started());
        if (i % 2 == 0) {
            std::this_thread::sleep_for(milliseconds(200 + rng() % 2800));
        } else {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (fake.countRequests("") == requestsBefore && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(milliseconds(2));
            std::this_thread::sleep_for(milliseconds(rng() % 600));
        }
        child.kill();
        // A run was under way: it had started and not yet published everything.
        const std::size_t published = fake.articles().size() - publishedBefore;
        runsCut += fake.countRequests("") > requestsBefore && published < 20 ? 1 : 0;
        checkAfterKill();
    }
    // The program did start its runs by itself, and kills fell into them.
    EXPECT_GE(runsCut, 4);
    finishAndCheck(fake);
}
#endif

} // namespace
} // namespace sq::testing
