// The main window's "滴灌发布" switch against a fake back end: the drip loop runs off the UI thread,
// publishes through a group update, and the drip site's row shows today's count and the next time.
#include "WindowOnFake.h"

#include "app/CategoryTreeData.h"
#include "engine/RunController.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/DripWiring.h"
#include "ui/RunWiring.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTime>

namespace sq {
namespace {

class DripWiringTest : public WindowOnFake {
protected:
    void SetUp() override
    {
        WindowOnFake::SetUp();
        m_run = RunWiring::install(w());
        m_run->controller().setRequestTimeoutLimit(5);
        m_drip = DripWiring::install(w(), *m_run);
    }
    void TearDown() override
    {
        m_drip->stopAndWait();
        m_run->stopAndWait();
        WindowOnFake::TearDown();
    }

    // A ticked site on the fake with articles; with drip, a window that closed at this minute, so
    // the switch makes up one article at once and then waits for tomorrow.
    void addSite(const QString& user, bool drip)
    {
        const QString folder = m_dir.path() + QStringLiteral("/articles-") + user;
        QDir().mkpath(folder);
        for (int n = 1; n <= 5; ++n) {
            QFile f(folder + QStringLiteral("/文章%1.txt").arg(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("正文 %1 %2").arg(user).arg(n).toUtf8());
        }
        type("编辑框用户", user);
        type("编辑框文章目录", folder);
        type("编辑框文件过滤", QStringLiteral("*.txt"));
        get<QAbstractButton>("选择框滴灌发布")->setChecked(drip);
        type("编辑框滴灌每日数1", QStringLiteral("4"));
        type("编辑框滴灌每日数2", QStringLiteral("4"));
        const QTime now = QTime::currentTime();
        type("编辑框滴灌时段1", now.addSecs(-3 * 3600).toString(QStringLiteral("HH:mm")));
        type("编辑框滴灌时段2", now.toString(QStringLiteral("HH:mm")));
        w().categoryTree()->setNodes(categoryNodesFromEntries({{fromQ(QStringLiteral("国内新闻")), 2, 1, false}}, {2}));
        click("按钮添加");
    }

    RunWiring* m_run = nullptr;
    DripWiring* m_drip = nullptr;
};

TEST_F(DripWiringTest, TheSwitchDripsTheDripSitesAndTheirRowsShowThePlan)
{
    addSite(QStringLiteral("admin"), true);
    addSite(QStringLiteral("other"), false);
    ASSERT_EQ(w().sites().count(), 2);
    EXPECT_TRUE(w().sites().at(0).dripEnabled);
    const QString plain0 = toQ(w().sites().at(0).rowText());
    const QString plain1 = toQ(w().sites().at(1).rowText());

    button("选择框滴灌模式")->setChecked(true);
    EXPECT_TRUE(m_drip->active());
    ASSERT_TRUE(pumpUntil([&] { return m_fake.articles().size() == 1; }, 30000));
    ASSERT_TRUE(pumpUntil(
        [&] { return w().siteList()->item(0)->text() == plain0 + QStringLiteral("　[滴灌：今天 1/4 篇，下一篇 明天]"); },
        10000))
        << w().siteList()->item(0)->text().toStdString();
    EXPECT_EQ(w().siteList()->item(1)->text(), plain1); // drip off: its row and its articles are left alone
    EXPECT_FALSE(m_run->running());                     // the group update's button stays free

    // The screenshot of the documentation, when asked for.
    const QByteArray shot = qgetenv("SQ_DRIP_SCREENSHOT");
    if (!shot.isEmpty()) {
        w().resize(1100, 760);
        w().show();
        pumpUntil([] { return false; }, 300);
        EXPECT_TRUE(w().grab().save(QString::fromLocal8Bit(shot)));
    }

    button("选择框滴灌模式")->setChecked(false);
    EXPECT_FALSE(m_drip->active());
    EXPECT_EQ(w().siteList()->item(0)->text(), plain0);
    EXPECT_EQ(m_fake.articles().size(), 1u);
}

} // namespace
} // namespace sq
