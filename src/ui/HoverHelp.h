#pragma once
// Hover help of the "获取key" links: a mouse movement over a link notes the time, a further movement
// at least showAfterMs later shows the link's help label. A tick every tickMs hides a label that has
// been shown for more than hideAfterMs and forgets the noted times, so a label stays while the mouse
// keeps moving over its link and goes soon after it stops or leaves.

#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>

class QWidget;

namespace sq {

class HoverHelp : public QObject {
    Q_OBJECT
public:
    static constexpr int showAfterMs = 500;
    static constexpr int hideAfterMs = 1000;
    static constexpr int tickMs = 1000;

    explicit HoverHelp(QObject* parent = nullptr);

    // Milliseconds of a monotonic clock; tests replace it.
    void setClock(std::function<qint64()> nowMs) { m_now = std::move(nowMs); }
    // Watches the mouse over link (mouse tracking is switched on) for the hidden help label.
    void add(QWidget* link, QWidget* help);

    // One mouse movement over link.
    void moved(QWidget* link);
    // The timer's work.
    void tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* link = nullptr;
        QWidget* help = nullptr;
        qint64 noted = -1;
        qint64 shownAt = -1;
    };
    QVector<Entry> m_entries;
    QTimer m_timer;
    std::function<qint64()> m_now;
};

} // namespace sq
