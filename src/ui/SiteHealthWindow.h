#pragma once
// The "站点状态" window: the health of every site at a glance (health/SiteHealth), read from the run
// directory without a request; a sortable table, a filter for the sites with problems, a live login
// check ("检查"), CSV export, and the undo of a chosen run behind a confirmation that lists what will
// be deleted. A double click selects the site in the main window. Requests (check, undo) run off the
// UI thread.

#include "health/SiteHealth.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace sq {

class MainWindow;
struct UndoPlan;

// The confirmation of an undo: what the run posted, per site, and the two choices.
class UndoConfirmDialog : public QDialog {
    Q_OBJECT
public:
    UndoConfirmDialog(const UndoPlan& plan, QWidget* parent = nullptr);
};

class SiteHealthWindow : public QWidget {
    Q_OBJECT
public:
    // Creates the (hidden) window as the main window's child; the header entry "站点状态" opens it.
    static SiteHealthWindow* install(MainWindow& window);
    explicit SiteHealthWindow(MainWindow& window);

    void open();
    // Reads the health and the runs of the ledger again.
    void refresh();
    void setProblemsOnly(bool on);
    // The live login check of the ticked sites.
    void check();
    bool exportCsv(const QString& path);
    // Undoes the run chosen in the run list after the confirmation; the result is shown.
    void undoChosenRun();
    // Replaces the confirmation dialog (tests): true deletes.
    void setUndoConfirmation(std::function<bool(const UndoPlan&)> confirm) { m_confirm = std::move(confirm); }

    QTableWidget* table() const { return m_table; }
    QComboBox* runList() const { return m_runs; }
    const SiteHealth& health() const { return m_health; }

private:
    void buildUi();
    void fillTable();
    void readRuns();

    MainWindow& m_window;
    SiteHealth m_health;
    QTableWidget* m_table = nullptr;
    QCheckBox* m_problemsOnly = nullptr;
    QComboBox* m_runs = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_check = nullptr;
    std::function<bool(const UndoPlan&)> m_confirm;
};

} // namespace sq
