/*
 * Turns the end of a run into a desktop notification. The constructor listens for RunWiring's
 * runEnded, composes a title and body from the run summary and the sites on a failure streak in
 * the run directory's recent reports, and sends them over the session D-Bus when the title is not
 * empty. compose, streakSites and send are static, so they work without an installed instance.
 */
#include "ui/DesktopNotice.h"

#include "engine/RunNotice.h"
#include "engine/RunReports.h"
#include "engine/RunSink.h"
#include "support/TextModel.h"
#include "ui/MainWindow.h"
#include "ui/RunWiring.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <cstdio>

namespace sq {

DesktopNotice* DesktopNotice::install(MainWindow& window, RunWiring& wiring)
{
    // The constructor parents the object to the window, so the window owns and deletes it.
    return new DesktopNotice(window, wiring);
}

DesktopNotice::DesktopNotice(MainWindow& window, RunWiring& wiring) : QObject(&window), m_window(window)
{
    connect(&wiring, &RunWiring::runEnded, this, [this](const RunSummary& summary) {
        QString title, body;
        compose(summary, streakSites(std::filesystem::path(m_window.runDir().toStdString())), title, body);
        if (!title.isEmpty())
            send(title, body);
    });
}

void DesktopNotice::compose(const RunSummary& summary, const std::vector<std::string>& streaks, QString& title,
                            QString& body)
{
    title.clear();
    body.clear();
    // No notice when the run never started or was a preview (a preview count or a preview path).
    if (!summary.started || summary.previewTotal > 0 || !summary.previewPath.empty())
        return;
    // Any ledger failure or any failed, unclear or unprepared count switches to the trouble title.
    const bool trouble = !summary.ledgerFailure.empty() || summary.failedTotal > 0 || summary.unclearTotal > 0 ||
                         summary.sitesFailed > 0;
    title = trouble ? QStringLiteral("站群更新结束：有失败") : QStringLiteral("站群更新完成");
    body = QStringLiteral("发布 %1 篇，失败 %2 篇，结果不明 %3 篇，没能准备的站点 %4 个")
               .arg(summary.publishedTotal)
               .arg(summary.failedTotal)
               .arg(summary.unclearTotal)
               .arg(summary.sitesFailed);
    if (summary.stopped)
        body += QStringLiteral("（已停止）");
    if (!summary.ledgerFailure.empty())
        body += QStringLiteral("\n") + toQ(summary.ledgerFailure);
    if (!streaks.empty()) {
        QStringList names;
        for (const std::string& s : streaks)
            names << toQ(s);
        body += QStringLiteral("\n连续 %1 次以上运行失败：").arg(kFailureStreakAlarm) + names.join(QStringLiteral("、"));
    }
}

std::vector<std::string> DesktopNotice::streakSites(const std::filesystem::path& runDir)
{
    // Reads up to 30 recent reports; only sites listed in the front report are named, so a site
    // absent from that run is not named even with a long streak.
    const std::vector<ReportedRun> runs = readRecentReports(runDir, 30);
    std::vector<std::string> out;
    if (runs.empty())
        return out;
    const std::map<std::string, int> streaks = failureStreaks(runs);
    for (const ReportedSite& s : runs.front().sites) {
        const auto it = streaks.find(s.site);
        if (it != streaks.end() && it->second >= kFailureStreakAlarm)
            out.push_back(s.site);
    }
    return out;
}

bool DesktopNotice::send(const QString& title, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "sitequill: %s（%s）\n", QStringLiteral("没有桌面会话总线，运行结束的桌面通知没有发出").toUtf8().constData(),
                     title.toUtf8().constData());
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments: application name, 0 as the replaced id (a new notification), icon name,
    // title, body, no actions, no hints, and a 10000 ms timeout.
    call << MainWindow::programName() << 0u << QStringLiteral("org.korvel.sitequill") << title << body << QStringList()
         << QVariantMap() << 10000;
    // Not awaited: a missing notification service answers with an error nobody needs to wait for.
    if (!bus.send(call)) {
        std::fprintf(stderr, "sitequill: %s\n", QStringLiteral("桌面通知没有发出：").toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace sq
