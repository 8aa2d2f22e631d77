// The desktop program. `--self-test` builds the main window offscreen on a temporary run
// directory and exits 0 when every editor control is there, so a headless machine can prove
// that the program starts. `--dir D` runs on the run directory D.
#include "ui/CategoryReadFlow.h"
#include "ui/LinuxPlatform.h"
#include "ui/MainWindow.h"
#include "ui/RunDirectory.h"
#include "ui/RunWiring.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[])
{
    bool selfTest = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--self-test") == 0)
            selfTest = true;
    if (selfTest)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sitequill"));
    QApplication::setQuitOnLastWindowClosed(false);

    QTemporaryDir tempDir;
    QString runDir = sq::runDirectoryFromArguments(QApplication::arguments());
    if (runDir.isEmpty())
        runDir = selfTest ? tempDir.path() : sq::defaultRunDirectory();
    if (runDir.isEmpty()) {
        std::fprintf(stderr, "sitequill: no writable run directory\n");
        return 1;
    }

    sq::MainWindow window(runDir, std::make_shared<sq::LinuxPlatform>(), !selfTest);
    sq::RunWiring::install(window);
    sq::CategoryReadFlow::install(window);
    window.show();
    if (selfTest) {
        const QStringList missing = sq::missingEditorControls(window);
        for (const QString& name : missing)
            std::fprintf(stderr, "sitequill: missing control %s\n", name.toUtf8().constData());
        QTimer::singleShot(0, &app, [&app, ok = missing.isEmpty()] { app.exit(ok ? 0 : 1); });
    }
    return app.exec();
}
