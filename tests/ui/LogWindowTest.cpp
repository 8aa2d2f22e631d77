// The log window: rows from a run's worker thread arrive in order, the locate button names and
// reveals the run's log file, the failure button opens the viewer for the saved site, closing hides.
#include "ui/LogWindow.h"

#include "FakePlatform.h"
#include "PumpUntil.h"
#include "QtPrinters.h"
#include "app/SettingsStore.h"
#include "support/TextModel.h"
#include "ui/FailureViewer.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"
#include "ui/QtRunSink.h"
#include "ui/RunWiring.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <thread>

using namespace sq;

namespace {

// Each test gets a fresh temporary run directory, a settings store opened in InMemory mode and a
// shown log window; the scripted prompter records every message the window would raise.
class LogWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prompter = std::make_shared<ScriptedPrompter>();
        setPrompter(m_prompter);
        m_store.open(std::filesystem::path(m_dir.filePath(u"settings.ini"_qs).toStdString()), StoreMode::InMemory);
        m_window = std::make_unique<LogWindow>(m_store, m_platform, m_dir.path());
        m_window->show();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the scripted prompter is still installed.
        m_window.reset();
        setPrompter(nullptr);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedPrompter> m_prompter;
    SettingsStore m_store;
    FakePlatform m_platform;
    std::unique_ptr<LogWindow> m_window;
};

TEST_F(LogWindowTest, RowsFromAWorkerThreadArriveInOrderAndAfterTheirRunsFile)
{
    // The sink is handed the window, and its relay is connected to the window, so lines the worker
    // thread writes through the sink reach the window's list.
    QtRunSink sink(m_window.get());
    connectLogWindow(sink.relay(), m_window.get());
    // A line from an earlier run is flushed into the list first. The new run's logFileOpened must
    // clear it, which is why the wait expects exactly 3000 rows and not 3001.
    m_window->appendLine(u"08:00:00"_qs, u"全局"_qs, u"上一次运行"_qs);
    m_window->flush();

    const QString logFile = m_dir.filePath(u"日志/2020-11-13 09-05-07.txt"_qs);
    constexpr int count = 3000;
    // The worker opens the file and writes all 3000 lines before the GUI thread pumps any event,
    // so the order check rests on the relay delivering in the order the lines were sent.
    std::thread worker([&] {
        sink.logFileOpened(fromQ(logFile));
        for (int i = 0; i < count; ++i)
            sink.logLine("09:05:07", fromQ(u"d.test(admin)"_qs), fromQ(u"第%1篇"_qs.arg(i)));
    });
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return m_window->lineCount() == count; }));

    // The new run's file emptied the list first; then every line in the order it was written.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(m_window->line(i), (QStringList{u"09:05:07"_qs, u"d.test(admin)"_qs, u"第%1篇"_qs.arg(i)}));
    EXPECT_EQ(m_window->logFile(), logFile);
    // Once the rows arrive, the list is scrolled to its bottom, which keeps the newest row in
    // view.
    const QScrollBar* bar = m_window->list()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogWindowTest, LocateButtonNamesTheFileAndRevealsItOnceItExists)
{
    auto* locate = m_window->findChild<QPushButton*>(u"按钮定位日志"_qs);
    ASSERT_NE(locate, nullptr);
    // Before any log file exists, the button says logs come only after collecting starts, and a
    // click reveals nothing.
    EXPECT_EQ(locate->text(), u"开始采集之后才有日志"_qs);
    locate->click();
    EXPECT_TRUE(m_platform.revealed.empty());

    ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"日志"_qs));
    const QString path = m_dir.filePath(u"日志/2020-11-13 09-05-07.txt"_qs);
    // startLogFile names the file on the button but creates nothing on disk.
    m_window->startLogFile(path);
    EXPECT_EQ(locate->text(), u"点击定位日志文件：2020-11-13 09-05-07.txt"_qs);
    locate->click();
    EXPECT_TRUE(m_platform.revealed.empty()); // not written yet

    // An empty file is enough: once it exists, a click hands its path to the platform exactly
    // once.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    locate->click();
    EXPECT_EQ(m_platform.revealed, std::vector<std::string>{fromQ(path)});
}

TEST_F(LogWindowTest, FailureButtonOpensTheViewerForTheSavedSite)
{
    // The store's 失败信息 section records which site failed last; the button reads it and opens the
    // viewer over 更新失败.htm in the run directory.
    ASSERT_EQ(
        m_store.writeValue(fromQ(u"失败信息"_qs), fromQ(u"更新失败的域名用户"_qs), fromQ(u"d.test(admin)"_qs), true),
        EditResult::Done);
    // The page is written as the bytes fromQ yields, the form in which failure pages are saved.
    const std::string page = fromQ(u"<html><body>标题重复</body></html>"_qs);
    QFile f(m_dir.filePath(u"更新失败.htm"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(page.data(), static_cast<qint64>(page.size()));
    f.close();

    auto* button = m_window->findChild<QPushButton*>(u"按钮查看失败原因"_qs);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"查看上次更新失败的原因"_qs);
    button->click();
    // The viewer is looked up as a child of the log window. An empty prompter record shows that no
    // empty-page message was raised.
    auto* viewer = m_window->findChild<FailureViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), FailureViewer::caption(FailureKind::Publication, u"d.test(admin)"_qs));
    EXPECT_TRUE(m_prompter->asked().empty());
}

TEST_F(LogWindowTest, CloseOnlyHidesAndTellsTheMainWindow)
{
    int closed = 0;
    QObject::connect(m_window.get(), &LogWindow::closed, [&] { ++closed; });
    m_window->appendLine(u"09:00:00"_qs, u"全局"_qs, u"站群更新开始"_qs);
    m_window->flush();
    // close() only hides the window: closed is emitted once and the flushed row is kept.
    m_window->close();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(m_window->lineCount(), 1);
}

TEST_F(LogWindowTest, MessageColumnFollowsTheWindowWidth)
{
    for (int width : {500, 900}) {
        m_window->resize(width, 400);
        ASSERT_TRUE(pumpUntil([&] { return m_window->width() == width; }));
        // The message column, index 2, takes the window width less 12 pixels: 500 gives 488 and
        // 900 gives 888.
        EXPECT_EQ(m_window->list()->columnWidth(2), width - 12);
    }
}

// QRect in failure messages and in EXPECT_EQ output.
std::string text(const QRect& r)
{
    // Formats a rectangle as "(x,y wxh)".
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

// PrintTo sits in Qt's namespace so that googletest finds it by argument-dependent lookup and
// prints QRect values in EXPECT_EQ failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << text(r);
}
QT_END_NAMESPACE

namespace {

// In the last case, the main window covers the whole 500×400 screen. Of the 360×200 corners, the
// top right one overlaps the list by 110×100 = 11000, the top left by 15000, the bottom right by
// 16500 and the bottom left by 22500, so the top right corner is chosen.
TEST(LogWindowPlace, BesideTheMainWindowWhenThereIsRoomElseClearOfTheSiteList)
{
    const QSize preferred(760, 420);
    // First case: the main window ends at 50+1068 = 1118, leaving 802 ≥ 760 on the right. Second
    // case: it starts at 852, so the log window goes at 852−760 = 92. Third case: only 1500−1068 =
    // 432 is free on the right, below 760 but above the 360 minimum, so the width shrinks to 432.
    const QRect wide(0, 0, 1920, 1080);
    // Room on the right: there, level with the main window's top.
    EXPECT_EQ(logWindowPlace(wide, QRect(50, 100, 1068, 676), QRect(60, 480, 240, 280), preferred),
              QRect(1118, 100, 760, 420));
    // The main window at the right edge: on its left.
    EXPECT_EQ(logWindowPlace(wide, QRect(852, 50, 1068, 676), QRect(862, 430, 240, 280), preferred),
              QRect(92, 50, 760, 420));
    // A narrow room beside it is used, shrunk, while it holds the minimum size.
    EXPECT_EQ(logWindowPlace(QRect(0, 0, 1500, 900), QRect(0, 0, 1068, 676), QRect(10, 380, 240, 280), preferred),
              QRect(1068, 0, 432, 420));

    // No room beside the main window: never over the site list, always on the screen.
    const struct {
        // Crowded screens are checked only against the rules, not against exact rectangles: on the
        // screen, off the list, and at least 360×200.
        QRect screen, main, list;
    } crowded[] = {
        {QRect(0, 0, 1280, 800), QRect(0, 0, 1068, 676), QRect(10, 380, 240, 280)},
        {QRect(0, 0, 800, 600), QRect(0, 0, 1068, 676), QRect(10, 380, 240, 280)},
        {QRect(0, 0, 1366, 768), QRect(150, 40, 1068, 676), QRect(160, 420, 240, 280)},
        {QRect(1920, 0, 1024, 768), QRect(1920, 0, 1024, 768), QRect(2400, 100, 300, 600)}, // a second screen
    };
    for (const auto& c : crowded) {
        const QRect r = logWindowPlace(c.screen, c.main, c.list, preferred);
        EXPECT_TRUE(c.screen.contains(r)) << text(r);
        EXPECT_FALSE(r.intersects(c.list)) << text(r);
        EXPECT_GE(r.width(), 360) << text(r);
        EXPECT_GE(r.height(), 200) << text(r);
    }

    // No free part holds the minimum size: a window of that size in the corner that covers the list
    // least (here the top right one).
    EXPECT_EQ(logWindowPlace(QRect(0, 0, 500, 400), QRect(0, 0, 500, 400), QRect(100, 100, 150, 250), preferred),
              QRect(140, 0, 360, 200));
}

TEST(LogWindowOpening, OpensClearOfTheSiteListAndThenStaysWhereTheUserPutsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto prompter = std::make_shared<ScriptedPrompter>();
    setPrompter(prompter);
    {
        MainWindow main(dir.path(), std::make_shared<FakePlatform>(), false);
        RunWiring::install(main);
        main.show();
        ASSERT_TRUE(pumpUntil([&] { return main.isVisible(); }));
        auto* logButton = qobject_cast<QAbstractButton*>(main.control(u"按钮查看日志"_qs));
        ASSERT_NE(logButton, nullptr);
        auto* log = main.findChild<LogWindow*>();
        ASSERT_NE(log, nullptr);

        logButton->click();
        ASSERT_TRUE(pumpUntil([&] { return log->isVisible(); }));
        // The site list's rectangle in global coordinates, compared with the log window's frame
        // geometry, title bar included.
        const QRect list(main.siteList()->mapToGlobal(QPoint(0, 0)), main.siteList()->size());
        const QRect screen = main.screen()->availableGeometry();
        EXPECT_FALSE(log->frameGeometry().intersects(list)) << text(log->frameGeometry()) << " " << text(list);
        EXPECT_TRUE(screen.contains(log->frameGeometry())) << text(log->frameGeometry()) << " " << text(screen);

        // Moved by the user, closed and opened again: it stays there.
        log->move(QPoint(30, 40));
        // The position is read back instead of assumed to be (30, 40), since the window system may
        // adjust it.
        const QPoint moved = log->pos();
        // The log button toggles: a click while the window is shown hides it.
        logButton->click();
        EXPECT_FALSE(log->isVisible());
        logButton->click();
        ASSERT_TRUE(pumpUntil([&] { return log->isVisible(); }));
        // Reopening keeps the position the user chose instead of placing the window anew.
        EXPECT_EQ(log->pos(), moved);
    }
    // The prompter is cleared only after the main window's scope has ended and the window is
    // destroyed.
    setPrompter(nullptr);
}

} // namespace
