#pragma once
// The main window: the site list, the profile editor bound to the selected profile, the global
// run options, the header entries to the tool windows, the tray icon and the close handling.

#include "app/ProfileFields.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"

#include <QHash>
#include <QMainWindow>

#include <functional>
#include <memory>

class QFrame;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QStackedLayout;
class QSystemTrayIcon;

namespace sq {

class CategoryTree;
class Platform;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // runDir holds the settings file and the run's files; platform serves shutdown, log-on start,
    // the file manager, the browser and the affinity. withTray = false skips the tray icon.
    MainWindow(const QString& runDir, std::shared_ptr<Platform> platform, bool withTray = true,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString programName();

    QString runDir() const { return m_runDir; }
    SettingsStore& store() { return m_store; }
    SiteList& sites() { return m_sites; }
    Platform& platform() { return *m_platform; }
    QWidget* control(const QString& name) const { return m_controls.value(name); }
    QListWidget* siteList() const { return m_list; }
    CategoryTree* categoryTree() const { return m_tree; }
    QGroupBox* siteListGroup() const { return m_groupList; }
    QList<const QWidget*> editorGroups() const;

    // --- editor binding
    // Validates the editor and updates the profile at index (modify) or appends a new one. Returns
    // the selected row, -1 after any failure; silent suppresses every message.
    int applyEditor(bool modify, int index = -1, bool indexGiven = false, bool silent = false);
    void commitShownProfile();
    void selectRow(bool reload = false);
    void showProfile();
    // Writes row's check mark into its profile and, at once, into the settings file.
    void setEnabled(int row);
    void applyEnablingRules();
    void applyTailBlockCaptions();
    void applyGlobalCountRule();
    QString editorFingerprint();
    QString siteListFingerprint();
    // Selects row in the list (-1: none) and runs the selection handling, as a user's click does.
    void clickRow(int row);
    // Selects row and shows its profile without committing the editor first (the batch tools, which
    // apply the editor to each profile themselves).
    void showRow(int row);
    // Sets the editor control of one field to a value, as showing a profile would (the site import).
    void showEditorField(const ProfileField& field, const FieldValue& value);

    // --- list buttons
    void addSite();
    void deleteSite();
    void clearSites();
    void moveUp();
    void moveDown();
    void checkAll();
    void checkNone();
    void invertChecks();

    // --- list inputs
    void editProfileList(int kind);

    // --- settings file
    enum class SaveOutcome { Unchanged, Written, Failed };
    // Writes the global options, every profile and the file, only when something changed. A write
    // that fails shows the file and the reason and offers to try again or to export everything
    // elsewhere; the settings stay in memory whatever the answer. Failed: nothing was saved anywhere.
    SaveOutcome saveSettings(bool withLogLines);
    // saveSettings; true when it wrote the settings file.
    bool saveAll(bool withLogLines) { return saveSettings(withLogLines) == SaveOutcome::Written; }
    void exportSites();
    void importSites();
    // Writes the whole settings text and the category side files to another file; false on failure.
    bool exportAllSettings(const QString& path);

    // --- life
    // The close handling: asks during a run (unless askDuringRun is false), saves and ends. False when
    // the window stays open (the question was answered No, or saving failed and nothing was saved).
    bool requestClose(bool askDuringRun = true);
    // Tray notification: 1 left click, 2 double click, 3 right click / context menu.
    void trayActivated(int kind);
    void bringToFront(QWidget* window);

    // A group update runs: check marks are then reverted and Shift ranges disabled. The engine sets it.
    bool runActive() const { return m_runActive; }
    void setRunActive(bool on) { m_runActive = on; }
    // "按钮停止更新" ("停止更新选定站点") takes the place of "按钮添加" while shown.
    void setStopSiteButtonShown(bool shown);
    void setShiftQuery(std::function<bool()> query);
    // Receives "正在保存配置中.." and "保存配置完成" when saveAll runs with log lines.
    void setLogLineSink(std::function<void(const QString&)> sink) { m_logLine = std::move(sink); }
    void setLogWindow(QWidget* w) { m_logWindow = w; }

signals:
    // A header entry was clicked: "批处理工具", "计划任务" or "外调接口".
    void toolWindowRequested(const QString& name);
    // The saved "自动开启计划任务" was true at the first activation.
    void schedulerAutoStartRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* e) override;

private:
    void buildUi();
    void connectUi();
    void startUp(bool withTray);
    void openToolWindow(const QString& name);
    void setCurrentRowQuiet(int row);
    void appendRow(const SiteProfile& p);
    void refreshRow(int row);
    void updateCaption();
    void onCurrentRowChanged(int row);
    void onItemChanged(QListWidgetItem* item);
    void setRowCheck(int row, bool on);
    void setAllChecks(const std::function<bool(bool)>& mark);
    void moveRow(int step);
    void showField(const SiteProfile& p, const ProfileField& f);
    void readEditorInto(SiteProfile& p);
    bool shiftHeld() const;
    void rebuildRows();
    QString globalFingerprint();
    bool writeSettingsFile();
    bool resolveSaveFailure();
    QString failureReason(const SettingsStore& store) const;
    void setAsideDamagedSettings();

    QString m_runDir;
    std::shared_ptr<Platform> m_platform;
    SettingsStore m_store;
    SiteList m_sites;
    QHash<QString, QWidget*> m_controls;

    QFrame* m_header = nullptr;
    QFrame* m_headerLine = nullptr;
    QGroupBox* m_groupList = nullptr;
    QGroupBox* m_groupAdmin = nullptr;
    QGroupBox* m_groupArticle = nullptr;
    QGroupBox* m_groupExtra = nullptr;
    QListWidget* m_list = nullptr;
    CategoryTree* m_tree = nullptr;
    QStackedLayout* m_addSlot = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QWidget* m_logWindow = nullptr;

    QString m_listFingerprint;
    QString m_globalFingerprint;
    bool m_runActive = false;
    bool m_closing = false;
    bool m_activated = false;
    int m_updatingList = 0;
    std::function<bool()> m_shiftHeld;
    std::function<void(const QString&)> m_logLine;
};

} // namespace sq
