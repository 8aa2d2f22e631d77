// Where the program keeps its files, the header's help menu that shows and opens that folder, the
// built-in icon and the desktop program's own command line.
#include "FakePlatform.h"
#include "QtPrinters.h"

#include "support/TextModel.h"
#include "ui/CommandLine.h"
#include "ui/HelpMenu.h"
#include "ui/MainWindow.h"
#include "ui/ProgramIcon.h"
#include "ui/Prompter.h"
#include "ui/RunDirectory.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <unistd.h>

namespace sq {
namespace {

// Each case names the program's folder and the known build folder; the expected answer is the
// program's folder only when it is the build folder, directly or through a link, and the data
// folder in every other case, including an empty build folder.
TEST(RunDirectoryTest, OnlyTheBuildFolderKeepsFilesBesideTheProgram)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString build = tmp.filePath(QStringLiteral("build/src"));
    const QString installed = tmp.filePath(QStringLiteral("usr/bin"));
    const QString data = tmp.filePath(QStringLiteral("home/.local/share/sitequill"));
    ASSERT_TRUE(QDir().mkpath(build) && QDir().mkpath(installed));
    // The link points at the build folder, so a program started through it still counts as the
    // build folder, and the answer keeps the link path as it was given.
    const QString link = tmp.filePath(QStringLiteral("build-link"));
    ASSERT_TRUE(QFile::link(build, link));

    struct Case {
        const char* what;
        QString programDir;
        QString buildDir;
        QString expected;
    } cases[] = {
        {"started from its build folder", build, build, build},
        {"build folder reached through a link", link, build, link},
        {"installed elsewhere", installed, build, data},
        {"build folder unknown", build, QString(), data},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseRunDirectory(c.programDir, c.buildDir, data), c.expected) << c.what;
    }
    // None of the cases made the data folder beforehand, so it exists here only because
    // chooseRunDirectory created it.
    EXPECT_TRUE(QFileInfo(data).isDir()) << "the data folder is created";

    // A data folder that cannot be made (a file stands in its way) leaves no run directory.
    QFile blocker(tmp.filePath(QStringLiteral("file")));
    // An empty regular file named "file" makes "file/sitequill" impossible to create, and
    // chooseRunDirectory then answers with an empty QString.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(chooseRunDirectory(installed, build, blocker.fileName() + QStringLiteral("/sitequill")), QString());
}

TEST(RunDirectoryTest, ReadOnlyBuildFolderFallsBackToTheDataFolder)
{
    // Permission bits do not stop root from writing, so the read-only case below could not fall
    // back and is skipped.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write into any folder";
    QTemporaryDir tmp;
    const QString build = tmp.filePath(QStringLiteral("build"));
    ASSERT_TRUE(QDir().mkpath(build));
    // Only read and search rights stay on the build folder, so the program cannot write beside
    // itself and must use the data folder even though it is the build folder.
    QFile::setPermissions(build, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString data = tmp.filePath(QStringLiteral("data"));
    EXPECT_EQ(chooseRunDirectory(build, build, data), data);
    QFile::setPermissions(build, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(RunDirectoryTest, DataFolderFollowsXdgDataHome)
{
    QTemporaryDir tmp;
    // The variable is put back afterwards, and is unset if it was empty before, so later tests see
    // the same environment.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", tmp.path().toUtf8());
    // The data folder is XDG_DATA_HOME with "/sitequill" appended.
    EXPECT_EQ(userDataDirectory(), tmp.path() + QStringLiteral("/sitequill"));
    if (saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

class HelpMenuTest : public testing::Test {
protected:
    // The scripted prompter is installed before the window is built, so every prompt the window or
    // menu raises goes to it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prompter = std::make_shared<ScriptedPrompter>();
        setPrompter(m_prompter);
        m_platform = std::make_shared<FakePlatform>();
        m_window = std::make_unique<MainWindow>(m_dir.path(), m_platform, false);
        m_menu = HelpMenu::install(*m_window);
    }
    void TearDown() override
    {
        // Any prompt that no expectMessage or expectAsk announced is recorded as an error, and
        // this check fails the test on it.
        EXPECT_TRUE(m_prompter->errors().isEmpty()) << m_prompter->errors().join(u'\n').toStdString();
        // The window is destroyed while the prompter is still installed, and the prompter is
        // removed only after that.
        m_window.reset();
        setPrompter(nullptr);
    }
    // The lookup goes by object name among the menu's children and yields nullptr when no action
    // has that name, which is why the tests assert before triggering.
    QAction* action(const char* name) { return m_menu->menu()->findChild<QAction*>(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedPrompter> m_prompter;
    std::shared_ptr<FakePlatform> m_platform;
    std::unique_ptr<MainWindow> m_window;
    HelpMenu* m_menu = nullptr;
};

TEST_F(HelpMenuTest, HeaderEntryOpensTheRunDirectoryAndTellsWhereItIs)
{
    auto* entry = m_window->findChild<QToolButton*>(QStringLiteral("入口帮助"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->menu(), m_menu->menu());
    EXPECT_EQ(entry->parentWidget()->objectName(), QStringLiteral("图片框1"));

    ASSERT_NE(action("菜单打开运行目录"), nullptr);
    action("菜单打开运行目录")->trigger();
    // The fake platform records each path it was asked to reveal; one click gives exactly one
    // entry, and it is the run directory.
    ASSERT_EQ(m_platform->revealed.size(), 1u);
    EXPECT_EQ(toQ(m_platform->revealed[0]), m_dir.path());

    // The about box is a message prompt, so it is announced here before the action fires.
    m_prompter->expectMessage();
    ASSERT_NE(action("菜单关于"), nullptr);
    action("菜单关于")->trigger();
    ASSERT_EQ(m_prompter->asked().size(), 1u);
    const QString about = m_prompter->asked().back().text;
    EXPECT_EQ(m_prompter->asked().back().caption, QStringLiteral("关于"));
    EXPECT_TRUE(about.contains(QStringLiteral("v2.0.3.0"))) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("运行目录：") + m_dir.path())) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("配置文件：") + m_dir.path() + QStringLiteral("/Korvel·Sitequill.ini")))
        << about.toStdString();
}

TEST_F(HelpMenuTest, FileManagerThatCannotBeReachedIsReported)
{
    // With revealFails set, the fake reports failure, and the menu answers with a message that
    // names the folder.
    m_platform->revealFails = true;
    m_prompter->expectMessage();
    action("菜单打开运行目录")->trigger();
    ASSERT_EQ(m_prompter->asked().size(), 1u);
    EXPECT_TRUE(m_prompter->asked().back().text.contains(m_dir.path()));
}

TEST(ProgramIconTest, BuiltInPictureIsDrawn)
{
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    // The icon is drawn at 32×32 so that the corner pixel (0,0) and the centre pixel (16,16) can
    // be read directly.
    const QImage image = icon.pixmap(32, 32).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    // Corners stay transparent (rounded square), the middle is painted.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 255);
}

TEST(DesktopCommandLineTest, HelpVersionAndBadDirAnswerWithoutStarting)
{
    // A code of -1 means the command line was not answered and the program starts; 0 means help or
    // version was printed; 1 means a missing or empty folder after --dir.
    struct Case {
        std::vector<const char*> args;
        int code;
        const char* output; // start of what is printed on standard output
    } cases[] = {
        {{"--help"}, 0, "Usage: sitequill [--dir DIR]"},
        {{"--dir", "/tmp/x", "-h"}, 0, "Usage: sitequill [--dir DIR]"},
        {{"--version"}, 0, "sitequill 2.0.3.0\n"},
        {{"--dir"}, 1, ""},
        {{"--dir", ""}, 1, ""},
        {{"--dir", "/tmp/x"}, -1, ""},
        {{"jhrw"}, -1, ""},
        {{}, -1, ""},
    };
    for (const Case& c : cases) {
        // The program name comes first, so argc is one more than the case's arguments; {"--dir",
        // "/tmp/x"} gives argc 3.
        std::vector<char*> argv{const_cast<char*>("sitequill")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        testing::internal::CaptureStdout();
        const int code = answerCommandLine(static_cast<int>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(out.substr(0, std::string(c.output).size()), c.output);
        if (c.code != 0) {
            EXPECT_TRUE(out.empty());
        }
    }
}

} // namespace
} // namespace sq
