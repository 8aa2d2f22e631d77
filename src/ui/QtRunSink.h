#pragma once
// The windows' side of a group update: the engine calls the sink from any of its threads, and the
// sink hands every call to the UI thread, where a relay object emits it as a signal, in the order
// of the calls. The calls wait in a queue of the sink's own (guarded by its mutex, so the hand-over
// is visible to race checkers); the relay is woken by a queued call by name. The relay lives as a
// child of a context object (a window); once the context is gone, calls that arrive are dropped.

#include "engine/RunSink.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

namespace sq {

class LogWindow;
struct RunSinkShared;

// Emits, on the thread of its context, what the engine reported. Texts are converted to QString.
class RunSinkRelay : public QObject {
    Q_OBJECT
public:
    ~RunSinkRelay() override;

signals:
    void logLine(const QString& time, const QString& label, const QString& message);
    void logFileOpened(const QString& path);
    void runStateChanged(sq::RunState state);
    void siteRowEnabled(int row, bool enabled);
    void stopSiteButtonEnabled(bool enabled);
    void customTitlesSaved(int row, const QString& text);
    // summary.message is internal text (toQ for the message box).
    void runFinished(const sq::RunSummary& summary);

private:
    friend class QtRunSink;
    RunSinkRelay(QObject* context, std::shared_ptr<RunSinkShared> shared);
    // Emits the queued calls one by one (also when a slot opens a nested event loop, the order holds).
    Q_INVOKABLE void deliverPending();
    std::shared_ptr<RunSinkShared> m_shared;
};

class QtRunSink : public RunSink {
public:
    // context: the object (usually the main window) whose life bounds the delivery; it must live on
    // the UI thread. The sink itself may outlive it.
    explicit QtRunSink(QObject* context);
    ~QtRunSink() override;
    QtRunSink(const QtRunSink&) = delete;
    QtRunSink& operator=(const QtRunSink&) = delete;

    // nullptr once the context is gone.
    RunSinkRelay* relay() const;

    void logLine(const std::string& time, const std::string& label, const std::string& message) override;
    void logFileOpened(const std::string& path) override;
    void runStateChanged(RunState state) override;
    void siteRowEnabled(int row, bool enabled) override;
    void stopSiteButtonEnabled(bool enabled) override;
    void customTitlesSaved(int row, const std::string& text) override;
    void runFinished(const RunSummary& summary) override;

private:
    // Queues fn(relay) to the relay's thread unless the relay is gone.
    template <typename Fn> void post(Fn&& fn);

    std::shared_ptr<RunSinkShared> m_shared;
};

// The log window takes the run's lines and, at the start of a run, its new log file.
void connectLogWindow(const RunSinkRelay* relay, LogWindow* window);

} // namespace sq
