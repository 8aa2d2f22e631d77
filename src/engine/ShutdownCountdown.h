#pragma once
// The logic of the shutdown countdown that follows a run when "更新完成关机" is ticked. The window (a
// timer of 1000 ms, a label and two buttons) lives in the front end and drives this core; the
// shutdown itself is the platform's.

#include <string>

namespace sq {

class Platform;

class ShutdownCountdown {
public:
    explicit ShutdownCountdown(int seconds = 30) : m_remaining(seconds) {}

    static std::string title();          // "更新完毕，准备关机.."
    static std::string stoppedMessage(); // "已停止关机倒计时！"
    static constexpr int kShutdownDelayMs = 500; // from reaching 0 to the shutdown request

    // "距离关机还有 " + remaining + " 秒"
    std::string label() const;
    int remaining() const { return m_remaining; }
    bool stopped() const { return m_stopped; }

    // One timer tick: one second less. True when the count has just reached 0: the caller stops the
    // timer and calls shutdownNow after kShutdownDelayMs. Nothing happens once stopped or at 0.
    bool tick();
    // "停止关机！": ends the countdown for good.
    void stop() { m_stopped = true; }
    // "立即关机！" and the end of the countdown. False when the request could not be made (the window
    // then stays as it is).
    bool shutdownNow(Platform& platform);

private:
    int m_remaining;
    bool m_stopped = false;
};

} // namespace sq
