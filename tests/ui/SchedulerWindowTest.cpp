// The scheduler window on a main window: editing the time points, the task and its tick with a fake
// clock, the two start options, hiding while the task runs, and scheduled updates through the run
// wiring against the fake back end.
#include "WindowOnFake.h"

#include "scheduler/FakeScheduleClock.h"

#include "app/SettingsFile.h"
#include "engine/RunController.h"
#include "scheduler/ScheduleList.h"
#include "scheduler/TimePoint.h"
#include "support/TextModel.h"
#include "ui/LogWindow.h"
#include "ui/QtRunSink.h"
#include "ui/RunWiring.h"
#include "ui/SchedulerEntry.h"
#include "ui/SchedulerWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace sq {
namespace {

class SchedulerWindowTest : public WindowOnFake {
protected:
    void SetUp() override
    {
        WindowOnFake::SetUp();
        m_clock = std::make_shared<FakeScheduleClock>();
        m_clock->time = {2024, 5, 1, 8, 29, 58};
    }

    // An entry whose updates are counted, not run.
    SchedulerEntry& entry()
    {
        if (!m_entry) {
            ScheduledRuns runs;
            runs.inProgress = [this] { return m_busy; };
            runs.start = [this] { ++m_starts; };
            m_entry = new SchedulerEntry(w(), std::move(runs), m_clock);
        }
        return *m_entry;
    }
    SchedulerWindow& sw()
    {
        if (!entry().window())
            entry().open();
        return *entry().window();
    }
    template <class T = QWidget> T* s(const char* name)
    {
        auto* c = sw().findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void sclick(const char* name) { s<QAbstractButton>(name)->click(); }
    QString stext(const char* name) { return s<QAbstractButton>(name)->text(); }
    QString timeBox() { return s<QLineEdit>("编辑框时间")->text(); }
    void setTimeBox(const QString& t) { s<QLineEdit>("编辑框时间")->setText(t); }
    // Moves the fake clock one second on and ticks.
    void step()
    {
        m_clock->time = civilTimeOf(civilSeconds(m_clock->time) + 1);
        sw().tick();
    }
    QByteArray pointsFile()
    {
        QFile f(QString::fromStdString(scheduleFilePath(m_dir.path().toStdString()).string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static QByteArray gbk(const QString& s) { return QByteArray::fromStdString(fromQ(s)); }
    bool storedBool(const char* key)
    {
        w().store().selectSection(sectionBasic());
        return w().store().readBool(fromQ(QString::fromUtf8(key)), false);
    }
    void storeBool(const char* key, bool on)
    {
        w().store().selectSection(sectionBasic());
        w().store().writeBool(fromQ(QString::fromUtf8(key)), on);
    }

    std::shared_ptr<FakeScheduleClock> m_clock;
    SchedulerEntry* m_entry = nullptr;
    bool m_busy = false;
    int m_starts = 0;
};

TEST_F(SchedulerWindowTest, TheHeaderEntryOpensTheWindowAndAddedPointsAreSavedOnClose)
{
    entry();
    click("入口计划任务");
    QPointer<SchedulerWindow> win = entry().window();
    ASSERT_TRUE(win);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->windowTitle(), QStringLiteral("计划任务 - 在指定时间点自动“开始站群更新”"));
    EXPECT_EQ(timeBox(), QStringLiteral("12:12:12"));
    EXPECT_FALSE(s<QDateEdit>("日期框")->isEnabled());

    sclick("按钮添加时间点");
    s<QCheckBox>("选择框日期")->setChecked(true);
    EXPECT_TRUE(s<QDateEdit>("日期框")->isEnabled());
    s<QDateEdit>("日期框")->setDate(QDate(2024, 6, 1));
    setTimeBox(QStringLiteral("8:30"));
    sclick("按钮添加时间点");
    s<QListWidget>("选择列表框时间点")->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(sw().points().at(1).ticked);
    w().sites().settingsDirty = false;

    win->close();
    EXPECT_EQ(pointsFile(), gbk(QStringLiteral("12:12:12||0||真\r\n2024-06-01 8:30||0||假\r\n")));
    EXPECT_TRUE(storedBool("选择框日期"));
    EXPECT_TRUE(w().sites().settingsDirty); // the window's controls changed
    // Closed while the task is stopped: the window goes, and opening it again reads the file.
    pumpUntil([&] { return win.isNull(); }, 2000);
    EXPECT_TRUE(win.isNull());
    EXPECT_EQ(sw().points().count(), 2);
    EXPECT_TRUE(s<QCheckBox>("选择框日期")->isChecked());
    EXPECT_EQ(s<QListWidget>("选择列表框时间点")->item(1)->checkState(), Qt::Unchecked);
}

TEST_F(SchedulerWindowTest, SelectingModifyingDeletingAndClearingPoints)
{
    auto* list = s<QListWidget>("选择列表框时间点");
    for (const char* t : {"7:00", "08:00:00"}) {
        setTimeBox(QString::fromUtf8(t));
        sclick("按钮添加时间点");
    }
    s<QCheckBox>("选择框日期")->setChecked(true);
    s<QDateEdit>("日期框")->setDate(QDate(2024, 12, 24));
    setTimeBox(QStringLiteral("20:00"));
    sclick("按钮添加时间点");

    // A dated point shows its date and its time to the second; a daily one its text, undated.
    list->setCurrentRow(2);
    EXPECT_EQ(timeBox(), QStringLiteral("20:00:00"));
    EXPECT_EQ(s<QDateEdit>("日期框")->date(), QDate(2024, 12, 24));
    EXPECT_TRUE(s<QCheckBox>("选择框日期")->isChecked());
    list->setCurrentRow(0);
    EXPECT_EQ(timeBox(), QStringLiteral("7:00"));
    EXPECT_FALSE(s<QCheckBox>("选择框日期")->isChecked());
    EXPECT_FALSE(s<QDateEdit>("日期框")->isEnabled());

    setTimeBox(QStringLiteral("7:15"));
    sclick("按钮修改");
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("7:15"));
    EXPECT_EQ(sw().points().at(0).text, "7:15");

    // Deleting selects the same position, else the last point, and shows it.
    list->setCurrentRow(1);
    sclick("按钮删除时间点");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(timeBox(), QStringLiteral("20:00:00"));
    sclick("按钮删除时间点");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(timeBox(), QStringLiteral("7:15"));

    m_clock->time = {2025, 1, 2, 3, 4, 5};
    sclick("按钮读当前时间");
    EXPECT_EQ(timeBox(), QStringLiteral("03:04:05"));
    EXPECT_EQ(s<QDateEdit>("日期框")->date(), QDate(2025, 1, 2));

    m_prompter->expectAsk(PromptAnswer::Cancel);
    sclick("按钮清空时间点");
    EXPECT_EQ(list->count(), 1);
    m_prompter->expectAsk(PromptAnswer::Ok);
    sclick("按钮清空时间点");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(sw().points().count(), 0);
    EXPECT_EQ(m_prompter->asked().back().text, QStringLiteral("确定要全部删除时间点吗？"));
}

TEST_F(SchedulerWindowTest, TheTaskStartsUpdatesAtDuePointsAndStopsAtTheNextTick)
{
    setTimeBox(QStringLiteral("8:30"));
    sclick("按钮添加时间点");
    sclick("按钮开始任务");
    EXPECT_EQ(stext("按钮开始任务"), QStringLiteral("停止任务"));
    EXPECT_TRUE(sw().ticking());
    EXPECT_EQ(pointsFile(), gbk(QStringLiteral("8:30||0||真\r\n"))); // saved at the start

    step(); // 08:29:59
    EXPECT_EQ(timeBox(), QStringLiteral("08:29:59"));
    EXPECT_EQ(m_starts, 0);
    step(); // 08:30:00
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(stext("按钮帮助"), QStringLiteral("到点更新\n8:30"));

    // The next day an update is still going at that second: nothing starts.
    m_clock->time = {2024, 5, 2, 8, 29, 59};
    sw().tick();
    m_busy = true;
    step();
    EXPECT_EQ(m_starts, 1);
    m_busy = false;

    sclick("按钮开始任务");
    EXPECT_EQ(stext("按钮开始任务"), QStringLiteral("停止中.."));
    sclick("按钮开始任务"); // no effect while stopping
    EXPECT_EQ(stext("按钮开始任务"), QStringLiteral("停止中.."));
    step();
    EXPECT_EQ(stext("按钮开始任务"), QStringLiteral("开始任务"));
    EXPECT_EQ(stext("按钮帮助"), QStringLiteral("使用前必看"));
    EXPECT_FALSE(sw().ticking());
    EXPECT_EQ(sw().taskState(), TaskState::Stopped);
}

TEST_F(SchedulerWindowTest, ClosingTheWindowWhileTheTaskRunsHidesItAndTheStartStillHappens)
{
    setTimeBox(QStringLiteral("8:30:00"));
    sclick("按钮添加时间点");
    sclick("按钮开始任务");
    QPointer<SchedulerWindow> win = entry().window();
    win->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(win);
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(win->ticking());
    step();
    step();
    EXPECT_EQ(m_starts, 1);
    // Opening it again shows the same running window.
    EXPECT_EQ(entry().open(), win.data());
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(stext("按钮开始任务"), QStringLiteral("停止任务"));
}

TEST_F(SchedulerWindowTest, TheFirstActivationStartsTheTaskHiddenWhenSwitchedOn)
{
    storeBool("自动开启计划任务", false);
    entry();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w(), &activate);
    EXPECT_EQ(entry().window(), nullptr);

    // A new main window reads the option at its own first activation.
    storeBool("自动开启计划任务", true);
    m_entry = nullptr;
    m_window = std::make_unique<MainWindow>(m_dir.path(), m_platform, false);
    entry();
    QCoreApplication::sendEvent(&w(), &activate);
    ASSERT_NE(entry().window(), nullptr);
    EXPECT_FALSE(entry().window()->isVisible());
    EXPECT_EQ(entry().window()->taskState(), TaskState::Running);
    EXPECT_TRUE(entry().window()->ticking());
    EXPECT_TRUE(s<QCheckBox>("选择框启动软件时开始任务")->isChecked());
}

TEST_F(SchedulerWindowTest, StartOptionsAreWrittenAndAFailedLogonChangeIsUndone)
{
    sclick("选择框启动软件时开始任务");
    EXPECT_TRUE(storedBool("自动开启计划任务")); // at once, not only on close

    auto* logon = s<QCheckBox>("选择框开机自动启动本软件");
    logon->click();
    EXPECT_TRUE(m_platform->logon);
    EXPECT_EQ(m_platform->logonArgument, "jhrw");
    EXPECT_TRUE(logon->isChecked());

    // Removing is refused while the entry stays: the box is ticked again.
    m_platform->logonWritesFail = true;
    m_prompter->expectMessage();
    logon->click();
    EXPECT_TRUE(logon->isChecked());
    EXPECT_EQ(m_prompter->asked().back().text, QStringLiteral("取消开机启动失败，请检查是否被拦截！"));

    // Writing is refused: the box is unticked again.
    m_platform->logonWritesFail = false;
    logon->click();
    EXPECT_FALSE(m_platform->logon);
    m_platform->logonWritesFail = true;
    m_prompter->expectMessage();
    logon->click();
    EXPECT_FALSE(logon->isChecked());
    EXPECT_EQ(m_prompter->asked().back().text, QStringLiteral("设置开机启动失败，请检查是否被拦截！"));

    sw().close();
    EXPECT_FALSE(storedBool("开机自动启动本软件"));
    EXPECT_TRUE(storedBool("自动开启计划任务"));
}

TEST_F(SchedulerWindowTest, TheLogonBoxShowsWhetherTheEntryExists)
{
    // The stored option says one thing, the desktop another: the entry decides.
    for (const bool entryExists : {true, false}) {
        SCOPED_TRACE(entryExists);
        storeBool("开机自动启动本软件", !entryExists);
        m_platform->logon = entryExists;
        EXPECT_EQ(s<QCheckBox>("选择框开机自动启动本软件")->isChecked(), entryExists);
        delete entry().window(); // the next round opens a new window
    }
}

TEST_F(SchedulerWindowTest, TimeTextThatCanNeverFallDueIsRefused)
{
    auto* list = s<QListWidget>("选择列表框时间点");
    setTimeBox(QStringLiteral("8:30"));
    sclick("按钮添加时间点");
    list->setCurrentRow(0);
    const struct {
        const char* text;
        bool dated;
    } bad[] = {{"25:61:00", false}, {"garbage", false}, {"12:60:00", false}, {"8:30:60", false},
               {"", false},         {"8", false},       {"1:2:3:4", false},  {"24:00", true}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        s<QCheckBox>("选择框日期")->setChecked(c.dated);
        for (const char* button : {"按钮添加时间点", "按钮修改"}) {
            setTimeBox(QString::fromUtf8(c.text));
            m_prompter->expectMessage();
            sclick(button);
            ASSERT_FALSE(m_prompter->asked().empty());
            EXPECT_EQ(m_prompter->asked().back().text,
                      QStringLiteral("时间“") + QString::fromUtf8(c.text) +
                          QStringLiteral("”无法使用，这样的时间点永远不会到点。\n请按“时:分:秒”或“时:分”填写，时为 "
                                         "0-23，分和秒为 0-59，例如 08:30:00。"));
            m_prompter->clear();
        }
    }
    ASSERT_EQ(sw().points().count(), 1);
    EXPECT_EQ(sw().points().at(0).text, "8:30");
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("8:30"));
}

TEST_F(SchedulerWindowTest, TheRunningTaskLeavesTheTimeBoxAloneWhileTheUserTypes)
{
    sclick("按钮开始任务");
    step();
    EXPECT_EQ(timeBox(), QStringLiteral("08:29:59"));
    // Typed as a user does: key by key into the box.
    auto* box = s<QLineEdit>("编辑框时间");
    box->selectAll();
    for (const QChar c : QStringLiteral("09:15")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box, &press);
    }
    step();
    step();
    EXPECT_EQ(timeBox(), QStringLiteral("09:15"));
    sclick("按钮添加时间点");
    EXPECT_EQ(sw().points().at(0).text, "09:15");
    // Added: the box shows the clock again.
    step();
    EXPECT_EQ(timeBox(), QStringLiteral("08:30:02"));
}

TEST_F(SchedulerWindowTest, AScheduledUpdateGoesThroughTheRunWiringAndASecondPointWaitsForIt)
{
    RunWiring* wiring = RunWiring::install(w());
    wiring->controller().setRequestTimeoutLimit(5);
    int ended = 0;
    RunSummary summary;
    QObject::connect(wiring, &RunWiring::runEnded, [&](const RunSummary& s) {
        ++ended;
        summary = s;
    });
    m_entry = SchedulerEntry::install(w(), *wiring, m_clock);
    click("按钮添加"); // one ticked site on the fake; its slow login keeps the update going
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(300);
    for (const char* t : {"8:29:59", "8:30:00"}) {
        setTimeBox(QString::fromUtf8(t));
        sclick("按钮添加时间点");
    }
    sclick("按钮开始任务");

    EXPECT_FALSE(m_entry->runs().inProgress());
    step(); // 08:29:59: the update starts
    EXPECT_TRUE(wiring->running());
    EXPECT_TRUE(m_entry->runs().inProgress());
    step(); // 08:30:00: the second point finds it going
    ASSERT_TRUE(pumpUntil([&] { return ended > 0; }, 30000));
    pumpUntil([&] { return ended > 1; }, 300);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(summary.action, RunEndAction::CloseLogWindow);
    EXPECT_FALSE(wiring->logWindow()->isVisible());
    EXPECT_EQ(caption("按钮开始更新"), QStringLiteral("开始站群更新"));
    EXPECT_FALSE(m_entry->runs().inProgress());
    EXPECT_TRUE(m_prompter->asked().empty()); // no message at the end
    // The second point neither started another update nor stopped this one.
    LogWindow* log = wiring->logWindow();
    log->flush();
    for (int i = 0; i < log->lineCount(); ++i)
        EXPECT_NE(log->line(i).at(2), QStringLiteral("已强制全部停止更新"));
    wiring->stopAndWait();
}

TEST_F(SchedulerWindowTest, AScheduledUpdateThatEndsBeforeItsLogWindowIsUpStillClosesIt)
{
    // Showing the log window lets pending events run, so with a very short update the end report can
    // be handled before the window appears. The reports are given here in that order.
    RunWiring* wiring = RunWiring::install(w());
    auto* relay = wiring->findChild<RunSinkRelay*>();
    ASSERT_NE(relay, nullptr);
    RunSummary summary;
    summary.started = true;
    summary.action = RunEndAction::CloseLogWindow;
    emit relay->runStateChanged(RunState::Running);
    emit relay->runStateChanged(RunState::Idle);
    emit relay->runFinished(summary);
    emit relay->logFileOpened(QStringLiteral("run.txt"));
    EXPECT_FALSE(wiring->logWindow()->isVisible());
    EXPECT_EQ(caption("按钮查看日志"), QStringLiteral("查看日志"));

    // The next update started from the button shows its log window as usual.
    emit relay->runStateChanged(RunState::Running);
    emit relay->logFileOpened(QStringLiteral("run2.txt"));
    EXPECT_TRUE(wiring->logWindow()->isVisible());
    EXPECT_EQ(caption("按钮查看日志"), QStringLiteral("关闭日志"));
    wiring->logWindow()->close();
}

} // namespace
} // namespace sq
