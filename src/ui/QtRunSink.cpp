#include "ui/QtRunSink.h"

#include "support/TextModel.h"
#include "ui/LogWindow.h"

#include <QMetaObject>

#include <deque>
#include <functional>

namespace sq {

// The link between a sink and its relay. The relay clears it under the mutex when it is destroyed,
// so a call on a worker thread either posts to a live relay or sees nullptr; the relay's pending
// calls die with it.
struct RunSinkShared {
    std::mutex mutex;
    RunSinkRelay* relay = nullptr;
    std::deque<std::function<void(RunSinkRelay*)>> pending; // calls not yet emitted
};

RunSinkRelay::RunSinkRelay(QObject* context, std::shared_ptr<RunSinkShared> shared)
    : QObject(context), m_shared(std::move(shared))
{
}

RunSinkRelay::~RunSinkRelay()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->relay = nullptr;
    m_shared->pending.clear();
}

void RunSinkRelay::deliverPending()
{
    for (;;) {
        std::function<void(RunSinkRelay*)> call;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->pending.empty())
                return;
            call = std::move(m_shared->pending.front());
            m_shared->pending.pop_front();
        }
        call(this);
    }
}

QtRunSink::QtRunSink(QObject* context) : m_shared(std::make_shared<RunSinkShared>())
{
    m_shared->relay = new RunSinkRelay(context, m_shared);
}

QtRunSink::~QtRunSink() = default;

RunSinkRelay* QtRunSink::relay() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->relay;
}

template <typename Fn> void QtRunSink::post(Fn&& fn)
{
    std::lock_guard lock(m_shared->mutex);
    RunSinkRelay* relay = m_shared->relay;
    if (!relay)
        return;
    // Always queued, also from the UI thread: the engine never runs window code inside its calls.
    // One wake-up serves every call queued before the relay gets to them.
    const bool wake = m_shared->pending.empty();
    m_shared->pending.emplace_back(std::forward<Fn>(fn));
    if (wake)
        QMetaObject::invokeMethod(relay, "deliverPending", Qt::QueuedConnection);
}

void QtRunSink::logLine(const std::string& time, const std::string& label, const std::string& message)
{
    post([t = toQ(time), l = toQ(label), m = toQ(message)](RunSinkRelay* r) { emit r->logLine(t, l, m); });
}

void QtRunSink::logFileOpened(const std::string& path)
{
    post([p = toQ(path)](RunSinkRelay* r) { emit r->logFileOpened(p); });
}

void QtRunSink::runStateChanged(RunState state)
{
    post([state](RunSinkRelay* r) { emit r->runStateChanged(state); });
}

void QtRunSink::siteRowEnabled(int row, bool enabled)
{
    post([row, enabled](RunSinkRelay* r) { emit r->siteRowEnabled(row, enabled); });
}

void QtRunSink::stopSiteButtonEnabled(bool enabled)
{
    post([enabled](RunSinkRelay* r) { emit r->stopSiteButtonEnabled(enabled); });
}

void QtRunSink::customTitlesSaved(int row, const std::string& text)
{
    post([row, t = toQ(text)](RunSinkRelay* r) { emit r->customTitlesSaved(row, t); });
}

void QtRunSink::runFinished(const RunSummary& summary)
{
    post([summary](RunSinkRelay* r) { emit r->runFinished(summary); });
}

void connectLogWindow(const RunSinkRelay* relay, LogWindow* window)
{
    if (!relay || !window)
        return;
    QObject::connect(relay, &RunSinkRelay::logLine, window, &LogWindow::appendLine);
    QObject::connect(relay, &RunSinkRelay::logFileOpened, window, &LogWindow::startLogFile);
}

} // namespace sq
