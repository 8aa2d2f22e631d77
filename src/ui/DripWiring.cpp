/*
 * Runs drip publishing on a background thread while the drip check box is on. start builds a
 * Running bundle (run directory, plan store, sink, publisher, published counter, loop, thread)
 * from copies of the window's site profiles, and stopAndWait stops the loop, joins the thread and
 * drops the bundle; a non-null m_running is the only active state. Loop log lines and status
 * changes reach the GUI thread through the sink and a queued call, and refreshRows rewrites the
 * site list rows with each site's drip status.
 */
#include "ui/DripWiring.h"

#include "app/SiteList.h"
#include "drip/DripLoop.h"
#include "drip/DripPlanStore.h"
#include "engine/DripRunPublisher.h"
#include "support/TextModel.h"
#include "support/TimeFormat.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"
#include "ui/QtRunSink.h"
#include "ui/RunWiring.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QApplication>

#include <filesystem>
#include <thread>

namespace sq {

// Members are destroyed in reverse order, so the thread, loop and publisher go before the sink and
// plan store they use; the thread must be joined before destruction, since destroying a joinable
// std::thread ends the program.
struct DripWiring::Running {
    std::filesystem::path runDir;
    SystemDripClock clock;
    DripPlanStore store;
    std::unique_ptr<QtRunSink> sink;
    std::unique_ptr<LedgerPublishedCount> published;
    std::unique_ptr<DripRunPublisher> publisher;
    std::unique_ptr<DripLoop> loop;
    std::thread thread;
};

DripWiring* DripWiring::install(MainWindow& window, RunWiring& run)
{
    auto* wiring = new DripWiring(window, run);
    auto* drip = qobject_cast<QAbstractButton*>(window.control(QStringLiteral("选择框滴灌模式")));
    if (drip)
        connect(drip, &QAbstractButton::toggled, wiring, [wiring](bool on) {
            if (on)
                wiring->start();
            else
                wiring->stopAndWait();
        });
    // Leaving the program stops the loop first: its publications use the window's store.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, wiring, [wiring] { wiring->stopAndWait(); });
    return wiring;
}

DripWiring::DripWiring(MainWindow& window, RunWiring& run) : QObject(&window), m_window(window), m_run(run) {}

DripWiring::~DripWiring()
{
    // Joins the loop thread before the Running bundle it uses is freed.
    stopAndWait();
}

bool DripWiring::active() const
{
    return m_running != nullptr;
}

void DripWiring::start()
{
    if (m_running)
        return;
    // Commits the shown profile's edits first so that the site list and the copies below include
    // them.
    m_window.commitShownProfile();
    const std::vector<DripSite> sites = dripSitesOf(m_window.sites());
    auto* drip = qobject_cast<QAbstractButton*>(m_window.control(QStringLiteral("选择框滴灌模式")));
    // On failure the box is unchecked again; the resulting toggled(false) calls stopAndWait, which
    // returns at once because m_running is still null.
    if (sites.empty()) {
        prompter().message(&m_window, QStringLiteral("没有打开“滴灌每天”的站点：请在站点配置里打勾并设好每日篇数和时段"),
                           MainWindow::programName(), PromptIcon::Warning);
        if (drip)
            drip->setChecked(false);
        return;
    }
    auto r = std::make_unique<Running>();
    r->runDir = std::filesystem::path(m_window.runDir().toStdString());
    if (!r->store.open(r->runDir)) {
        prompter().message(&m_window, QStringLiteral("滴灌计划打不开：") + toQ(fromUtf8(r->store.error())),
                           MainWindow::programName(), PromptIcon::Warning);
        if (drip)
            drip->setChecked(false);
        return;
    }
    r->sink = std::make_unique<QtRunSink>(this);
    if (RunSinkRelay* relay = r->sink->relay()) {
        connectLogWindow(relay, m_run.logWindow());
        // A drip publication that used up custom titles hands the list back to its profile.
        connect(relay, &RunSinkRelay::customTitlesSaved, this, [this](int row, const QString& titles) {
            // The row is checked again because the window's list can change while the loop runs.
            if (m_window.sites().valid(row)) {
                m_window.sites().at(row).customTitleList = fromQ(titles);
                m_window.sites().settingsDirty = true;
            }
        });
    }
    // The publisher gets copies of all profiles, so the loop's thread never reads the window's
    // list, and rows keep the window's indexes.
    std::vector<SiteProfile> copies;
    for (int row = 0; row < m_window.sites().count(); ++row)
        copies.push_back(m_window.sites().at(row));
    r->publisher = std::make_unique<DripRunPublisher>(std::move(copies), &m_window.store(), r->runDir,
                                                      RunWiring::readOptions(m_window), *r->sink);
    r->published = std::make_unique<LedgerPublishedCount>(r->runDir);
    // The loop's lines go to the log window with the site's row text (taken here: the loop's thread
    // never reads the window's list).
    std::vector<std::string> labels;
    for (int row = 0; row < m_window.sites().count(); ++row)
        labels.push_back(m_window.sites().at(row).rowText());
    QtRunSink* sink = r->sink.get();
    r->loop = std::make_unique<DripLoop>(r->clock, r->store, *r->published, *r->publisher,
                                         [sink, labels](const std::string& message, int row) {
                                             // A row outside the labels, such as a negative one,
                                             // is logged under the generic drip label.
                                             const bool site = row >= 0 && row < static_cast<int>(labels.size());
                                             sink->logLine(formatTime(TimeClockOnly),
                                                           site ? labels[static_cast<std::size_t>(row)] : fromQ(QStringLiteral("滴灌")),
                                                           message);
                                         });
    QPointer<DripWiring> self(this);
    // The callback runs on the loop's thread; it queues refreshRows onto the GUI thread, and the
    // QPointer drops the call if the wiring is gone by then.
    r->loop->setStatusChanged([self] {
        QMetaObject::invokeMethod(
            qApp, [self] {
                if (self)
                    self->refreshRows();
            },
            Qt::QueuedConnection);
    });
    r->loop->setSites(sites);
    sink->logLine(formatTime(TimeClockOnly), fromQ(QStringLiteral("滴灌")),
                  fromQ(QStringLiteral("滴灌发布开始：%1 个站点，按每个站点的计划发布").arg(sites.size())));
    DripLoop* loop = r->loop.get();
    // The thread starts only after the loop is fully set up, and m_running takes the bundle
    // afterwards.
    r->thread = std::thread([loop] { loop->run(); });
    m_running = std::move(r);
    refreshRows();
}

void DripWiring::stopAndWait()
{
    if (!m_running)
        return;
    m_running->loop->stop();
    if (m_running->thread.joinable())
        m_running->thread.join();
    m_running.reset();
    refreshRows();
}

void DripWiring::refreshRows()
{
    QListWidget* list = m_window.siteList();
    SiteList& sites = m_window.sites();
    // Rows are first reset to their plain text, so drip notes disappear after a stop; only rows
    // present in both the widget and the site list are touched.
    for (int row = 0; row < sites.count() && row < list->count(); ++row)
        list->item(row)->setText(toQ(sites.at(row).rowText()));
    if (!m_running)
        return;
    SystemDripClock clock;
    for (const DripSiteStatus& st : m_running->loop->status()) {
        if (st.row >= list->count() || !sites.valid(st.row))
            continue;
        QString note;
        // A problem shows as a settings error; day 0 as planned only; otherwise done/planned, with
        // an unknown done (negative) shown as "?" and a next time of 0 or less shown as tomorrow.
        if (!st.problem.empty())
            note = QStringLiteral("滴灌：设置有误");
        else if (st.day == 0)
            note = QStringLiteral("滴灌：计划中");
        else
            note = QStringLiteral("滴灌：今天 %1/%2 篇，下一篇 %3")
                       .arg(st.done < 0 ? QStringLiteral("?") : QString::number(st.done))
                       .arg(st.planned)
                       .arg(st.next > 0 ? toQ(dripTimeText(clock, st.next, st.day)) : QStringLiteral("明天"));
        list->item(st.row)->setText(toQ(sites.at(st.row).rowText()) + QStringLiteral("　[") + note + u']');
    }
}

} // namespace sq
