#pragma once
// "检查站点": the pre-flight check of every ticked site from the main window. The sites are checked
// on a worker thread (as many at once as the run would start), the button stops the check when
// clicked again, and the verdicts come back as one message, one line per site.

#include <QObject>
#include <QStringList>

#include <atomic>
#include <thread>

class QAbstractButton;

namespace sq {

class MainWindow;

class SiteCheckFlow : public QObject {
    Q_OBJECT
public:
    // Connects the window's check button; the flow lives as the window's child.
    static SiteCheckFlow* install(MainWindow& window);
    ~SiteCheckFlow() override; // stops a running check and waits for it

    // The button's click: starts a check of the ticked sites, or stops the running one.
    void toggle();
    bool checking() const { return m_worker.joinable(); }

signals:
    // The verdicts reached the window (after the message was shown): "label：OK" or "label：problem".
    void checked(const QStringList& lines, bool allOk);

private:
    explicit SiteCheckFlow(MainWindow& window);
    void finish(const QStringList& lines, bool allOk);

    MainWindow& m_window;
    QAbstractButton* m_button = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace sq
