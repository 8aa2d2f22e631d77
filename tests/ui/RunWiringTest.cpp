// A group update driven through the main window's buttons against a fake back end: what the
// window shows while it runs and after, the two stop buttons and the end actions.
#include "WindowOnFake.h"

#include "app/CategoryTreeData.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/LogWindow.h"
#include "ui/RunProgressView.h"
#include "ui/RunWiring.h"
#include "ui/ShutdownCountdown.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>

namespace sq {
namespace {

class RunWiringTest : public WindowOnFake {
protected:
    void SetUp() override
    {
        WindowOnFake::SetUp();
        m_wiring = RunWiring::install(w());
        m_wiring->controller().setRequestTimeoutLimit(5);
        QObject::connect(m_wiring, &RunWiring::runEnded, [this](const RunSummary& s) {
            m_ended = true;
            m_summary = s;
        });
    }
    void TearDown() override
    {
        m_wiring->stopAndWait();
        WindowOnFake::TearDown();
    }

    // Adds, through the editor, a ticked site on the fake that publishes count articles to category 2.
    void addSite(int count)
    {
        const QString folder = m_dir.path() + QStringLiteral("/articles");
        QDir().mkpath(folder);
        for (int n = 1; n <= count; ++n) {
            QFile f(folder + QStringLiteral("/文章%1.txt").arg(n, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("正文内容 %1").arg(n).toUtf8());
        }
        type("编辑框文章目录", folder);
        type("编辑框文件过滤", QStringLiteral("*.txt"));
        w().categoryTree()->setNodes(categoryNodesFromEntries({{fromQ(QStringLiteral("国内新闻")), 2, 1, false}}, {2}));
        const int before = w().sites().count();
        click("按钮添加");
        ASSERT_EQ(w().sites().count(), before + 1);
    }
    bool waitForEnd()
    {
        return pumpUntil([this] { return m_ended; }, 30000);
    }
    bool waitForCaption(const QString& text)
    {
        return pumpUntil([&] { return caption("按钮开始更新") == text; }, 10000);
    }
    // Messages of the log window's rows.
    QStringList logMessages(const QString& label = QString())
    {
        LogWindow* log = m_wiring->logWindow();
        log->flush();
        QStringList out;
        for (int i = 0; i < log->lineCount(); ++i)
            if (label.isEmpty() || log->line(i).at(1) == label)
                out << log->line(i).at(2);
        return out;
    }
    bool logHas(const QString& prefix, const QString& label = QString())
    {
        const QStringList lines = logMessages(label);
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }
    // Keys typed into an edit box, as the user types them.
    static void typeKeys(QWidget* target, const QString& text)
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(target, &press);
        }
    }
    QString siteLabel() const { return QString::fromStdString(m_fake.host()) + QStringLiteral("(admin)"); }

    RunWiring* m_wiring = nullptr;
    bool m_ended = false;
    RunSummary m_summary;
};

TEST_F(RunWiringTest, TheStartButtonRunsTheUpdateAndTheWindowFollowsIt)
{
    addSite(3);
    // A second, unticked site: its row is greyed for the whole run.
    type("编辑框用户", QStringLiteral("other"));
    addSite(0);
    w().siteList()->item(1)->setCheckState(Qt::Unchecked);
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(80);
    m_prompter->expectAsk(PromptAnswer::No);
    m_prompter->expectMessage();

    click("按钮开始更新");
    ASSERT_TRUE(waitForCaption(QStringLiteral("停止站群更新")));
    EXPECT_TRUE(w().runActive());
    for (const char* name : {"按钮添加", "按钮删除", "按钮导入", "单选框同步循环", "按钮读取分类列表"})
        EXPECT_FALSE(get(name)->isEnabled()) << name;
    EXPECT_FALSE(button("按钮停止更新")->isHidden());
    EXPECT_TRUE(button("按钮添加")->isHidden());
    EXPECT_TRUE(pumpUntil([&] { return !(w().siteList()->item(1)->flags() & Qt::ItemIsEnabled); }));
    // Check marks are fixed while the run lasts.
    w().siteList()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(w().siteList()->item(1)->checkState(), Qt::Unchecked);
    ASSERT_TRUE(pumpUntil([&] { return m_wiring->logWindow()->isVisible(); }));
    EXPECT_EQ(caption("按钮查看日志"), QStringLiteral("关闭日志"));
    // Closing the window during the run asks first; "No" keeps it open.
    EXPECT_FALSE(w().requestClose());

    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_fake.articles().size(), 3u);
    EXPECT_EQ(caption("按钮开始更新"), QStringLiteral("开始站群更新"));
    EXPECT_FALSE(w().runActive());
    for (const char* name : {"按钮添加", "按钮删除", "按钮导入", "单选框同步循环", "按钮读取分类列表"})
        EXPECT_TRUE(get(name)->isEnabled()) << name;
    EXPECT_TRUE(button("按钮停止更新")->isHidden());
    EXPECT_TRUE(w().siteList()->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(w().siteList()->item(1)->flags() & Qt::ItemIsEnabled);
    ASSERT_FALSE(m_prompter->asked().empty());
    EXPECT_TRUE(m_prompter->asked().back().text.startsWith(QStringLiteral("更新完成！总更新了 3 篇文章，更新耗费 ")))
        << m_prompter->asked().back().text.toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("站群更新开始"), QStringLiteral("全局")));
    EXPECT_TRUE(logHas(QStringLiteral("实际更新 3 篇"), siteLabel()));
    EXPECT_TRUE(logHas(QStringLiteral("总更新了 3 篇文章"), QStringLiteral("全局")));

    // The log button toggles the window; closing the window resets the button.
    click("按钮查看日志");
    EXPECT_FALSE(m_wiring->logWindow()->isVisible());
    EXPECT_EQ(caption("按钮查看日志"), QStringLiteral("查看日志"));
    click("按钮查看日志");
    EXPECT_TRUE(m_wiring->logWindow()->isVisible());
    m_wiring->logWindow()->close();
    EXPECT_EQ(caption("按钮查看日志"), QStringLiteral("查看日志"));
}

// While a run goes on, the bar under the site list counts published articles against the plan, and
// each row shows done/planned and its state, with the reason of a given-up site on hover; the end
// message states the bar's figures.
TEST_F(RunWiringTest, TheProgressBarAndTheSiteColumnsFollowTheRun)
{
    addSite(4);
    type("编辑框用户", QStringLiteral("other"));
    type("编辑框密码", QStringLiteral("wrong"));
    addSite(0);
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(60);
    type("编辑框循环间隔", QStringLiteral("0.5")); // a cycle lasts longer than a refresh
    m_prompter->expectMessage();
    RunProgressView* view = m_wiring->progressView();
    auto* bar = w().findChild<QProgressBar*>(QStringLiteral("进度条更新"));
    auto* panel = w().findChild<QWidget*>(QStringLiteral("面板更新进度"));
    auto* rate = w().findChild<QLabel*>(QStringLiteral("标签更新速度"));
    ASSERT_TRUE(bar && panel && rate);
    EXPECT_TRUE(panel->isHidden());

    click("按钮开始更新");
    ASSERT_TRUE(pumpUntil([&] { return bar->value() >= 1; }, 20000)) << bar->format().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^已发布 [1-3] / 计划 4（失败 0，不明 0，跳过 0）$"))
                    .match(bar->format())
                    .hasMatch())
        << bar->format().toStdString();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-3]/4 (发布中|等待间隔)$")).match(view->rowColumns(0)).hasMatch())
        << view->rowColumns(0).toStdString();
    EXPECT_EQ(view->rowColumns(1), QStringLiteral("0/0 已放弃"));
    EXPECT_TRUE(view->rowTip(1).endsWith(QStringLiteral("放弃原因：登录失败"))) << view->rowTip(1).toStdString();

    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(bar->format(), QStringLiteral("已发布 4 / 计划 4（失败 0，不明 0，跳过 0）"));
    EXPECT_EQ(bar->value(), 4);
    EXPECT_TRUE(rate->text().contains(QStringLiteral("已结束"))) << rate->text().toStdString();
    EXPECT_TRUE(view->rowColumns(0).isEmpty()); // the columns belong to the run
    EXPECT_TRUE(m_prompter->asked().back().text.contains(QStringLiteral("已发布 4 篇，失败 0 篇，结果不明 0 篇，跳过 0 篇")))
        << m_prompter->asked().back().text.toStdString();
}

// The back end stops taking connections after the first article: the site's row says it waits for
// its server, and once the server is back the run goes on and publishes everything.
TEST_F(RunWiringTest, ASiteWhoseServerStopsAnsweringWaitsForItAndGoesOn)
{
    addSite(4);
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(60);
    type("编辑框循环间隔", QStringLiteral("0.5"));
    m_prompter->expectMessage();
    RunProgressView* view = m_wiring->progressView();
    auto* bar = w().findChild<QProgressBar*>(QStringLiteral("进度条更新"));
    ASSERT_TRUE(bar);

    click("按钮开始更新");
    ASSERT_TRUE(pumpUntil([&] { return bar->value() >= 1; }, 20000)) << bar->format().toStdString();
    m_fake.refuseConnections();
    EXPECT_TRUE(pumpUntil([&] { return view->rowColumns(0).endsWith(QStringLiteral("等待服务器")); }, 20000))
        << view->rowColumns(0).toStdString();
    auto* rate = w().findChild<QLabel*>(QStringLiteral("标签更新速度"));
    ASSERT_TRUE(rate);
    EXPECT_TRUE(pumpUntil([&] { return rate->text().endsWith(QStringLiteral("，站点都在等服务器恢复")); }, 2000))
        << rate->text().toStdString();
    if (qEnvironmentVariableIsSet("SQ_SCREENSHOT_DIR"))
        w().grab().save(qEnvironmentVariable("SQ_SCREENSHOT_DIR") + QStringLiteral("/main-window-server-wait.png"));
    ASSERT_TRUE(m_fake.resume());

    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(bar->format(), QStringLiteral("已发布 4 / 计划 4（失败 0，不明 0，跳过 0）"));
    bool paused = false;
    for (const QString& line : logMessages())
        paused = paused || line.contains(QStringLiteral("本站点暂停发布"));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(logHas(QStringLiteral("服务器恢复应答，继续发布")));
}

// Another program holds the run directory's publish ledger: the run does not start, and the message
// at its end says why instead of "更新完成！".
TEST_F(RunWiringTest, ARunWhoseLedgerCannotBeOpenedEndsWithAMessageSayingWhy)
{
    addSite(2);
    PublishLedger other;
    ASSERT_TRUE(other.open(std::filesystem::path(m_dir.path().toStdString())));
    m_prompter->expectMessage();
    click("按钮开始更新");
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_fake.countRequests(""), 0u); // not even a login
    ASSERT_FALSE(m_prompter->asked().empty());
    EXPECT_TRUE(m_prompter->asked().back().text.startsWith(
        QStringLiteral("站群更新没有开始：发布记录打不开（database is locked），为防止重复发布，本次没有更新。")))
        << m_prompter->asked().back().text.toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("发布记录打不开（database is locked），为防止重复发布，本次不更新。"),
                       QStringLiteral("全局")));
}

TEST_F(RunWiringTest, BothStopButtonsEndTheRunEarly)
{
    for (const bool wholeRun : {true, false}) {
        SCOPED_TRACE(wholeRun ? "start button" : "stop selected site");
        if (w().sites().count() == 0)
            addSite(20);
        m_fake.setFault(fakes::FakeFault::SlowAnswer);
        m_fake.setSlowAnswerMs(60);
        const std::size_t before = m_fake.articles().size();
        m_ended = false;
        m_prompter->expectMessage();

        click("按钮开始更新");
        ASSERT_TRUE(pumpUntil([&] { return m_fake.articles().size() > before; }, 20000));
        if (wholeRun) {
            click("按钮开始更新");
            EXPECT_TRUE(waitForCaption(QStringLiteral("正在停止中..")) || m_ended);
        } else {
            w().clickRow(0);
            click("按钮停止更新");
        }
        ASSERT_TRUE(waitForEnd());
        EXPECT_LT(m_fake.articles().size() - before, 20u);
        EXPECT_TRUE(logHas(QStringLiteral("已停止更新，本次成功更新"), siteLabel()));
        EXPECT_EQ(caption("按钮开始更新"), QStringLiteral("开始站群更新"));
    }
}

TEST_F(RunWiringTest, ShutdownWhenDoneOpensTheCountdownInsteadOfTheMessage)
{
    addSite(1);
    click("选择框完成关机");
    ASSERT_TRUE(m_wiring->options().snapshot().shutdownWhenDone);
    click("按钮开始更新");
    ASSERT_TRUE(waitForEnd());
    auto* countdown = w().findChild<ShutdownCountdown*>();
    ASSERT_NE(countdown, nullptr);
    EXPECT_TRUE(countdown->isVisible());
    m_prompter->expectMessage();
    countdown->stopButton()->click();
    EXPECT_EQ(m_platform->shutdowns, 0);
}

TEST_F(RunWiringTest, ARunStartedByTheSchedulerClosesTheLogWindowAndShowsNoMessage)
{
    addSite(1);
    m_wiring->toggle(true);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_fake.articles().size(), 1u);
    EXPECT_EQ(m_summary.action, RunEndAction::CloseLogWindow);
    EXPECT_FALSE(m_wiring->logWindow()->isVisible());
    EXPECT_EQ(caption("按钮查看日志"), QStringLiteral("查看日志"));
    EXPECT_TRUE(m_prompter->asked().empty());
}

TEST_F(RunWiringTest, UsedCustomTitlesLeaveTheShownProfilesList)
{
    click("选择框指定标题");
    click("选择框按顺序调用");
    click("选择框删除标题");
    button("按钮输入标题列表")->setProperty("tag", QStringLiteral("标题一\r\n标题二\r\n标题三"));
    type("编辑框更新数量", QStringLiteral("1"));
    addSite(2);
    ASSERT_EQ(w().sites().shownIndex, 0);
    m_prompter->expectMessage();
    click("按钮开始更新");
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(m_fake.articles().size(), 1u);
    EXPECT_EQ(m_fake.articles()[0].title, "标题一");
    // The editor holds the list that is left, so applying the editor does not bring the used title back.
    EXPECT_EQ(button("按钮输入标题列表")->property("tag").toString(), QStringLiteral("标题二\r\n标题三"));
}

TEST_F(RunWiringTest, EditingAndSwitchingRowsDuringAnIndependentRunLeavesTheRunAlone)
{
    // Three sites of one back end (three accounts), six articles each, paced so the run lasts.
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(20);
    type("编辑框更新间隔1", QStringLiteral("0.05"));
    type("编辑框更新间隔2", QStringLiteral("0.05"));
    type("编辑框来源", QStringLiteral("https://source.example/"));
    for (const char* user : {"admin", "second", "third"}) {
        m_fake.addUser(user, "admin888");
        type("编辑框用户", QString::fromUtf8(user));
        addSite(6);
    }
    click("单选框先后独立");
    type("编辑框同时站点数", QStringLiteral("3"));
    m_prompter->expectMessage(); // the first edit: it applies to the next run
    m_prompter->expectMessage(); // the end of the run

    click("按钮开始更新");
    ASSERT_TRUE(waitForCaption(QStringLiteral("停止站群更新")));
    int edits = 0;
    while (!m_ended && edits < 2000) {
        // What a user does meanwhile: switch rows, and change what the run would read.
        w().clickRow(edits % 3);
        auto* source = get<QLineEdit>("编辑框来源");
        source->setText(QString());
        typeKeys(source, QStringLiteral("改%1").arg(edits));
        type("编辑框文件过滤", QStringLiteral("*.none"));
        get<QComboBox>("组合框编码")->setCurrentIndex(edits % 2);
        click("选择框删除已更新文章");
        pumpUntil([] { return false; }, 10);
        ++edits;
    }
    ASSERT_TRUE(waitForEnd());
    EXPECT_GT(edits, 3);

    // The run used the profiles as they were when it started.
    std::map<std::string, int> byAccount;
    for (const auto& a : m_fake.articles()) {
        byAccount[a.user] += 1;
        EXPECT_EQ(a.source, "https://source.example/");
    }
    EXPECT_EQ(byAccount, (std::map<std::string, int>{{"admin", 6}, {"second", 6}, {"third", 6}}));
    EXPECT_EQ(QDir(m_dir.path() + QStringLiteral("/articles")).entryList(QDir::Files).size(), 6);
    // The edits stay for the next run, and the notice came once.
    w().clickRow(0);
    EXPECT_EQ(get<QLineEdit>("编辑框文件过滤")->text(), QStringLiteral("*.none"));
    EXPECT_EQ(w().sites().at(1).fileFilter, "*.none");
    const auto asked = m_prompter->asked();
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const auto& a) { return a.text.contains(QStringLiteral("下一次更新")); }),
              1);
}

TEST_F(RunWiringTest, TheOptionSnapshotFollowsTheControls)
{
    click("单选框先后独立");
    type("编辑框同时站点数", QStringLiteral("3"));
    type("编辑框循环间隔", QStringLiteral("0.5"));
    click("选择框全局更新数量");
    type("编辑框全局更新数量", QStringLiteral("7"));
    click("选择框失败时重复尝试");
    click("选择框按读入顺序发布");
    RunOptionValues v = m_wiring->options().snapshot();
    EXPECT_TRUE(v.independentMode);
    EXPECT_EQ(v.concurrentSites, 3);
    EXPECT_FLOAT_EQ(v.cycleIntervalSeconds, 0.5f);
    EXPECT_TRUE(v.globalCountOn);
    EXPECT_EQ(v.globalCount, 7);
    EXPECT_TRUE(v.retry);
    EXPECT_TRUE(v.readOrder);
    EXPECT_FALSE(v.shutdownWhenDone);
    // The access-mode combo sets the transport of the admin requests.
    get<QComboBox>("组合框访问方式")->setCurrentIndex(1);
    EXPECT_EQ(adminAccessMode(), AccessMode::Component);
    get<QComboBox>("组合框访问方式")->setCurrentIndex(0);
    EXPECT_EQ(adminAccessMode(), AccessMode::Threaded);
    // The proxy field sets the proxy of every request.
    type("编辑框代理服务器", QStringLiteral(" socks5://127.0.0.1:1080 "));
    EXPECT_EQ(HttpEngine::proxy(), "socks5://127.0.0.1:1080");
    type("编辑框代理服务器", QString());
    EXPECT_EQ(HttpEngine::proxy(), "");
    // A number box that is not a number still lets one site run at a time.
    type("编辑框同时站点数", QStringLiteral("x"));
    EXPECT_EQ(m_wiring->options().snapshot().concurrentSites, 1);
}

TEST_F(RunWiringTest, APreviewRunSendsNothingAndNoRepeatIsOnByDefault)
{
    addSite(2);
    EXPECT_TRUE(button("选择框不重复发布")->isChecked());
    EXPECT_TRUE(m_wiring->options().snapshot().noRepeat);
    button("选择框不重复发布")->setChecked(false);
    EXPECT_FALSE(m_wiring->options().snapshot().noRepeat);
    button("选择框不重复发布")->setChecked(true);

    button("选择框预览不发布")->setChecked(true);
    m_prompter->expectMessage();
    click("按钮开始更新");
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(m_fake.requests().empty());
    EXPECT_EQ(m_summary.previewTotal, 2);
    ASSERT_FALSE(m_prompter->asked().empty());
    EXPECT_TRUE(m_prompter->asked().back().text.startsWith(QStringLiteral("预览完成！共写出 2 篇预览，没有发送任何文章。")))
        << m_prompter->asked().back().text.toStdString();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m_summary.previewPath.bytes())));
}

} // namespace
} // namespace sq
