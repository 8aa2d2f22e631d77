#pragma once
// Where the program keeps its settings file and run files, and a start-up check of the window.

#include <QString>
#include <QStringList>

namespace sq {

class MainWindow;

// The run directory when no --dir is given. A program started from the folder it was built in
// keeps its files beside itself when it can write there (a developer's build stays
// self-contained); an installed program, or one copied elsewhere, uses the per-user data folder
// ($XDG_DATA_HOME/sitequill, normally ~/.local/share/sitequill), created when missing. Empty when
// none of these can be used.
QString defaultRunDirectory();
// The same choice with its inputs given: programDir is where the program runs, buildDir the
// folder it was built in (empty: unknown), dataDir the per-user data folder.
QString chooseRunDirectory(const QString& programDir, const QString& buildDir, const QString& dataDir);
// The per-user data folder of the program (not created).
QString userDataDirectory();
// The D of a "--dir D" argument, or empty.
QString runDirectoryFromArguments(const QStringList& args);
// Names of the profile fields' editor controls that the window lacks (empty: all there).
QStringList missingEditorControls(const MainWindow& window);

} // namespace sq
