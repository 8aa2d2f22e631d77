/*
 * Runs the main window's "检查站点" check on a worker thread and reports back on the UI thread.
 * toggle() either raises m_stop for a running check, or copies the site list, reads the
 * concurrency box, disables "按钮开始更新" and starts the worker. The worker runs checkSites, turns each
 * result into one line, and queues finish() onto this object's thread. finish() joins the thread,
 * restores both buttons, shows the message and emits checked. checking() is true from the worker's
 * start until finish() joins it.
 */
#include "ui/SiteCheckFlow.h"

#include "app/SiteList.h"
#include "engine/SiteCheck.h"
#include "support/TextModel.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace sq {

namespace {

const QString kIdle = QStringLiteral("检查站点");

} // namespace

SiteCheckFlow* SiteCheckFlow::install(MainWindow& window)
{
    auto* flow = new SiteCheckFlow(window);
    // When the window has no such button the flow stays unconnected; only a direct toggle() call
    // starts a check.
    if (flow->m_button)
        connect(flow->m_button, &QAbstractButton::clicked, flow, [flow] { flow->toggle(); });
    return flow;
}

SiteCheckFlow::SiteCheckFlow(MainWindow& window)
    : QObject(&window), m_window(window),
      m_button(qobject_cast<QAbstractButton*>(window.control(QStringLiteral("按钮检查站点"))))
{
}

SiteCheckFlow::~SiteCheckFlow()
{
    // options.stop points at m_stop, so the worker must end before this object does; raising it
    // then joining ensures that.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

void SiteCheckFlow::toggle()
{
    if (checking()) {
        m_stop = true;
        if (m_button)
            m_button->setText(QStringLiteral("正在停止.."));
        return;
    }
    // The worker checks copies: the window may edit the list meanwhile.
    auto sites = std::make_shared<SiteList>();
    for (int row = 0; row < m_window.sites().count(); ++row)
        sites->append(m_window.sites().at(row));
    SiteCheckOptions options;
    if (auto* n = qobject_cast<QLineEdit*>(m_window.control(QStringLiteral("编辑框同时站点数"))))
        options.concurrency = std::max(1, n->text().trimmed().toInt());
    options.timeoutSeconds = 20;
    options.stop = &m_stop;
    const std::filesystem::path runDir(m_window.runDir().toStdString());

    // Cleared before the thread starts; a stop raised for the previous check would otherwise end
    // this one at once.
    m_stop = false;
    if (m_button)
        m_button->setText(QStringLiteral("停止检查"));
    // A run started now would log the same accounts in while they are checked.
    if (QWidget* start = m_window.control(QStringLiteral("按钮开始更新")))
        start->setEnabled(false);
    // The site copy is held by shared_ptr and options and runDir are captured by value; this is
    // used only to queue finish().
    m_worker = std::thread([this, sites, options, runDir] {
        const std::vector<SiteCheckResult> results = checkSites(*sites, runDir, options);
        QStringList lines;
        // Starts false on no results, so an empty check gets the warning icon.
        bool allOk = !results.empty();
        for (const SiteCheckResult& r : results) {
            lines << toQ(r.label) + QStringLiteral("：") + (r.ok ? QStringLiteral("OK") : toQ(r.problem));
            allOk = allOk && r.ok;
        }
        // The queued call runs finish() in this object's thread, where touching widgets is
        // allowed.
        QMetaObject::invokeMethod(
            this, [this, lines, allOk] { finish(lines, allOk); }, Qt::QueuedConnection);
    });
}

void SiteCheckFlow::finish(const QStringList& lines, bool allOk)
{
    // The worker has already queued this call and is about to return; the join waits for it, and
    // afterwards checking() is false again.
    if (m_worker.joinable())
        m_worker.join();
    if (m_button)
        m_button->setText(kIdle);
    if (QWidget* start = m_window.control(QStringLiteral("按钮开始更新")))
        start->setEnabled(true);
    // Empty lines give the "nothing ticked" text; after a stop the partial lines follow a heading,
    // for example "检查已停止。\nA：OK\nB：<problem>".
    const QString text = lines.isEmpty() ? QStringLiteral("没有勾选的站点可检查。")
                         : m_stop         ? QStringLiteral("检查已停止。\n") + lines.join(QLatin1Char('\n'))
                                          : lines.join(QLatin1Char('\n'));
    prompter().message(&m_window, text, kIdle, allOk ? PromptIcon::Information : PromptIcon::Warning);
    emit checked(lines, allOk);
}

} // namespace sq
