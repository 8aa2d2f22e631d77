/*
 * Creates the text-service wiring as a child of the main window and connects its parts. The run
 * controller gets the pipeline services, answers go to a Qt viewer, and the tool request named
 * "外调接口" opens a settings window built on first use. Closing that window with changes marks the
 * sites dirty and reloads the settings.
 */
#include "ui/TextServiceWiring.h"

#include "engine/RunController.h"
#include "services/TextServiceSettings.h"
#include "ui/MainWindow.h"
#include "ui/QtAnswerViewer.h"
#include "ui/RunWiring.h"
#include "ui/TextServiceWindow.h"

namespace sq {

TextServiceWiring* TextServiceWiring::install(MainWindow& window)
{
    auto* wiring = new TextServiceWiring(window);
    // Without a RunWiring child the controller never receives the services, so install must run
    // after RunWiring::install.
    if (auto* run = window.findChild<RunWiring*>())
        run->controller().setTextServices(&wiring->m_services);
    connect(&window, &MainWindow::toolWindowRequested, wiring, [wiring](const QString& name) {
        if (name == QStringLiteral("外调接口"))
            wiring->openWindow();
    });
    return wiring;
}

TextServiceWiring::TextServiceWiring(MainWindow& window) : QObject(&window), m_main(window)
{
    m_viewer = new QtAnswerViewer(&window, this);
    m_clients.setAnswerViewer(m_viewer);
    reloadSettings();
}

TextServiceWiring::~TextServiceWiring()
{
    // A run still using the services has ended before the window's children go (see ~MainWindow).
    m_clients.setAnswerViewer(nullptr);
}

void TextServiceWiring::reloadSettings()
{
    m_services.setSettings(loadTextServiceSettings(m_main.store()));
}

TextServiceWindow* TextServiceWiring::window()
{
    // Built once and parented to the main window, so the closedWithChanges connection is made only
    // once.
    if (!m_window) {
        m_window = new TextServiceWindow(m_main.store(), m_clients, m_main.platform(), &m_main);
        connect(m_window, &TextServiceWindow::closedWithChanges, this, [this] {
            m_main.sites().settingsDirty = true;
            reloadSettings();
        });
    }
    return m_window;
}

void TextServiceWiring::openWindow()
{
    window()->openWindow();
}

} // namespace sq
