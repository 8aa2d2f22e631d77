// The desktop program. `--help` and `--version` answer without a display. `--self-test` builds
// the main window offscreen on a temporary run directory and exits 0 when every editor control is
// there, so a headless machine can prove that the program starts. `--dir D` runs on the run
// directory D. Other arguments change nothing: the log-on entry passes "jhrw" (with the --dir the
// program had when the entry was made), and the program then starts as from any other launcher (the
// scheduler starts at the first activation when "自动开启计划任务" is set). SIGTERM, SIGINT and
// SIGHUP stop a running group update gracefully, save the settings and quit.
#include "ui/DripWiring.h"
#include "ui/BatchToolsWindow.h"
#include "ui/CategoryReadFlow.h"
#include "ui/CommandLine.h"
#include "ui/DesktopNotice.h"
#include "ui/HelpMenu.h"
#include "ui/LinuxPlatform.h"
#include "ui/MainWindow.h"
#include "ui/ProgramIcon.h"
#include "ui/QtTranslations.h"
#include "ui/RunDirectory.h"
#include "ui/RunWiring.h"
#include "ui/SchedulerEntry.h"
#include "ui/SiteCheckFlow.h"
#include "ui/SiteHealthWindow.h"
#include "ui/TerminationWatch.h"
#include "ui/TextServiceWiring.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[])
{
    if (const int code = sq::answerCommandLine(argc, argv); code >= 0)
        return code;
    bool selfTest = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--self-test") == 0)
            selfTest = true;
    if (selfTest)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sitequill"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry's name, so that a Wayland session shows the menu's icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.korvel.sitequill"));
    QApplication::setWindowIcon(sq::programIcon());
    // Standard dialogs in Chinese (是/否/确定/取消), as the program's texts refer to them.
    sq::installQtTranslations(app);

    QTemporaryDir tempDir;
    const QString givenRunDir = sq::runDirectoryFromArguments(QApplication::arguments());
    QString runDir = givenRunDir;
    if (runDir.isEmpty())
        runDir = selfTest ? tempDir.path() : sq::defaultRunDirectory();
    if (runDir.isEmpty()) {
        std::fprintf(stderr, "sitequill: no writable run directory\n");
        return 1;
    }

    // A run directory given with --dir goes into the log-on entry, so the session starts the program
    // on the same folder.
    sq::MainWindow window(runDir, std::make_shared<sq::LinuxPlatform>(QString(), QString(), givenRunDir), !selfTest);
    sq::RunWiring* wiring = sq::RunWiring::install(window);
    sq::SchedulerEntry::install(window, *wiring);
    sq::DripWiring::install(window, *wiring);
    sq::CategoryReadFlow::install(window);
    sq::BatchToolsWindow::install(window);
    sq::TextServiceWiring::install(window);
    sq::HelpMenu::install(window);
    sq::SiteCheckFlow::install(window);
    sq::SiteHealthWindow::install(window);
    sq::DesktopNotice::install(window, *wiring);
    // SIGTERM (session end, kill) saves and quits as closing the window does.
    sq::TerminationWatch::install(window, [wiring] { wiring->stopAndWait(); });
    window.show();
    // Ask for the focus: the first activation starts the scheduler, and a session started at log-on
    // (or one without a window manager) does not always activate a new window by itself.
    window.activateWindow();
    if (selfTest) {
        const QStringList missing = sq::missingEditorControls(window);
        for (const QString& name : missing)
            std::fprintf(stderr, "sitequill: missing control %s\n", name.toUtf8().constData());
        QTimer::singleShot(0, &app, [&app, ok = missing.isEmpty()] { app.exit(ok ? 0 : 1); });
    }
    return app.exec();
}
