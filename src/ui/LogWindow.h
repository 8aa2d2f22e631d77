#pragma once
// The log window ("日志"): the run's lines in a three-column list (time, site label, message), the
// button that reveals the run's log file and the button that shows the last publication failure.
// Closing it only hides it. Lines are added in batches so that a busy run does not slow the UI.

#include <QAbstractTableModel>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

class QPushButton;
class QTreeView;

namespace sq {

class Platform;
class SettingsStore;

// The rows of the log list.
class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::array<QString, 3>;

    explicit LogModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void append(std::vector<Row>&& rows);
    void clear();
    const Row& row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }

private:
    std::vector<Row> m_rows;
};

// Where the log window goes, as frame rectangles in screen coordinates: beside the main window when
// the screen has room for at least minimum (right of it first, then left), shrunk to that room; else
// in the largest part of the screen beside keepVisible (the site list), so that stays in view; else,
// when even that is too small, in the screen corner that covers keepVisible least.
QRect logWindowPlace(const QRect& screen, const QRect& mainFrame, const QRect& keepVisible, const QSize& preferred,
                     const QSize& minimum = QSize(360, 200));

class LogWindow : public QWidget {
    Q_OBJECT
public:
    // Rows waiting longer than this are put into the list (a full batch goes at once).
    static constexpr int flushDelayMs = 50;
    static constexpr int batchLimit = 500;

    // store: the settings ("失败信息" section); platform: the file manager; runDir: where the
    // failure pages are.
    LogWindow(SettingsStore& store, Platform& platform, const QString& runDir, QWidget* parent = nullptr);

    // Queues one row; it appears in the list within flushDelayMs, scrolled into view.
    void appendLine(const QString& time, const QString& label, const QString& message);
    // Puts the queued rows into the list now.
    void flush();
    // A new run's log file: the list is emptied and the locate button names the file.
    void startLogFile(const QString& path);
    void clearLines();

    QString logFile() const { return m_logFile; }
    int lineCount() const { return m_model->rowCount(); }
    QStringList line(int i) const;

    // The window opens beside window, clear of keepVisible (a widget of window), the first time it is
    // shown while window is on screen; after that it stays where the user leaves it.
    void openBeside(QWidget* window, QWidget* keepVisible);
    void setVisible(bool visible) override;

    QTreeView* list() const { return m_list; }
    QPushButton* locateButton() const { return m_locate; }
    QPushButton* failureButton() const { return m_failure; }

    // "按钮定位日志": reveals the run's log file, selected, when it exists.
    void locateLogFile();
    // "查看上次更新失败的原因": the failure viewer for the site saved by the last failure record.
    void showLastFailure();

signals:
    // The window was closed (it is hidden, not destroyed).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitMessageColumn();
    void placeBeside();

    SettingsStore& m_store;
    Platform& m_platform;
    QString m_runDir;
    QString m_logFile;
    LogModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    QPushButton* m_locate = nullptr;
    QPushButton* m_failure = nullptr;
    std::vector<LogModel::Row> m_pending;
    QTimer m_flushTimer;
    QPointer<QWidget> m_beside;
    QPointer<QWidget> m_keepVisible;
    bool m_placed = false;
};

} // namespace sq
