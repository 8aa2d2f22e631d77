#pragma once
// The main window's view of a running group update: a progress bar with "已发布 x / 计划 N（失败 f，
// 不明 u，跳过 s）", the rate and the estimated end under the site list, and per site, at the right of
// its row, done/planned and its state (the reason of a given-up site on hover).
//
// The view pulls snapshots of the run's progress model with a timer on the UI thread a few times a
// second and repaints only the rows that changed, so a run over 1 000 sites costs the UI thread the
// same as a run over ten; nothing the engine's threads do reaches the UI thread through it.

#include "engine/RunProgress.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

class QLabel;
class QListWidget;
class QProgressBar;
class QTimer;
class QWidget;

namespace sq {

class SiteProgressDelegate;

class RunProgressView : public QObject {
    Q_OBJECT
public:
    // Refreshes come at most this often.
    static constexpr int kRefreshMs = 250;

    // Adds its panel to `panelParent`'s layout (appended) and its columns to `list`; both must outlive
    // the view or be its parents. The model must outlive the view.
    RunProgressView(RunProgress& progress, QListWidget* list, QWidget* panelParent, QObject* parent = nullptr);

    // A run started: the panel shows, the columns appear, the timer runs.
    void runStarted();
    // The run is over: the panel keeps the final figures, the columns go.
    void runEnded();
    // Takes the model's changes now (what the timer does).
    void refresh();

    QWidget* panel() const { return m_panel; }
    // What the row (0-based) shows at its right: "done/planned state", empty when nothing.
    QString rowColumns(int row) const;
    // The text of a row's tooltip, empty when it has none of its own.
    QString rowTip(int row) const;

private:
    void showTotals(const ProgressTotals& totals);

    RunProgress& m_progress;
    QListWidget* m_list;
    SiteProgressDelegate* m_delegate;
    QWidget* m_panel;
    QProgressBar* m_bar;
    QLabel* m_rate;
    QTimer* m_timer;
    std::uint64_t m_run = 0;
    std::uint64_t m_stamp = 0;
};

} // namespace sq
