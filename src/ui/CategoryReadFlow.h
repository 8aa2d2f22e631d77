#pragma once
// The category read of the profile shown in the editor ("按钮读取分类列表"): logs in with the
// editor's fields, reads the category drop-down of the back end and fills the editor's tree. The
// HTTP work runs on a worker thread while the UI waits in a local event loop, so a second click on
// the button (stop) is served during the read.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QAbstractButton;

namespace sq {

class CmsSite;
class MainWindow;

class CategoryReadFlow : public QObject {
    Q_OBJECT
public:
    // How long "读取完成" stays on the button after an interactive read.
    static constexpr int doneHoldMs = 1000;

    // Connects the read button of the window; the flow lives as the window's child.
    static CategoryReadFlow* install(MainWindow& window);

    // The whole read on the editor's profile. silent: no failure window and no "读取完成" pause (the
    // batch read). A call while a read runs requests its stop instead. Returns true when the login
    // succeeded.
    bool readCategoryListOfEditor(bool silent);

    // A temporary site record from the editor's login fields (domain and admin path made bare).
    static std::unique_ptr<CmsSite> sessionFromEditor(const MainWindow& window);

    bool reading() const { return m_reading; }
    // Ends a running read as a click on its button does, its request in flight included.
    void requestStop();

private:
    explicit CategoryReadFlow(MainWindow& window);
    void setCaption(const QString& caption);

    MainWindow& m_window;
    QAbstractButton* m_button = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_reading = false;
};

} // namespace sq
