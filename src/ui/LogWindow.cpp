/*
 * Collects log lines in a three-column table model and shows them in a top-level window that
 * places itself beside the main window on its first show. appendLine buffers rows in m_pending.
 * They reach the model in one insert, either when batchLimit rows are waiting or when the
 * single-shot timer fires, so a burst of lines costs one view update. startLogFile and clearLines
 * drop both the buffer and the model. logWindowPlace is plain geometry: it tries the sides of the
 * main window, then free screen beside the site list, then a screen corner.
 */
#include "ui/LogWindow.h"

#include "app/Platform.h"
#include "app/SettingsStore.h"
#include "support/TextModel.h"
#include "ui/FailureViewer.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace sq {

LogModel::LogModel(QObject* parent) : QAbstractTableModel(parent) {}

int LogModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children, so no row expands.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant LogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // Tooltips return the cell's own text, so a message cut off in its column can be read in full.
    return m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QString names[] = {QStringLiteral("时间"), QStringLiteral("站点"), QStringLiteral("信息")};
    return section >= 0 && section < 3 ? names[section] : QString();
}

// The rows are moved in, leaving the caller's vector with moved-from elements. One begin and end
// pair covers the batch, so adding 3 rows to 10 announces rows 10 to 12.
void LogModel::append(std::vector<Row>&& rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void LogModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // shrink_to_fit gives back the memory of a long log.
    m_rows.shrink_to_fit();
    endResetModel();
}

QRect logWindowPlace(const QRect& screen, const QRect& mainFrame, const QRect& keepVisible, const QSize& preferred,
                     const QSize& minimum)
{
    // The preferred size is cut to the screen before any region is tried.
    const QSize wanted = preferred.boundedTo(screen.size());
    // A free region of the screen and the side of it the window keeps to (towards what it is beside).
    struct Region {
        QRect area;
        bool alignRight;  // the window's right edge on the region's right edge (else its left edge)
        bool alignBottom; // likewise for the bottom edge
    };
    const auto fits = [&](const QRect& r) { return r.width() >= minimum.width() && r.height() >= minimum.height(); };
    // The size is cut to the region and x keeps to the chosen side. y starts at preferredTop, or
    // at the bottom edge, and is clamped inside the region: a region from 0 to 1079 with a height
    // of 420 and preferredTop 900 gives y = 660.
    const auto placeIn = [&](const Region& r, int preferredTop) {
        const QSize size = wanted.boundedTo(r.area.size());
        const int x = r.alignRight ? r.area.right() - size.width() + 1 : r.area.left();
        int y = r.alignBottom ? r.area.bottom() - size.height() + 1 : preferredTop;
        y = std::clamp(y, r.area.top(), r.area.bottom() - size.height() + 1);
        return QRect(QPoint(x, y), size);
    };

    // Beside the main window, its top edge level with the main window's.
    const Region besideMain[] = {
        {QRect(QPoint(mainFrame.right() + 1, screen.top()), screen.bottomRight()), false, false},
        {QRect(screen.topLeft(), QPoint(mainFrame.left() - 1, screen.bottom())), true, false},
    };
    // Right of the main window is tried first, then left; each side is cut to the screen and taken
    // as soon as it fits the minimum.
    for (const Region& r : besideMain) {
        const Region inScreen{r.area.intersected(screen), r.alignRight, r.alignBottom};
        if (fits(inScreen.area))
            return placeIn(inScreen, mainFrame.top());
    }

    // Over the main window, in the largest free part of the screen beside the site list.
    const Region besideList[] = {
        {QRect(QPoint(keepVisible.right() + 1, screen.top()), screen.bottomRight()), false, false},
        {QRect(screen.topLeft(), QPoint(keepVisible.left() - 1, screen.bottom())), true, false},
        {QRect(QPoint(screen.left(), keepVisible.bottom() + 1), screen.bottomRight()), false, false},
        {QRect(screen.topLeft(), QPoint(screen.right(), keepVisible.top() - 1)), false, true},
    };
    const Region* best = nullptr;
    QRect bestArea;
    // Of the regions beside the list that fit, the one whose placed window is largest wins. The
    // comparison is strict, so ties keep the earlier one in the order right, left, below, above.
    for (const Region& r : besideList) {
        const QRect area = r.area.intersected(screen);
        const QSize held = wanted.boundedTo(area.size());
        if (fits(area) && (!best || held.width() * held.height() > bestArea.width() * bestArea.height())) {
            best = &r;
            bestArea = QRect(area.topLeft(), held);
        }
    }
    if (best)
        return placeIn({best->area.intersected(screen), best->alignRight, best->alignBottom}, mainFrame.top());

    // No room anywhere: the smallest window in the corner of the screen that covers the site list least.
    const QSize smallest = minimum.boundedTo(screen.size());
    QRect corner;
    long least = -1;
    // Corners are tried in the order top-right, bottom-right, top-left, bottom-left, and the one
    // that overlaps keepVisible least wins, with ties keeping the earlier one.
    for (const bool right : {true, false}) {
        for (const bool bottom : {false, true}) {
            const QRect r(QPoint(right ? screen.right() - smallest.width() + 1 : screen.left(),
                                 bottom ? screen.bottom() - smallest.height() + 1 : screen.top()),
                          smallest);
            const QRect covered = r.intersected(keepVisible);
            const long area = covered.isEmpty() ? 0L : static_cast<long>(covered.width()) * covered.height();
            if (least < 0 || area < least) {
                least = area;
                corner = r;
            }
        }
    }
    return corner;
}

LogWindow::LogWindow(SettingsStore& store, Platform& platform, const QString& runDir, QWidget* parent)
    : QWidget(parent, Qt::Window), m_store(store), m_platform(platform), m_runDir(runDir)
{
    setObjectName(QStringLiteral("日志"));
    setWindowTitle(QStringLiteral("日志"));

    m_model = new LogModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("列表框"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true); // keeps long lists cheap to lay out and scroll
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(0, 70);
    m_list->setColumnWidth(1, 180);

    m_locate = new QPushButton(QStringLiteral("开始采集之后才有日志"), this);
    m_locate->setObjectName(QStringLiteral("按钮定位日志"));
    m_failure = new QPushButton(QStringLiteral("查看上次更新失败的原因"), this);
    m_failure->setObjectName(QStringLiteral("按钮查看失败原因"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_locate, 1);
    buttons->addWidget(m_failure);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    // Single-shot, so one pending batch waits for one delay and not for a series of restarts.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(flushDelayMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogWindow::flush);
    connect(m_locate, &QPushButton::clicked, this, &LogWindow::locateLogFile);
    connect(m_failure, &QPushButton::clicked, this, &LogWindow::showLastFailure);

    resize(760, 420);
    fitMessageColumn();
}

void LogWindow::openBeside(QWidget* window, QWidget* keepVisible)
{
    // Only stores the widgets; placing waits for the first setVisible(true).
    m_beside = window;
    m_keepVisible = keepVisible;
}

void LogWindow::setVisible(bool visible)
{
    // Placed once, and only while the main window is showing, so later shows keep wherever the
    // user moved the window.
    if (visible && !m_placed && m_beside && m_beside->isVisible())
        placeBeside();
    QWidget::setVisible(visible);
}

void LogWindow::placeBeside()
{
    QScreen* screen = m_beside->screen();
    // A missing screen returns before m_placed is set, so the next show tries again.
    if (!screen)
        return;
    m_placed = true;
    const QRect mainFrame = m_beside->frameGeometry();
    // The site list's rectangle in global coordinates, or the whole main frame when the list is
    // absent or hidden.
    const QRect keep = m_keepVisible && m_keepVisible->isVisible()
                           ? QRect(m_keepVisible->mapToGlobal(QPoint(0, 0)), m_keepVisible->size())
                           : mainFrame;
    // This window has no frame before it is first shown: the main window's frame stands for it.
    const QRect client = m_beside->geometry();
    // The main window's frame margins; for example, a client area at (108, 131) inside a frame at
    // (100, 100) gives left 8 and top 31.
    const QMargins frame(client.left() - mainFrame.left(), client.top() - mainFrame.top(),
                         mainFrame.right() - client.right(), mainFrame.bottom() - client.bottom());
    // The size is grown by those margins and the result is shrunk by them, so the whole frame is
    // placed while setGeometry gets the client area.
    const QRect place = logWindowPlace(screen->availableGeometry(), mainFrame, keep, size().grownBy(frame));
    setGeometry(place.marginsRemoved(frame));
}

void LogWindow::appendLine(const QString& time, const QString& label, const QString& message)
{
    m_pending.push_back({time, label, message});
    // A full batch is flushed at once. Otherwise the first pending line starts the timer and later
    // ones wait on it, so no line waits longer than flushDelayMs.
    if (static_cast<int>(m_pending.size()) >= batchLimit)
        flush();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void LogWindow::flush()
{
    m_flushTimer.stop();
    if (m_pending.empty())
        return;
    m_model->append(std::move(m_pending));
    // Clearing after the move leaves m_pending empty in a known state for the next line.
    m_pending.clear();
    m_list->scrollToBottom();
}

void LogWindow::startLogFile(const QString& path)
{
    // A new log file starts with an empty list, pending lines included.
    clearLines();
    m_logFile = path;
    m_locate->setText(QStringLiteral("点击定位日志文件：") + QFileInfo(path).fileName());
}

void LogWindow::clearLines()
{
    m_flushTimer.stop();
    m_pending.clear();
    m_model->clear();
}

QStringList LogWindow::line(int i) const
{
    if (i < 0 || i >= m_model->rowCount())
        return {};
    const auto& r = m_model->row(i);
    return {r[0], r[1], r[2]};
}

void LogWindow::locateLogFile()
{
    // A missing or non-file log does nothing, with no message.
    if (m_logFile.isEmpty() || !QFileInfo(m_logFile).isFile())
        return;
    m_platform.revealInFileManager(fromQ(m_logFile), true);
}

void LogWindow::showLastFailure()
{
    // The label of the last failed site is read from the store under the shown section and key,
    // for the viewer's caption.
    const QString label =
        toQ(m_store.readValue(fromQ(QStringLiteral("失败信息")), fromQ(QStringLiteral("更新失败的域名用户"))));
    // The returned window is not kept: it deletes itself on close, and open reports an empty or
    // oversized page itself.
    FailureViewer::open(FailureKind::Publication, label, m_runDir, this);
}

void LogWindow::closeEvent(QCloseEvent* event)
{
    event->accept(); // a top-level window without WA_DeleteOnClose is only hidden
    emit closed();
}

void LogWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitMessageColumn();
}

void LogWindow::fitMessageColumn()
{
    // The message column is the window width less 12, never under 40, whatever the other columns
    // take; at 760 it is 748 wide, so the list scrolls sideways.
    m_list->setColumnWidth(2, std::max(40, width() - 12));
}

} // namespace sq
