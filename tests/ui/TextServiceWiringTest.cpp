// The text services in the desktop program: loaded at start, handed to the run controller, opened
// from the header entry "外调接口", reloaded when their window closes with changes; a group update
// with Baidu keywords and 5118 rewriting (and one with Quenby, whose answer is shown on the UI thread
// while the run waits) against the fake back end and the fake text services.
#include "FakeTextServices.h"
#include "WindowOnFake.h"

#include "app/CategoryTreeData.h"
#include "engine/RunController.h"
#include "services/TextServiceSettings.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/LogWindow.h"
#include "ui/RunWiring.h"
#include "ui/TextServiceWindow.h"
#include "ui/TextServiceWiring.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QToolButton>

namespace sq {
namespace {

// Notes whether the text dialog was asked for on the user-interface thread.
class ThreadCheckingPrompter : public ScriptedPrompter {
public:
    TextDialogResult editText(QWidget* parent, const TextDialogParams& params) override
    {
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return ScriptedPrompter::editText(parent, params);
    }
    bool onUiThread = false;
};

class TextServiceWiringTest : public WindowOnFake {
protected:
    void SetUp() override
    {
        WindowOnFake::SetUp();
        ASSERT_TRUE(m_services.start());
        // Settings written before the wiring is installed are the ones it loads at start.
        const fakes::FakeServiceKeys& k = m_services.keys();
        for (const auto& [key, value] :
             {std::pair{"编辑框百度分词APIKey", k.baiduApiKey}, std::pair{"编辑框百度分词SecretKey", k.baiduSecretKey},
              std::pair{"5118智能改写APIKey", k.rewrite5118Key}, std::pair{"Quenby秘钥", k.quenbyKey},
              std::pair{"百度接口地址", m_services.baseUrl()}, std::pair{"5118接口地址", m_services.baseUrl()},
              std::pair{"Quenby接口地址", m_services.baseUrl()}})
            w().store().writeValue(section(), fromUtf8(key), value, true);
        m_run = RunWiring::install(w());
        m_run->controller().setRequestTimeoutLimit(5);
        QObject::connect(m_run, &RunWiring::runEnded, [this] { m_ended = true; });
        m_wiring = TextServiceWiring::install(w());
    }
    void TearDown() override
    {
        m_run->stopAndWait();
        WindowOnFake::TearDown();
        m_services.stop();
    }
    static std::string section() { return fromUtf8("外调接口"); }

    // A ticked site on the fake back end with one article, keyword mode and rewriting type as given.
    void addSite(int keywordMode, int rewriteType)
    {
        const QString folder = m_dir.path() + QStringLiteral("/articles");
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/网站建设.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("文章发布").toUtf8());
        f.close();
        type("编辑框文章目录", folder);
        type("编辑框文件过滤", QStringLiteral("*.txt"));
        type("编辑框关键词数1", QStringLiteral("5"));
        type("编辑框关键词数2", QStringLiteral("5"));
        get<QComboBox>("组合框关键词方式")->setCurrentIndex(keywordMode);
        w().categoryTree()->setNodes(categoryNodesFromEntries({{fromQ(QStringLiteral("国内新闻")), 2, 1, false}}, {2}));
        click("按钮添加");
        ASSERT_EQ(w().sites().count(), 1);
        // Rewriting type 3 has no item in the editor's list; it reaches a profile through the settings.
        w().sites().at(0).rewriteType = rewriteType;
    }
    QStringList logMessages()
    {
        LogWindow* log = m_run->logWindow();
        log->flush();
        QStringList out;
        for (int i = 0; i < log->lineCount(); ++i)
            out << log->line(i).at(2);
        return out;
    }

    fakes::FakeTextServices m_services;
    RunWiring* m_run = nullptr;
    TextServiceWiring* m_wiring = nullptr;
    bool m_ended = false;
};

TEST_F(TextServiceWiringTest, AGroupUpdateUsesBaiduKeywordsAnd5118Rewriting)
{
    EXPECT_EQ(m_wiring->services().settings().hosts.baidu, m_services.baseUrl());
    addSite(6, 2);
    m_prompter->expectMessage();
    click("按钮开始更新");
    ASSERT_TRUE(pumpUntil([this] { return m_ended; }, 30000));

    const QStringList lines = logMessages();
    const QStringList expected = {QStringLiteral("正在调用百度分词.."), QStringLiteral("成功调用百度分词：网站,建设"),
                                  QStringLiteral("正在调用5118智能改写伪原创..网站建设"),
                                  QStringLiteral("成功调用5118智能改写伪原创：站点建设")};
    const auto first = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(first, lines.end()) << lines.join(u'\n').toStdString();
    EXPECT_EQ(QStringList(lines.mid(first - lines.begin(), 4)), expected);
    const auto articles = m_fake.articles();
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0].seoKeywords, "网站,建设");
    EXPECT_EQ(articles[0].title, "站点建设");
}

TEST_F(TextServiceWiringTest, AQuenbyAnswerIsShownWhileTheRunWaits)
{
    auto prompter = std::make_shared<ThreadCheckingPrompter>();
    m_prompter = prompter;
    setPrompter(prompter);
    addSite(2, 3);
    m_prompter->expectEditText(false, QString()); // the answer, in the information dialog
    m_prompter->expectMessage();                  // the end of the run
    click("按钮开始更新");
    ASSERT_TRUE(pumpUntil([this] { return m_ended; }, 30000));
    ASSERT_GE(m_prompter->asked().size(), 2u);
    EXPECT_EQ(m_prompter->asked()[0].text, QStringLiteral("以下为信息详情："));
    EXPECT_TRUE(prompter->onUiThread);
    EXPECT_TRUE(logMessages().contains(QStringLiteral("成功调用QuenbyAI伪原创：站点建设")));
    ASSERT_EQ(m_fake.articles().size(), 1u);
    EXPECT_EQ(m_fake.articles()[0].title, "站点建设");
}

TEST_F(TextServiceWiringTest, TheHeaderEntryOpensTheWindowAndAChangedCloseReloadsTheSettings)
{
    w().findChild<QToolButton*>(QStringLiteral("入口外调接口"))->click();
    TextServiceWindow* window = m_wiring->window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->control<QLineEdit>("编辑框百度分词APIKey")->text().toStdString(), m_services.keys().baiduApiKey);

    w().sites().settingsDirty = false;
    window->close();
    EXPECT_FALSE(w().sites().settingsDirty);

    w().findChild<QToolButton*>(QStringLiteral("入口外调接口"))->click();
    window->control<QLineEdit>("编辑框讯飞分词APPID")->setText(QStringLiteral("xf-new"));
    window->close();
    EXPECT_TRUE(w().sites().settingsDirty);
    EXPECT_EQ(m_wiring->services().settings().iflytekAppId, "xf-new");
}

} // namespace
} // namespace sq
