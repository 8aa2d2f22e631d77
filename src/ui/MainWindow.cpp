/*
 * Runs the main window's life. The constructor binds the settings file, sets aside a damaged one,
 * builds the controls, indexes every named child into m_controls, wires them and loads the saved
 * state in startUp. event() reacts to the first activation. The tray menu, the close event and any
 * caller reach shutdown through requestClose, which hides the windows, saves and quits. The two
 * fingerprints are the same persistence walk in fingerprint mode, split on the site list control,
 * and startUp records them as a baseline after loading.
 */
#include "ui/MainWindow.h"

#include "app/Platform.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/ControlPersistence.h"
#include "ui/Prompter.h"
#include "ui/RunWiring.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QSystemTrayIcon>
#include <QTimer>

#include <filesystem>

namespace sq {

MainWindow::MainWindow(const QString& runDir, std::shared_ptr<Platform> platform, bool withTray, QWidget* parent)
    : QMainWindow(parent), m_runDir(runDir), m_platform(std::move(platform))
{
    setWindowTitle(QStringLiteral("Korvel·Sitequill v2.0.3.0"));
    resize(1068, 676);
    // The default Shift test reads the keyboard state at the moment of each call instead of
    // tracking key events; setShiftQuery replaces it.
    m_shiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };

    // The settings file stays bound (kept open, locked) for the life of the window.
    m_store.open(settingsFilePath(std::filesystem::path(runDir.toStdString())), StoreMode::KeptOpen);
    setAsideDamagedSettings();

    buildUi();
    // This has to follow buildUi, which sets the object names; widgets without a name are left
    // out. QHash::insert replaces an existing key, so if two widgets share a name, the later one
    // in findChildren's order is the one control() returns.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            m_controls.insert(w->objectName(), w);
    connectUi();
    startUp(withTray);
}

// findChild searches all descendants and returns null when no run wiring was attached, in which
// case nothing is waited for.
MainWindow::~MainWindow()
{
    // A run still going would keep using this window's site list and store: end it first.
    if (auto* wiring = findChild<RunWiring*>())
        wiring->stopAndWait();
}

QString MainWindow::programName()
{
    return QStringLiteral("Korvel·Sitequill");
}

void MainWindow::setStopSiteButtonShown(bool shown)
{
    // The stacked layout shows one button at a time: true brings the stop button forward, false
    // the add button. Both are found by object name through m_controls.
    m_addSlot->setCurrentWidget(control(shown ? QStringLiteral("按钮停止更新") : QStringLiteral("按钮添加")));
}

QList<const QWidget*> MainWindow::editorGroups() const
{
    // These four group boxes are the parents whose controls startUp keeps out of the global
    // options.
    return {m_groupList, m_groupAdmin, m_groupArticle, m_groupExtra};
}

void MainWindow::setShiftQuery(std::function<bool()> query)
{
    // The window keeps a copy and the category tree gets its own, so both use the same Shift test.
    m_shiftHeld = query;
    m_tree->setShiftQuery(std::move(query));
}

bool MainWindow::shiftHeld() const
{
    // An empty function counts as Shift not held instead of throwing std::bad_function_call.
    return m_shiftHeld && m_shiftHeld();
}

void MainWindow::startUp(bool withTray)
{
    // -1 marks no profile as shown in the editor before the saved row is selected below.
    m_sites.shownIndex = -1;
    // The editor starts with the form defaults of the field table.
    const SiteProfile defaults = formDefaultProfile();
    for (const ProfileField& f : profileFields())
        showField(defaults, f);
    m_platform->restrictToFirstProcessor();
    // The deferred message says that this run's changes will not be saved. A zero-delay single
    // shot shows it once the event loop runs, after the constructor has returned, instead of
    // blocking construction.
    if (m_store.bindResult() == BindResult::Locked || m_store.bindResult() == BindResult::Failed) {
        const QString path = QString::fromStdString(m_store.path().string());
        // The path and the Locked test are captured by value now, so the text is fixed when the
        // timer fires. The context object this drops the call if the window is destroyed first.
        QTimer::singleShot(0, this, [this, path, locked = m_store.bindResult() == BindResult::Locked] {
            prompter().message(this,
                               (locked ? QStringLiteral("配置文件正被另一个运行中的本程序使用，本次的修改不会被保存：")
                                       : QStringLiteral("无法打开配置文件，本次的修改不会被保存：")) +
                                   path,
                               programName(), PromptIcon::Warning);
        });
    }

    // Global options: every control outside the four editor groups.
    PersistFilter global;
    global.excludeParents = editorGroups();
    persistControls(this, PersistMode::Load, &m_store, toQ(sectionBasic()), global);

    // loadSites returns the saved selected row. An index that is not valid for the loaded list,
    // for example 5 when only 3 profiles were loaded, becomes -1, no selection.
    const int saved = loadSites(m_store, m_sites);
    rebuildRows();
    setCurrentRowQuiet(m_sites.valid(saved) ? saved : -1);
    selectRow(false);
    applyGlobalCountRule();
    // The baseline is taken after loading and the count rule, so the loading itself does not look
    // like a change.
    m_listFingerprint = siteListFingerprint();
    m_globalFingerprint = globalFingerprint();

    if (withTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                           : windowIcon(),
                                     this);
        m_tray->setToolTip(programName());
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            // Maps Qt's reasons to trayActivated's codes: Trigger 1, DoubleClick 2, Context 3, any
            // other reason (a middle click, for example) 0.
            trayActivated(r == QSystemTrayIcon::Trigger       ? 1
                          : r == QSystemTrayIcon::DoubleClick ? 2
                          : r == QSystemTrayIcon::Context     ? 3
                                                              : 0);
        });
        m_tray->show();
    }
}

bool MainWindow::event(QEvent* e)
{
    // Only the first activation reads the option; m_activated then stays true, so later
    // activations skip this block. The section is selected first so that the key is read from the
    // basic section.
    if (e->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        m_store.selectSection(sectionBasic());
        if (m_store.readBool(fromQ(QStringLiteral("自动开启计划任务")), false))
            emit schedulerAutoStartRequested();
    }
    return QMainWindow::event(e);
}

void MainWindow::openToolWindow(const QString& name)
{
    emit toolWindowRequested(name);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The header strip and its rule follow the client width (the layout keeps them there).
    if (m_header)
        m_header->setMinimumWidth(0);
}

void MainWindow::updateCaption()
{
    m_groupList->setTitle(toQ(m_sites.caption()));
}

void MainWindow::trayActivated(int kind)
{
    if (kind == 1) {
        // A left click toggles: a visible window hides, and a hidden one is shown and raised.
        if (isVisible()) {
            hide();
        } else {
            show();
            bringToFront(this);
        }
    } else if (kind == 3) {
        // Quitting from the tray menu asks first, and requestClose still asks again when a run is
        // active.
        if (prompter().ask(this, QStringLiteral("确定要退出本软件《") + programName() + QStringLiteral("》吗？"),
                           PromptButtons::OkCancel, programName(), PromptIcon::Question) == PromptAnswer::Ok)
            requestClose();
    }
}

void MainWindow::bringToFront(QWidget* w)
{
    const bool wasTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Pending events are handled first, so a queued show or hide is done before the window is
    // raised.
    QCoreApplication::processEvents();
    if (w->isHidden())
        w->show();
    // A minimized window is restored, since raising alone would leave it minimized.
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
    Q_UNUSED(wasTop);  // raising is enough here; the window manager keeps its own stacking rules
}

bool MainWindow::requestClose(bool askDuringRun)
{
    // Only Yes continues. Any other answer returns false with nothing hidden or saved.
    if (askDuringRun && m_runActive &&
        prompter().ask(this, QStringLiteral("当前正在更新中，请问是否还继续退出？"), PromptButtons::YesNo,
                       programName(), PromptIcon::Question) != PromptAnswer::Yes)
        return false;
    // The windows leave the screen before the save, and a failed save brings the main window back.
    hide();
    if (m_logWindow)
        m_logWindow->hide();
    // Unchanged and Written both go on to quit; only Failed keeps the program running.
    if (saveSettings(false) == SaveOutcome::Failed) {
        // Nothing was saved and the user chose to keep the program open: everything is still here.
        show();
        return false;
    }
    // Set before quitting, so a close event that arrives afterwards is accepted at once instead of
    // asking and saving a second time.
    m_closing = true;
    if (m_tray)
        m_tray->hide();
    QCoreApplication::quit();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing || requestClose())
        event->accept();
    else
        event->ignore();
}

QString MainWindow::editorFingerprint()
{
    PersistFilter f;
    // Covers every persisted control except the site list. Fingerprint mode takes no store and no
    // section.
    f.excludeNames = {QStringLiteral("选择列表框")};
    return persistControls(this, PersistMode::Fingerprint, nullptr, QString(), f);
}

QString MainWindow::siteListFingerprint()
{
    PersistFilter f;
    // useIncludeNames makes the walk take only the listed names, so this covers the site list
    // alone.
    f.includeNames = {QStringLiteral("选择列表框")};
    f.useIncludeNames = true;
    return persistControls(this, PersistMode::Fingerprint, nullptr, QString(), f);
}

} // namespace sq
