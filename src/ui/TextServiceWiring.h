#pragma once
// The text services of the desktop program: one set of service clients for the process, the
// pipeline's services with the loaded TextServiceSettings (handed to the run controller), the
// Quenby answer shown on the UI thread, and the text-service window opened from the main window's
// header entry "外调接口". The settings are loaded at start and again whenever the window closes
// with changes.

#include "services/PipelineTextServices.h"
#include "services/TextServiceClients.h"

#include <QObject>

namespace sq {

class MainWindow;
class QtAnswerViewer;
class TextServiceWindow;

class TextServiceWiring : public QObject {
    Q_OBJECT
public:
    // Creates the wiring as the window's child; call after RunWiring::install, whose controller gets
    // the services.
    static TextServiceWiring* install(MainWindow& window);
    ~TextServiceWiring() override;

    // The window, created on first use.
    TextServiceWindow* window();
    void openWindow();
    // Reads "外调接口" into the pipeline's settings.
    void reloadSettings();

    TextServiceClients& clients() { return m_clients; }
    PipelineTextServices& services() { return m_services; }

private:
    explicit TextServiceWiring(MainWindow& window);

    MainWindow& m_main;
    TextServiceClients m_clients;
    PipelineTextServices m_services{m_clients};
    QtAnswerViewer* m_viewer = nullptr;
    TextServiceWindow* m_window = nullptr;
};

} // namespace sq
