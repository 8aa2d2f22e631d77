#pragma once
// Where the program keeps its settings file and run files, and a start-up check of the window.

#include <QString>
#include <QStringList>

namespace sq {

class MainWindow;

// The program's own directory when it is writable, else the per-user data directory (created).
// Empty when neither can be used.
QString defaultRunDirectory();
// The D of a "--dir D" argument, or empty.
QString runDirectoryFromArguments(const QStringList& args);
// Names of the profile fields' editor controls that the window lacks (empty: all there).
QStringList missingEditorControls(const MainWindow& window);

} // namespace sq
