#pragma once
// The header entry "帮助" of the main window: a menu with "关于" (the program, its version and the
// run directory with its settings file) and "打开运行目录" (the run directory in the file manager).

#include <QObject>

class QMenu;

namespace sq {

class MainWindow;

class HelpMenu : public QObject {
    Q_OBJECT
public:
    // Adds the entry to the window's header; the menu lives as the window's child.
    static HelpMenu* install(MainWindow& window);

    QMenu* menu() const { return m_menu; }
    // The text the "关于" dialog shows.
    QString aboutText() const;
    void showAbout();
    void openRunDirectory();

private:
    explicit HelpMenu(MainWindow& window);

    MainWindow& m_window;
    QMenu* m_menu = nullptr;
};

} // namespace sq
