/*
 * Drives the site health window from the main window over files written beforehand into the test
 * directory: a run report, a publish ledger and a login journal. It checks the table's columns,
 * the problems-only filter, selecting a site by double click, the CSV export, and undoing a run,
 * which deletes only the run's articles on the fake back end. A second test checks the title and
 * body composed for the desktop notice and that sending fails without a session bus.
 */
#include "WindowOnFake.h"

#include "cms/LoginJournal.h"
#include "engine/RunReport.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"
#include "ui/DesktopNotice.h"
#include "ui/SiteHealthWindow.h"
#include "health/RunUndo.h"
#include "engine/RunSink.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTableWidget>

#include <algorithm>

namespace sq {
namespace {

class SiteHealthWindowTest : public WindowOnFake {
protected:
    std::filesystem::path dir() const { return std::filesystem::path(m_dir.path().toStdString()); }
    // The row of the table showing the site at list row `row`.
    int tableRow(SiteHealthWindow& health, int row)
    {
        // Sorting is enabled, so table rows need not follow list order; column 0 keeps the list
        // row in Qt::UserRole. Returns -1 when no table row shows that site.
        for (int at = 0; at < health.table()->rowCount(); ++at)
            if (health.table()->item(at, 0)->data(Qt::UserRole).toInt() == row)
                return at;
        return -1;
    }
};

TEST_F(SiteHealthWindowTest, ShowsFiltersSelectsExportsAndUndoesARun)
{
    click("按钮添加"); // the fake, healthy
    type("编辑框域名", QStringLiteral("127.0.0.1:9"));
    click("按钮添加"); // a site whose last run failed
    ASSERT_EQ(w().sites().count(), 2);
    const std::string healthy = w().sites().at(0).rowText(), broken = w().sites().at(1).rowText();
    RunReport report;
    report.started = "2026-01-02 03:04:05";
    report.rows.push_back({healthy, 1, 0, 0, 0, ""});
    report.rows.push_back({broken, 0, 0, 0, 0, fromUtf8("登录失败")});
    // An empty return from writeRunReport means the report was not written.
    ASSERT_FALSE(writeRunReport(dir(), report).empty());
    // A run that posted two articles on the fake, with the addresses the index gave.
    const int keep = m_fake.addArticle(2, "不属于这次运行");
    std::vector<int> posted = {m_fake.addArticle(2, "运行的文章一"), m_fake.addArticle(2, "运行的文章二")};
    {
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir()));
        ASSERT_FALSE(ledger.beginRun().empty());
        // Each posted article gets a ledger attempt marked posted with the fake's address for its
        // id. The block scope ends the ledger before the window reads it.
        for (int id : posted) {
            const std::int64_t a = ledger.beginAttempt({w().sites().at(0).domain, "admin"}, "h" + std::to_string(id),
                                                       "f.txt", fromUtf8(id == posted[0] ? "运行的文章一" : "运行的文章二"), 2, "");
            ASSERT_TRUE(ledger.markPosted(a, "http://" + m_fake.host() + "/index.php?show--cid-2-id-" + std::to_string(id) + ".html"));
        }
    }

    // The login journal: the fake logged in; the other site refused nine passwords just now.
    noteLogin(dir(), w().sites().at(0), true, "");
    // Nine refused logins in a row make the window mark the site as likely locked, with a
    // locked-until time in column 12.
    for (int i = 0; i < 9; ++i)
        noteLogin(dir(), w().sites().at(1), false, "{\"name\":\"password\", \"message\":\"wrong\"}");

    auto* health = w().findChild<SiteHealthWindow*>();
    // Until install is called the main window has no health window child.
    ASSERT_EQ(health, nullptr); // only once installed
    health = SiteHealthWindow::install(w());
    click("入口站点状态");
    ASSERT_TRUE(health->isVisible());
    ASSERT_EQ(health->table()->rowCount(), 2);
    EXPECT_TRUE(health->table()->isSortingEnabled());
    // List row 1 is the broken site; its table row is looked up because sorting may have moved it.
    const int brokenAt = tableRow(*health, 1);
    ASSERT_GE(brokenAt, 0);
    EXPECT_TRUE(health->table()->item(brokenAt, 1)->text().contains(QStringLiteral("上次运行：登录失败")));
    EXPECT_TRUE(health->table()->item(brokenAt, 1)->text().contains(QStringLiteral("疑似被后台锁定")));
    EXPECT_FALSE(health->table()->item(brokenAt, 12)->text().isEmpty()); // locked until
    EXPECT_EQ(health->table()->item(brokenAt, 4)->text(), QStringLiteral("登录失败：wrong"));
    EXPECT_FALSE(health->table()->item(tableRow(*health, 0), 2)->text().isEmpty()); // last login
    EXPECT_EQ(health->table()->item(tableRow(*health, 0), 1)->text(), QStringLiteral("正常"));

    // The filter leaves the site with a problem; a double click selects it in the main window.
    health->setProblemsOnly(true);
    EXPECT_TRUE(health->table()->isRowHidden(tableRow(*health, 0)));
    EXPECT_FALSE(health->table()->isRowHidden(tableRow(*health, 1)));
    health->setProblemsOnly(false);
    EXPECT_FALSE(health->table()->isRowHidden(tableRow(*health, 0)));
    // Row 0 is selected first so the double click's move to row 1 can be seen.
    w().clickRow(0);
    emit health->table()->cellDoubleClicked(tableRow(*health, 1), 3);
    EXPECT_EQ(w().siteList()->currentRow(), 1);

    const QString csvPath = m_dir.filePath(QStringLiteral("状态.csv"));
    ASSERT_TRUE(health->exportCsv(csvPath));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The export starts with the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(toUtf8(broken)))) << bytes.toStdString();

    if (qEnvironmentVariableIsSet("SQ_SCREENSHOT_DIR"))
        health->grab().save(qEnvironmentVariable("SQ_SCREENSHOT_DIR") + QStringLiteral("/health-window.png"));

    // The undo asks first, with the run's articles listed, and deletes exactly those.
    ASSERT_EQ(health->runList()->count(), 1);
    int listed = -1;
    // The confirmation gets the undo plan; returning false refuses it, and listed records how many
    // articles the plan named.
    health->setUndoConfirmation([&](const UndoPlan& plan) {
        listed = plan.articleCount();
        if (qEnvironmentVariableIsSet("SQ_SCREENSHOT_DIR")) {
            UndoConfirmDialog dialog(plan, health);
            dialog.show();
            dialog.grab().save(qEnvironmentVariable("SQ_SCREENSHOT_DIR") + QStringLiteral("/undo-confirmation.png"));
        }
        return false;
    });
    health->undoChosenRun();
    EXPECT_EQ(listed, 2);
    // Three articles remain: the one kept and the two from the run.
    EXPECT_EQ(m_fake.articles().size(), 3u); // refused: nothing deleted
    health->setUndoConfirmation([](const UndoPlan&) { return true; });
    m_prompter->expectMessage();
    health->undoChosenRun();
    ASSERT_FALSE(m_prompter->asked().empty());
    EXPECT_TRUE(m_prompter->asked().back().text.contains(QStringLiteral("已删除 2 篇"))) << m_prompter->asked().back().text.toStdString();
    const auto left = m_fake.articles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().id, keep);
}

TEST(DesktopNoticeTest, ComposesCountsAndStreaks)
{
    RunSummary s;
    s.started = true;
    s.publishedTotal = 4;
    s.failedTotal = 1;
    QString title, body;
    DesktopNotice::compose(s, {fromUtf8("a.com(u)")}, title, body);
    EXPECT_EQ(title, QStringLiteral("站群更新结束：有失败"));
    EXPECT_TRUE(body.startsWith(QStringLiteral("发布 4 篇，失败 1 篇，结果不明 0 篇"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("a.com(u)")));
    // A preview path marks a dry run, for which compose leaves the title empty.
    s.previewPath = Utf8Text("/tmp/p/index.html"); // a dry run tells nothing
    DesktopNotice::compose(s, {}, title, body);
    EXPECT_TRUE(title.isEmpty());
    // Without a session bus the notice is a log line, not an error.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sitequill-test-bus");
    EXPECT_FALSE(DesktopNotice::send(QStringLiteral("t"), QStringLiteral("b")));
}

} // namespace
} // namespace sq
