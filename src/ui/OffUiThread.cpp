#include "ui/OffUiThread.h"

#include <QEventLoop>

#include <thread>

namespace sq {

void runOffUiThread(const std::function<void()>& work, std::atomic<bool>* stopOnQuit)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    // The loop also ends when the program quits: the work is then asked to stop.
    if (!done && stopOnQuit)
        *stopOnQuit = true;
    worker.join();
}

} // namespace sq
