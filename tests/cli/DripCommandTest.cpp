// The drip and plan commands on a run directory over the fake back end: the real program reacting
// to SIGTERM, and a restart that keeps the day's plan and sends no second catch-up.
#include "ChildProcess.h"
#include "RunDirFixture.h"

#include "drip/DripPlanStore.h"

#include <signal.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace sq::testing {
namespace {

class DripCommandTest : public RunDirFixture {
protected:
    template <typename F>
    static bool waitFor(F condition, int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs && !condition(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }

    // A window that closed at the current minute: every slot of the day is past, so a start makes
    // up exactly one of them and then has nothing left to do.
    static void windowJustClosed(SiteProfile& site)
    {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        const int minute = tm.tm_hour * 60 + tm.tm_min;
        const auto text = [](int m) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d", m / 60, m % 60);
            return std::string(buf);
        };
        site.dripWindowStart = text((minute + 1440 - 180) % 1440);
        site.dripWindowEnd = text(minute);
    }

    std::unique_ptr<ChildProcess> startDrip()
    {
        return std::make_unique<ChildProcess>(std::vector<std::string>{SQ_CLI_PROGRAM, "drip", "--dir", dir.string()});
    }
};

TEST_F(DripCommandTest, SigtermStopsTheLoopAndARestartKeepsThePlanWithoutASecondCatchUp)
{
    auto& fake = addFake();
    SiteProfile& dripping = addSite(fake, makeArticles("a", 8));
    dripping.dripEnabled = true;
    dripping.dripQuotaMin = 4;
    dripping.dripQuotaMax = 4;
    windowJustClosed(dripping);
    auto& other = addFake();
    addSite(other, makeArticles("b", 3)); // ticked, drip off: drip leaves it alone
    saveSettings();

    auto first = startDrip();
    ASSERT_TRUE(waitFor([&] { return fake.articles().size() >= 1; })) << first->output();
    // Idle now (nothing left in the window); SIGTERM ends it gracefully.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait(20000), 3);
    const std::string log = fromUtf8(first->output());
    EXPECT_NE(log.find("收到 SIGTERM"), std::string::npos) << log;
    EXPECT_NE(log.find("滴灌发布已停止"), std::string::npos) << log;
    EXPECT_NE(log.find("只补发一篇"), std::string::npos) << log;
    EXPECT_NE(log.find("站群更新结束"), std::string::npos) << log; // it went the group update's way
    EXPECT_EQ(fake.articles().size(), 1u);
    EXPECT_TRUE(other.articles().empty());

    ASSERT_EQ(run({"plan", "--dir", dir.string()}), 0) << err.str();
    const std::string planned = out.str();
    EXPECT_NE(fromUtf8(planned).find("计划 4 篇\t已发 1 篇"), std::string::npos) << planned;

    auto second = startDrip();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(second->pid(), SIGTERM);
    EXPECT_EQ(second->wait(20000), 3) << second->output();
    EXPECT_EQ(fake.articles().size(), 1u) << fromUtf8(second->output());
    ASSERT_EQ(run({"plan", "--dir", dir.string()}), 0) << err.str();
    EXPECT_EQ(out.str(), planned); // the same day, the same times
}

TEST_F(DripCommandTest, PlanPrintsAndKeepsTheDaysOfTheDripSites)
{
    auto& fake = addFake();
    SiteProfile& night = addSite(fake, makeArticles("a", 1));
    night.dripEnabled = true;
    night.dripQuotaMin = 3;
    night.dripQuotaMax = 3;
    night.dripWindowStart = "22:00";
    night.dripWindowEnd = "01:00";
    SiteProfile& broken = addSite(addFake(), makeArticles("b", 1));
    broken.dripEnabled = true;
    broken.dripWindowStart = "25:00";
    saveSettings();

    EXPECT_EQ(run({"plan", "--dir", dir.string(), "--date", "2026-12-24"}), 2); // one site cannot drip
    const std::string printed = fromUtf8(out.str());
    EXPECT_NE(printed.find("2026-12-24\t计划 3 篇\t已发 0 篇\t2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("不滴灌发布：滴灌时段的开始“25:00”"), std::string::npos) << printed;
    // Asked again, the same times: the drawn plan was kept for drip to follow.
    run({"plan", "--dir", dir.string(), "--date", "2026-12-24"});
    EXPECT_EQ(fromUtf8(out.str()), printed);

    EXPECT_EQ(run({"plan", "--dir", dir.string(), "--date", "24.12.2026"}), 1);
    EXPECT_EQ(run({"plan", "--dir", dir.string(), "--date"}), 1);
    EXPECT_EQ(run({"drip", "--dir", dir.string(), "extra"}), 1);
}

} // namespace
} // namespace sq::testing
