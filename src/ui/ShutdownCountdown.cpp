/*
 * Provides a QTimer-backed clock and the modal shutdown countdown that runs on it. The constructor
 * builds the label and the two buttons and starts one-second ticks at once. Each tick lowers
 * m_remaining from 30 and redraws the label. When it reaches zero the ticks stop and one call 500
 * ms later asks Platform to shut down. halt() sets m_halted, stops the ticks and cancels the
 * pending call. The stop button, done() and the destructor all reach halt(), so no shutdown
 * request follows a closed window.
 */
#include "ui/ShutdownCountdown.h"

#include "app/Platform.h"
#include "ui/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sq {

// Two separate timers let the repeating tick and the one-off call stop independently; m_once is
// single-shot so callAfter fires only once.
QtCountdownClock::QtCountdownClock() : m_ticks(std::make_unique<QTimer>()), m_once(std::make_unique<QTimer>())
{
    m_once->setSingleShot(true);
}

QtCountdownClock::~QtCountdownClock() = default;

namespace {

// Points timer at fn alone (dropping an earlier target) and starts it.
void arm(QTimer& timer, int ms, std::function<void()> fn)
{
    timer.stop();
    // disconnect() drops every earlier timeout target, so re-arming a timer never calls an old
    // callback alongside the new one.
    timer.disconnect();
    QObject::connect(&timer, &QTimer::timeout, std::move(fn));
    timer.start(ms);
}

} // namespace

void QtCountdownClock::startTicks(int periodMs, std::function<void()> onTick)
{
    arm(*m_ticks, periodMs, std::move(onTick));
}

void QtCountdownClock::stopTicks()
{
    m_ticks->stop();
}

void QtCountdownClock::callAfter(int ms, std::function<void()> fn)
{
    arm(*m_once, ms, std::move(fn));
}

void QtCountdownClock::cancel()
{
    m_once->stop();
}

namespace {

QString remainingText(int seconds)
{
    return QStringLiteral("距离关机还有 %1 秒").arg(seconds);
}

} // namespace

ShutdownCountdown::ShutdownCountdown(Platform& platform, QWidget* parent, std::unique_ptr<CountdownClock> clock)
    : QDialog(parent), m_platform(platform), m_clock(clock ? std::move(clock) : std::make_unique<QtCountdownClock>())
{
    setObjectName(QStringLiteral("关机倒计时"));
    setWindowTitle(QStringLiteral("更新完毕，准备关机.."));
    setModal(true);

    m_label = new QLabel(remainingText(m_remaining), this);
    m_label->setObjectName(QStringLiteral("标签倒计时"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont big = m_label->font();
    // The countdown text is drawn at one and a half times the dialog's default font size.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_label->setFont(big);
    m_stop = new QPushButton(QStringLiteral("停止关机！"), this);
    m_stop->setObjectName(QStringLiteral("按钮停止关机"));
    m_stop->setDefault(true); // Enter stops rather than shuts down
    m_now = new QPushButton(QStringLiteral("立即关机！"), this);
    m_now->setObjectName(QStringLiteral("按钮立即关机"));
    // Without this, focusing "立即关机！" would make it the Enter button while it has focus.
    m_now->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stop);
    buttons->addWidget(m_now);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(buttons);
    resize(320, 120);

    connect(m_stop, &QPushButton::clicked, this, &ShutdownCountdown::stopCountdown);
    connect(m_now, &QPushButton::clicked, this, &ShutdownCountdown::shutdownNow);
    // Ticks begin before the window is shown: the first tick comes one second after construction,
    // and the thirtieth brings the count to 0, so shutdown is requested about 30.5 s after
    // construction.
    m_clock->startTicks(tickMs, [this] { tick(); });
}

ShutdownCountdown::~ShutdownCountdown()
{
    halt();
}

ShutdownCountdown* ShutdownCountdown::openCountdown(Platform& platform, QWidget* parent)
{
    auto* w = new ShutdownCountdown(platform, parent);
    // With delete-on-close the returned pointer dangles once the window closes; callers must not
    // keep it past that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void ShutdownCountdown::tick()
{
    // Ticks that still arrive after halt() or after the count reached zero change nothing.
    if (m_halted || m_remaining <= 0)
        return;
    --m_remaining;
    m_label->setText(remainingText(m_remaining));
    if (m_remaining > 0)
        return;
    m_clock->stopTicks();
    // The last half second leaves "0" on screen before the request; a stop in between still counts.
    m_clock->callAfter(finalDelayMs, [this] {
        if (!m_halted)
            shutdownNow();
    });
}

void ShutdownCountdown::stopCountdown()
{
    // Halting before the message matters: while the message is up the countdown cannot reach zero
    // and shut down.
    halt();
    prompter().message(this, QStringLiteral("已停止关机倒计时！"));
    close();
}

void ShutdownCountdown::shutdownNow()
{
    // A failed request is not reported: the window stays as it is.
    m_platform.shutdown();
}

void ShutdownCountdown::done(int r)
{
    // However the window goes (button, Escape, title bar), the countdown ends with it.
    halt();
    QDialog::done(r);
}

void ShutdownCountdown::halt()
{
    // halt() may run several times (stop button, then done(), then the destructor); each repeat
    // only sets the flag and stops timers again.
    m_halted = true;
    m_clock->stopTicks();
    m_clock->cancel();
}

} // namespace sq
