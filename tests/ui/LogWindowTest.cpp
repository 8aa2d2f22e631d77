// The log window: rows from a run's worker thread arrive in order, the locate button names and
// reveals the run's log file, the failure button opens the viewer for the saved site, closing hides.
#include "ui/LogWindow.h"

#include "FakePlatform.h"
#include "PumpUntil.h"
#include "QtPrinters.h"
#include "app/SettingsStore.h"
#include "support/TextModel.h"
#include "ui/FailureViewer.h"
#include "ui/Prompter.h"
#include "ui/QtRunSink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <thread>

using namespace sq;

namespace {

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
    QtRunSink sink(m_window.get());
    connectLogWindow(sink.relay(), m_window.get());
    m_window->appendLine(u"08:00:00"_qs, u"全局"_qs, u"上一次运行"_qs);
    m_window->flush();

    const QString logFile = m_dir.filePath(u"日志/2020-11-13 09-05-07.txt"_qs);
    constexpr int count = 3000;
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
    const QScrollBar* bar = m_window->list()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogWindowTest, LocateButtonNamesTheFileAndRevealsItOnceItExists)
{
    auto* locate = m_window->findChild<QPushButton*>(u"按钮定位日志"_qs);
    ASSERT_NE(locate, nullptr);
    EXPECT_EQ(locate->text(), u"开始采集之后才有日志"_qs);
    locate->click();
    EXPECT_TRUE(m_platform.revealed.empty());

    ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"日志"_qs));
    const QString path = m_dir.filePath(u"日志/2020-11-13 09-05-07.txt"_qs);
    m_window->startLogFile(path);
    EXPECT_EQ(locate->text(), u"点击定位日志文件：2020-11-13 09-05-07.txt"_qs);
    locate->click();
    EXPECT_TRUE(m_platform.revealed.empty()); // not written yet

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    locate->click();
    EXPECT_EQ(m_platform.revealed, std::vector<std::string>{fromQ(path)});
}

TEST_F(LogWindowTest, FailureButtonOpensTheViewerForTheSavedSite)
{
    ASSERT_EQ(
        m_store.writeValue(fromQ(u"失败信息"_qs), fromQ(u"更新失败的域名用户"_qs), fromQ(u"d.test(admin)"_qs), true),
        EditResult::Done);
    const std::string page = fromQ(u"<html><body>标题重复</body></html>"_qs);
    QFile f(m_dir.filePath(u"更新失败.htm"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(page.data(), static_cast<qint64>(page.size()));
    f.close();

    auto* button = m_window->findChild<QPushButton*>(u"按钮查看失败原因"_qs);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"查看上次更新失败的原因"_qs);
    button->click();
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
        EXPECT_EQ(m_window->list()->columnWidth(2), width - 12);
    }
}

} // namespace
