// The desktop program. `--self-test` builds the main window offscreen and exits 0, so a
// headless machine can prove that the program starts.
#include "ui/MainWindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    bool selfTest = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--self-test") == 0)
            selfTest = true;
    if (selfTest)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    sq::MainWindow window;
    window.show();
    if (selfTest) {
        QTimer::singleShot(0, &app, [&app] { app.exit(0); });
    }
    return app.exec();
}
