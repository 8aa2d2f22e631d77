#include "ui/OffUiThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace sq {

bool runOffUiThread(const std::function<void()>& work, std::atomic<bool>* stopOnQuit)
{
    return runOffUiThread(work, [stopOnQuit] {
        if (stopOnQuit)
            *stopOnQuit = true;
    });
}

bool runOffUiThread(const std::function<void()>& work, const std::function<void()>& onQuit)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        // By name: the queued call is made and freed inside Qt alone.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    // The loop also ends when the program quits: the work is then asked to stop.
    const bool finished = done;
    if (!finished && onQuit)
        onQuit();
    worker.join();
    return finished;
}

void waitServingEvents(int ms, const std::atomic<bool>* stop)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() >= ms || (stop && *stop))
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}

} // namespace sq
