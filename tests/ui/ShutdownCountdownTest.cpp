// The shutdown countdown on a hand-driven clock: the label counts down, the shutdown comes once,
// half a second after 0, and a stop at any moment ends it without a shutdown.
#include "ui/ShutdownCountdown.h"

#include "FakePlatform.h"
#include "PumpUntil.h"
#include "QtPrinters.h"
#include "ui/Prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace sq;

namespace {

// Records what ShutdownCountdown asks of its clock and lets the test run the ticks and the delayed
// call by hand. It holds a single delayed call, so a new callAfter replaces any earlier one, and
// cancel drops it.
class FakeClock : public CountdownClock {
public:
    void startTicks(int ms, std::function<void()> onTick) override
    {
        periodMs = ms;
        tickFn = std::move(onTick);
        ticking = true;
    }
    void stopTicks() override { ticking = false; }
    void callAfter(int ms, std::function<void()> fn) override
    {
        delayMs = ms;
        pending = std::move(fn);
    }
    void cancel() override { pending = nullptr; }

    // One period passes (nothing happens while the ticks are stopped).
    void tick()
    {
        if (ticking)
            tickFn();
    }
    // The delayed call comes due.
    void fire()
    {
        // std::exchange empties pending before the call runs, so a second fire does nothing unless
        // the call itself scheduled a new one.
        if (auto fn = std::exchange(pending, nullptr))
            fn();
    }

    int periodMs = 0;
    bool ticking = false;
    // Starts at -1 so a test can tell that no delay was ever requested.
    int delayMs = -1;
    std::function<void()> tickFn;
    std::function<void()> pending;
};

class ShutdownCountdownTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_prompter = std::make_shared<ScriptedPrompter>();
        setPrompter(m_prompter);
        // The window takes ownership of the clock; m_clock keeps a raw pointer that stays valid
        // until m_window is reset in TearDown.
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_window = std::make_unique<ShutdownCountdown>(m_platform, nullptr, std::move(clock));
        m_window->show();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the scripted prompter is still set, and only then
        // is the prompter cleared.
        m_window.reset();
        setPrompter(nullptr);
    }

    QString labelText() const { return m_window->findChild<QLabel*>(u"标签倒计时"_qs)->text(); }
    void clickStop() { m_window->findChild<QPushButton*>(u"按钮停止关机"_qs)->click(); }

    FakePlatform m_platform;
    FakeClock* m_clock = nullptr;
    std::shared_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ShutdownCountdown> m_window;
};

TEST_F(ShutdownCountdownTest, CountsDownAndShutsDownOnceHalfASecondAfterZero)
{
    EXPECT_EQ(m_window->windowTitle(), u"更新完毕，准备关机.."_qs);
    EXPECT_EQ(labelText(), u"距离关机还有 30 秒"_qs);
    EXPECT_EQ(m_window->findChild<QPushButton*>(u"按钮立即关机"_qs)->text(), u"立即关机！"_qs);
    EXPECT_EQ(m_window->findChild<QPushButton*>(u"按钮停止关机"_qs)->text(), u"停止关机！"_qs);
    EXPECT_EQ(m_clock->periodMs, 1000);
    EXPECT_TRUE(m_clock->ticking);

    // 29 ticks take the label from 30 down to 1, and no delayed call may be pending before the
    // count reaches 0.
    for (int expected = 29; expected >= 1; --expected) {
        m_clock->tick();
        ASSERT_EQ(labelText(), u"距离关机还有 %1 秒"_qs.arg(expected));
        ASSERT_FALSE(m_clock->pending);
    }
    // The 30th tick reaches 0: the ticks stop and the shutdown is only scheduled, 500 ms later,
    // not done yet.
    m_clock->tick();
    EXPECT_EQ(labelText(), u"距离关机还有 0 秒"_qs);
    EXPECT_FALSE(m_clock->ticking);
    EXPECT_EQ(m_platform.shutdowns, 0);
    ASSERT_TRUE(m_clock->pending);
    EXPECT_EQ(m_clock->delayMs, 500);

    m_clock->fire();
    EXPECT_EQ(m_platform.shutdowns, 1);
    // Nothing more happens afterwards.
    m_clock->tick();
    m_clock->fire();
    EXPECT_EQ(m_platform.shutdowns, 1);
    EXPECT_EQ(labelText(), u"距离关机还有 0 秒"_qs);
}

TEST_F(ShutdownCountdownTest, StopAtAnyMomentEndsItForGood)
{
    // Stop after 0, 10 and 30 ticks (the last one in the half second before the shutdown).
    for (int ticks : {0, 10, 30}) {
        SCOPED_TRACE(ticks);
        // TearDown then SetUp gives each round a fresh window, clock and prompter. In the 30-tick
        // round the label already shows 0 and the shutdown is pending when Stop is clicked.
        TearDown();
        SetUp();
        for (int i = 0; i < ticks; ++i)
            m_clock->tick();
        m_prompter->expectMessage();
        clickStop();
        ASSERT_EQ(m_prompter->asked().size(), 1u);
        EXPECT_EQ(m_prompter->asked().front().text, u"已停止关机倒计时！"_qs);
        EXPECT_FALSE(m_window->isVisible());
        const QString shown = labelText();
        // 40 ticks are more than the 30 a full countdown needs, so any tick still running after
        // Stop would show in the label or the shutdown count.
        for (int i = 0; i < 40; ++i)
            m_clock->tick();
        m_clock->fire();
        EXPECT_EQ(m_platform.shutdowns, 0);
        EXPECT_EQ(labelText(), shown);
    }
}

TEST_F(ShutdownCountdownTest, ClosingTheWindowAlsoStopsIt)
{
    for (int i = 0; i < 30; ++i)
        m_clock->tick();
    // Closed after 30 ticks, with the shutdown pending; unlike Stop, closing is expected to show
    // no message.
    m_window->close();
    m_clock->fire();
    EXPECT_EQ(m_platform.shutdowns, 0);
    EXPECT_TRUE(m_prompter->asked().empty());
}

TEST_F(ShutdownCountdownTest, ShutDownNowAsksAtOnce)
{
    m_clock->tick();
    m_window->findChild<QPushButton*>(u"按钮立即关机"_qs)->click();
    EXPECT_EQ(m_platform.shutdowns, 1);
}

// Uses the real Qt clock with 5 ms periods; pumpUntil runs the event loop until its condition
// holds or the timeout passes.
TEST(QtCountdownClockTest, TicksRepeatAndTheDelayedCallCanBeCancelled)
{
    QtCountdownClock clock;
    int ticks = 0;
    clock.startTicks(5, [&] { ++ticks; });
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }, 5000));
    clock.stopTicks();
    const int stoppedAt = ticks;

    int calls = 0;
    clock.callAfter(5, [&] { ++calls; });
    EXPECT_TRUE(pumpUntil([&] { return calls == 1; }, 5000));
    clock.callAfter(5, [&] { calls += 10; });
    clock.cancel();
    // Pumps for the full 60 ms with a condition that never holds, giving the cancelled call time
    // it would have needed to fire.
    pumpUntil([] { return false; }, 60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ticks, stoppedAt);
}

} // namespace
