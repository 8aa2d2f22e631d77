// "检查站点" from the main window against fake back ends: one verdict per ticked site.
#include "WindowOnFake.h"

#include "app/SiteList.h"
#include "support/TextModel.h"
#include "ui/SiteCheckFlow.h"

#include <QDir>
#include <QFile>

namespace sq {
namespace {

class SiteCheckFlowTest : public WindowOnFake {
protected:
    // Writes one article file into the articles folder under the test directory, then appends an
    // enabled profile for the fake host with the given password. It returns the appended profile
    // so a caller can change it, as the unticked third site does.
    SiteProfile& addSite(const fakes::FakeTwcms& fake, const QString& password)
    {
        const QString folder = m_dir.path() + QStringLiteral("/articles");
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/文章.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        SiteProfile p;
        p.enabled = true;
        p.domain = fake.host();
        p.user = "admin";
        p.password = fromQ(password);
        p.adminPath = "admin";
        p.categoryIds = "2";
        p.articleDir = fromQ(folder);
        p.fileFilter = "*.txt";
        return w().sites().append(p);
    }
};

TEST_F(SiteCheckFlowTest, TheButtonChecksEveryTickedSiteAndShowsOneLineEach)
{
    SiteCheckFlow* flow = SiteCheckFlow::install(w());
    QStringList lines;
    bool done = false;
    bool allOk = true;
    // The checked signal passes the verdict lines and whether every site passed; setting done ends
    // the pump below.
    QObject::connect(flow, &SiteCheckFlow::checked, [&](const QStringList& l, bool ok) {
        lines = l;
        allOk = ok;
        done = true;
    });
    addSite(m_fake, QStringLiteral("admin888"));
    addSite(m_fake, QStringLiteral("wrong"));
    // The third site is unticked, so the expected result holds only two lines.
    addSite(m_fake, QStringLiteral("wrong")).enabled = false;
    // Slow answers keep the check running long enough to see the button read 停止检查 and the update
    // button disabled.
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(100);
    m_prompter->expectMessage();

    click("按钮检查站点");
    EXPECT_EQ(caption("按钮检查站点"), QStringLiteral("停止检查"));
    EXPECT_FALSE(button("按钮开始更新")->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return done; }, 20000));
    // Each line is the host and user followed by the verdict, in the order the ticked sites were
    // added.
    const QString label = QString::fromStdString(m_fake.host()) + QStringLiteral("(admin)：");
    EXPECT_EQ(lines, (QStringList{label + QStringLiteral("OK"), label + QStringLiteral("用户名或密码错误")}));
    EXPECT_FALSE(allOk);
    EXPECT_EQ(caption("按钮检查站点"), QStringLiteral("检查站点"));
    EXPECT_TRUE(button("按钮开始更新")->isEnabled());
    ASSERT_FALSE(m_prompter->asked().empty());
    EXPECT_EQ(m_prompter->asked().back().text, lines.join(QLatin1Char('\n')));
}

} // namespace
} // namespace sq
