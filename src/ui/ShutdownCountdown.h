#pragma once
// The modal window that counts 30 seconds down after a group update and then shuts the machine
// down, unless the user stops it ("停止关机！") or shuts down at once ("立即关机！").

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace sq {

class Platform;

// The countdown's time source: a repeating tick and one delayed call, both cancellable. Tests
// replace it to drive the countdown without waiting.
class CountdownClock {
public:
    virtual ~CountdownClock() = default;
    virtual void startTicks(int periodMs, std::function<void()> onTick) = 0;
    virtual void stopTicks() = 0;
    // Calls fn once after ms (replacing a pending call); cancel() drops a pending call.
    virtual void callAfter(int ms, std::function<void()> fn) = 0;
    virtual void cancel() = 0;
};

// QTimer-based clock.
class QtCountdownClock : public CountdownClock {
public:
    QtCountdownClock();
    ~QtCountdownClock() override;
    void startTicks(int periodMs, std::function<void()> onTick) override;
    void stopTicks() override;
    void callAfter(int ms, std::function<void()> fn) override;
    void cancel() override;

private:
    std::unique_ptr<QTimer> m_ticks;
    std::unique_ptr<QTimer> m_once;
};

class ShutdownCountdown : public QDialog {
    Q_OBJECT
public:
    static constexpr int startSeconds = 30;
    static constexpr int tickMs = 1000;
    static constexpr int finalDelayMs = 500;

    // clock nullptr: a QtCountdownClock. The timer starts at once.
    ShutdownCountdown(Platform& platform, QWidget* parent = nullptr, std::unique_ptr<CountdownClock> clock = {});
    ~ShutdownCountdown() override;

    // Shows a new application-modal countdown (deleted when closed) without blocking the caller.
    static ShutdownCountdown* openCountdown(Platform& platform, QWidget* parent = nullptr);

    int remaining() const { return m_remaining; }
    QLabel* label() const { return m_label; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* nowButton() const { return m_now; }

    void tick();
    // "停止关机！": ends the countdown for good, tells the user, closes the window.
    void stopCountdown();
    // "立即关机！".
    void shutdownNow();

protected:
    void done(int r) override;

private:
    void halt();

    Platform& m_platform;
    std::unique_ptr<CountdownClock> m_clock;
    int m_remaining = startSeconds;
    bool m_halted = false;
    QLabel* m_label = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_now = nullptr;
};

} // namespace sq
