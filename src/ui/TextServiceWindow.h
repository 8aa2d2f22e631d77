#pragma once
// The text-service window ("设置好分词和伪原创接口信息，主界面就能调用"): the credentials and options of
// the outside text services (kept in the settings section "外调接口" by control name), the services'
// addresses (kept under their keys of the address table; an empty field means the default), a sample run of
// the chosen service, copy and paste of the settings as text, and the processing of a whole folder of
// article files through the chosen service. Service calls run on a worker thread while the window
// waits in a local event loop, so it stays responsive and its buttons can stop the work.

#include "services/SelectedService.h"

#include <QString>
#include <QWidget>

#include <atomic>

class QLabel;
class QLineEdit;

namespace sq {

class HoverHelp;
class Platform;
class SettingsStore;
class TextServiceClients;
struct ServiceHostField;

class TextServiceWindow : public QWidget {
    Q_OBJECT
public:
    TextServiceWindow(SettingsStore& store, TextServiceClients& clients, Platform& platform, QWidget* parent = nullptr);
    ~TextServiceWindow() override;

    // Loads the controls from "外调接口", remembers their fingerprint and shows the window.
    void openWindow();

    QWidget* control(const QString& name) const;
    template <class T> T* control(const char* name) const { return qobject_cast<T*>(control(QString::fromUtf8(name))); }

    // The chosen service and the values of the controls, as a service run takes them.
    ServiceSelection selection() const;
    // The key box, its label, the help text and the version list follow the rewriting type.
    void refreshKeyBox();

    // "开始调用": runs the chosen service on the sample title and body into the result boxes.
    void runSample();
    // "按钮批量处理": asks for a folder and processes its files, or stops the processing under way.
    void processFolder();
    // "复制配置" / "粘贴配置": the saved controls' values as one text on the clipboard, and back.
    void copySettings();
    void pasteSettings();

    bool busy() const { return m_busy; }
    HoverHelp* hoverHelp() const { return m_hover; }

signals:
    // The window closed and its values differ from those it opened with.
    void closedWithChanges();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void connectUi();
    QString fingerprint();
    // The field of a service address (named by its settings key).
    QLineEdit* addressField(const ServiceHostField& field) const;
    void writeKeyBox();
    TextServiceCall windowCall();

    SettingsStore& m_store;
    TextServiceClients& m_clients;
    Platform& m_platform;
    HoverHelp* m_hover = nullptr;
    QLabel* m_rewriteHelp = nullptr;
    QString m_fingerprint;
    bool m_busy = false;
    bool m_refreshingKey = false;
    // m_stop ends folder processing after the current file; m_cancel (a closing window or program)
    // also cuts the request under way short.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cancel{false};
};

} // namespace sq
