/*
 * Tests that a ShutdownCountdown starts at 30 seconds, signals due on exactly the 30th tick, and
 * hands the shutdown to a Platform, and that stop freezes it. FakePlatform counts shutdown calls
 * and reports success for every other call.
 */
#include "engine/ShutdownCountdown.h"

#include "app/Platform.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

class FakePlatform : public Platform {
public:
    int shutdowns = 0;
    bool shutdown() override
    {
        ++shutdowns;
        return true;
    }
    bool setStartAtLogon(bool, const std::string&) override { return true; }
    bool startsAtLogon() const override { return false; }
    bool revealInFileManager(const std::string&, bool) override { return true; }
    bool openUrl(const std::string&) override { return true; }
    bool restrictToFirstProcessor() override { return true; }
};

TEST(ShutdownCountdownTest, CountsDownToZeroOnceThenAsksForTheShutdown)
{
    ShutdownCountdown c;
    EXPECT_EQ(c.label(), "距离关机还有 30 秒");
    int dueAt = -1;
    // Thirty-five ticks, five more than the count: the dueAt check on each true tick proves tick
    // is true only once, and the label stays at zero afterwards.
    for (int t = 1; t <= 35; ++t)
        if (c.tick()) {
            EXPECT_EQ(dueAt, -1);
            dueAt = t;
        }
    EXPECT_EQ(dueAt, 30);
    EXPECT_EQ(c.label(), "距离关机还有 0 秒");
    FakePlatform platform;
    EXPECT_TRUE(c.shutdownNow(platform));
    EXPECT_EQ(platform.shutdowns, 1);
}

TEST(ShutdownCountdownTest, StopEndsTheCountdownForGood)
{
    ShutdownCountdown c;
    c.tick();
    c.stop();
    for (int t = 0; t < 40; ++t)
        EXPECT_FALSE(c.tick());
    // The single tick before stop left 29, and the forty ticks after it changed nothing.
    EXPECT_EQ(c.label(), "距离关机还有 29 秒");
    EXPECT_TRUE(c.stopped());
}

} // namespace
} // namespace sq
