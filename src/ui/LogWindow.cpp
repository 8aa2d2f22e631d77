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
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace sq {

LogModel::LogModel(QObject* parent) : QAbstractTableModel(parent) {}

int LogModel::rowCount(const QModelIndex& parent) const
{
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
    return m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QString names[] = {QStringLiteral("时间"), QStringLiteral("站点"), QStringLiteral("信息")};
    return section >= 0 && section < 3 ? names[section] : QString();
}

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
    m_rows.shrink_to_fit();
    endResetModel();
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

    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(flushDelayMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogWindow::flush);
    connect(m_locate, &QPushButton::clicked, this, &LogWindow::locateLogFile);
    connect(m_failure, &QPushButton::clicked, this, &LogWindow::showLastFailure);

    resize(760, 420);
    fitMessageColumn();
}

void LogWindow::appendLine(const QString& time, const QString& label, const QString& message)
{
    m_pending.push_back({time, label, message});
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
    m_pending.clear();
    m_list->scrollToBottom();
}

void LogWindow::startLogFile(const QString& path)
{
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
    if (m_logFile.isEmpty() || !QFileInfo(m_logFile).isFile())
        return;
    m_platform.revealInFileManager(fromQ(m_logFile), true);
}

void LogWindow::showLastFailure()
{
    const QString label =
        toQ(m_store.readValue(fromQ(QStringLiteral("失败信息")), fromQ(QStringLiteral("更新失败的域名用户"))));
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
    m_list->setColumnWidth(2, std::max(40, width() - 12));
}

} // namespace sq
