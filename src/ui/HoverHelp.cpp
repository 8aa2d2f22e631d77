/*
 * Keeps one entry per link and label pair, driven from two sides. The event filter turns each
 * mouse move or enter on a link into moved(), and a repeating timer calls tick(). moved() notes a
 * first movement and shows the label on a later one. tick() clears every noted time and hides
 * labels shown long enough, so a label appears only after two movements between the same pair of
 * ticks.
 */
#include "ui/HoverHelp.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

namespace sq {

HoverHelp::HoverHelp(QObject* parent) : QObject(parent)
{
    // The clock is a function-local static started on its first call, so every HoverHelp that
    // keeps the default clock reads one shared monotonic time.
    m_now = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &HoverHelp::tick);
    m_timer.start();
}

void HoverHelp::add(QWidget* link, QWidget* help)
{
    link->setMouseTracking(true);
    link->installEventFilter(this);
    help->hide();
    m_entries.push_back({link, help});
}

void HoverHelp::moved(QWidget* link)
{
    const qint64 now = m_now();
    for (Entry& e : m_entries) {
        if (e.link != link)
            continue;
        // With ticks at 0 and 1000, moves at 100 and 700 show the label, while moves at 900 and
        // 1500 do not: the tick at 1000 clears the note, so 1500 only notes again.
        if (e.noted < 0) {
            e.noted = now;
        } else if (now - e.noted >= showAfterMs) {
            // The label covers its group, below the group's title.
            if (QWidget* group = e.help->parentWidget())
                e.help->setGeometry(group->rect().adjusted(8, 22, -8, -8));
            e.help->show();
            e.help->raise();
            e.shownAt = now;
        }
    }
}

void HoverHelp::tick()
{
    const qint64 now = m_now();
    for (Entry& e : m_entries) {
        // Labels are hidden only at ticks, so with both hideAfterMs and tickMs at 1000 a label
        // stays between one and two seconds after its last showing movement.
        if (e.help->isVisible() && now - e.shownAt > hideAfterMs)
            e.help->hide();
        e.noted = -1;
    }
}

bool HoverHelp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
        moved(static_cast<QWidget*>(watched));
    // The event is passed on, so the link still gets its own mouse handling.
    return QObject::eventFilter(watched, event);
}

} // namespace sq
