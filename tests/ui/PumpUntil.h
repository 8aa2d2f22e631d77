#pragma once
// Runs the event loop until a condition holds or the time is up (for queued deliveries and timers).

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

inline bool pumpUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
