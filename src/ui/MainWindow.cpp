#include "ui/MainWindow.h"

namespace sq {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Korvel·Sitequill v2.0.3.0"));
    resize(1068, 676);
}

} // namespace sq
