// The run sink of the windows: calls from any thread reach the context's thread as queued signals,
// texts converted, in call order; nothing is delivered once the context is gone.
#include "ui/QtRunSink.h"

#include "QtPrinters.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace sq;

namespace {

// Records every signal of a relay as "name:args" together with the thread it arrived on.
struct Recorder {
    QStringList events;
    std::vector<QThread*> threads;
    RunSummary summary;

    void attach(RunSinkRelay* r)
    {
        auto add = [this](const QString& e) {
            events << e;
            threads.push_back(QThread::currentThread());
        };
        QObject::connect(r, &RunSinkRelay::logLine, [add](const QString& t, const QString& l, const QString& m) {
            add(u"line:"_qs + t + u'|' + l + u'|' + m);
        });
        QObject::connect(r, &RunSinkRelay::logFileOpened, [add](const QString& p) { add(u"file:"_qs + p); });
        QObject::connect(r, &RunSinkRelay::runStateChanged,
                         [add](RunState s) { add(u"state:%1"_qs.arg(static_cast<int>(s))); });
        QObject::connect(r, &RunSinkRelay::siteRowEnabled,
                         [add](int row, bool on) { add(u"row:%1:%2"_qs.arg(row).arg(on)); });
        QObject::connect(r, &RunSinkRelay::stopSiteButtonEnabled, [add](bool on) { add(u"stop:%1"_qs.arg(on)); });
        QObject::connect(r, &RunSinkRelay::customTitlesSaved,
                         [add](int row, const QString& t) { add(u"titles:%1:"_qs.arg(row) + t); });
        QObject::connect(r, &RunSinkRelay::runFinished, [this, add](const RunSummary& s) {
            summary = s;
            add(u"finished"_qs);
        });
    }
};

TEST(QtRunSinkTest, CallsFromAWorkerArriveQueuedConvertedAndInOrder)
{
    QObject context;
    QtRunSink sink(&context);
    Recorder rec;
    rec.attach(sink.relay());

    std::thread worker([&] {
        sink.logFileOpened(fromQ(u"/run/日志/2020-11-13 09-05-07.txt"_qs));
        sink.runStateChanged(RunState::Running);
        sink.logLine("09:05:07", fromQ(u"全局"_qs), fromQ(u"站群更新开始"_qs));
        sink.siteRowEnabled(2, false);
        sink.stopSiteButtonEnabled(false);
        sink.customTitlesSaved(1, fromQ(u"标题一\r\n标题二"_qs));
        RunSummary s;
        s.started = true;
        s.publishedTotal = 7;
        s.action = RunEndAction::ShutdownCountdown;
        s.message = fromQ(u"更新完成！总更新了 7 篇文章"_qs);
        sink.runFinished(s);
        sink.runStateChanged(RunState::Idle);
    });
    worker.join();
    EXPECT_TRUE(rec.events.isEmpty()); // nothing runs inside the engine's call
    QApplication::processEvents();

    EXPECT_EQ(rec.events, (QStringList{u"file:/run/日志/2020-11-13 09-05-07.txt"_qs, u"state:1"_qs,
                                       u"line:09:05:07|全局|站群更新开始"_qs, u"row:2:0"_qs, u"stop:0"_qs,
                                       u"titles:1:标题一\r\n标题二"_qs, u"finished"_qs, u"state:0"_qs}));
    for (QThread* t : rec.threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_EQ(rec.summary.publishedTotal, 7);
    EXPECT_EQ(rec.summary.action, RunEndAction::ShutdownCountdown);
    EXPECT_EQ(toQ(rec.summary.message), u"更新完成！总更新了 7 篇文章"_qs);

    // Also queued when the engine runs on the UI thread itself.
    sink.stopSiteButtonEnabled(true);
    EXPECT_EQ(rec.events.size(), 8);
    QApplication::processEvents();
    EXPECT_EQ(rec.events.last(), u"stop:1"_qs);
}

TEST(QtRunSinkTest, NothingIsDeliveredAfterTheContextIsGone)
{
    auto* context = new QObject;
    QtRunSink sink(context);
    int delivered = 0;
    QObject::connect(sink.relay(), &RunSinkRelay::logLine, [&] { ++delivered; });

    // Workers keep reporting while the window goes away.
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            while (!stop) {
                sink.logLine("09:00:00", "x", "y");
                ++calls;
            }
        });
    while (calls < 200)
        std::this_thread::yield();
    sink.logLine("09:00:00", "x", "pending");
    delete context; // the relay and its pending calls go with it
    EXPECT_EQ(sink.relay(), nullptr);
    const int callsAtDelete = calls;
    while (calls < callsAtDelete + 200)
        std::this_thread::yield();
    stop = true;
    for (auto& t : workers)
        t.join();
    QApplication::processEvents();
    // The events queued while the context lived died with it; later calls were dropped.
    EXPECT_EQ(delivered, 0);
}

} // namespace
