#pragma once
// The batch tools window ("批处理工具"): one action applied to many site profiles in turn, through
// the main window's profile editor. Import sites from lines, read every site's category list, copy
// the shown site's settings to other sites, create categories, delete categories and articles by id
// range; and the doors to the pinyin converter and the random text generator.
//
// Every action button doubles as its state: while an action runs its caption shows the progress,
// and a click on it asks the action to stop (the one batch stop flag). Requests to the back ends run
// off the UI thread, so the windows stay responsive; a stop ends an operation after its current item.
// A request that has not answered kTransferGraceMs after the stop is cut short, so a site that never
// answers holds a stop for no longer than that (a category read is cut at once: it changes nothing).

#include "batch/BatchScope.h"
#include "batch/CategoryPlan.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <string>
#include <vector>

class QAbstractButton;

namespace sq {

class BatchRun;
class CategoryReadFlow;
class MainWindow;
class PinyinWindow;
class RandomTextWindow;

class BatchToolsWindow : public QWidget {
    Q_OBJECT
public:
    // Creates the (hidden) window as the main window's child; the header entry "批处理工具" opens it.
    static BatchToolsWindow* install(MainWindow& window);

    // Restores the controls from the section "批处理工具", applies the creation-mode rule, takes the
    // fingerprint and shows the window (or brings it to the front when it is open).
    void open();

    // The actions of the buttons.
    void importSites();
    void readAllCategoryLists();
    void copySiteSettings();
    void createCategoriesFromDialog();
    void createCategoriesFromFiles();
    void deleteCategoryRange();
    void deleteArticleRange();

    QWidget* control(const QString& name) const { return m_controls.value(name); }
    PinyinWindow* pinyinWindow() const { return m_pinyin; }
    RandomTextWindow* randomTextWindow() const { return m_randomText; }
    // A batch action is running.
    bool busy() const { return m_busy; }

    static QString sectionName() { return QStringLiteral("批处理工具"); }
    // How long a stop lets the request in flight finish before it is cut short.
    static constexpr int kTransferGraceMs = 1000;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BatchToolsWindow(MainWindow& window);
    void buildUi();
    void connectUi();
    void applyCreationModeRule();

    BatchScope scope() const;
    std::vector<int> rowsInScope() const;
    // The button-as-state rule: when the button is not idle (an action runs) the click becomes a
    // stop request, and true is returned.
    bool stopIfBusy(QAbstractButton* button, const QString& idleCaption);
    // Sets the batch stop flag, stops a category read of the action at once and cuts the other
    // requests in flight after kTransferGraceMs (at once when cutNow).
    void requestStop(bool cutNow);
    // The category read of the editor's profile (silent), which a stop of the action reaches.
    void readCategoriesOfEditor();
    QAbstractButton* button(const char* name) const;
    QString text(const char* name) const;
    bool ticked(const char* name) const;
    // Applies the editor to the profile at row (update mode, silent) and takes the editor's snapshot.
    void applyEditorTo(int row);
    // A program text (CR LF line ends) as the text dialog edits it (LF).
    static QString dialogText(const std::string& gb);
    // Shows a text (a report, the lines that failed) in the text dialog's information mode.
    void showText(const QString& caption, const std::string& text);
    // Opens the text dialog on the text kept in the hidden box keptIn (the last input); on OK the box
    // keeps the new text, which goes to text, and true is returned.
    bool editKeptText(const char* keptIn, const QString& caption, const std::string& prompt, QString& text);

    // The frame of the three back-end operations: the site walk with the list and scope locked, the
    // work of each site off the UI thread, the report at the end.
    void runOnSites(BatchRun& run, QAbstractButton* button, const QString& idleCaption);
    void createCategories(const std::vector<CategoryLine>& lines);
    void deleteRange(bool articles);
    // While an action runs: the site list, the scope and the other action buttons are locked, so
    // neither the scope nor the editor changes under it and no second action starts inside it.
    void beginAction(QAbstractButton* running);
    void endAction();

    MainWindow& m_window;
    CategoryReadFlow* m_categoryRead = nullptr;
    QHash<QString, QWidget*> m_controls;
    PinyinWindow* m_pinyin = nullptr;
    RandomTextWindow* m_randomText = nullptr;
    std::atomic<bool> m_stop{false}; // the one batch stop flag
    std::atomic<bool> m_cut{false};  // the stop reached the transfers: requests in flight end
    QTimer m_cutTimer;               // sets m_cut once the grace after a stop is over
    bool m_readingCategories = false;
    bool m_closed = false;
    bool m_importing = false; // closing the window ends a running import at once
    bool m_busy = false;
    QString m_fingerprint;
};

} // namespace sq
