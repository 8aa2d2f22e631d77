/*
 * Shows a running update's progress: a panel with a bar and a rate label that is hidden until
 * runStarted, plus per-row columns painted by SiteProgressDelegate. While the run goes on, a timer
 * calls refresh every kRefreshMs. refresh asks RunProgress for a snapshot, passing the last run
 * and stamp it got, shows the totals, and hands each site's figures to the delegate. Only the rows
 * in sight whose figures changed are repainted. runEnded stops the timer, refreshes once more and
 * clears the columns, while the bar keeps the final totals.
 */
#include "ui/RunProgressView.h"

#include "engine/RunTime.h"
#include "support/TextModel.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

namespace sq {

namespace {

// The state names, converted once.
const QString& stageLabel(SiteStage stage)
{
    // The labels are built once and indexed by the stage's value, which assumes stages run without
    // gaps from 0 to GivenUp.
    static const QVector<QString> labels = [] {
        QVector<QString> all;
        for (int k = 0; k <= static_cast<int>(SiteStage::GivenUp); ++k)
            all.push_back(toQ(stageText(static_cast<SiteStage>(k))));
        return all;
    }();
    return labels[static_cast<int>(stage)];
}

QString countText(const SiteProgress& p)
{
    // For example, published 12 of 40 planned gives "12/40".
    return QString::number(p.published) + u'/' + QString::number(p.planned);
}

QString tipText(const SiteProgress& p)
{
    QString tip = stageLabel(p.stage) + QStringLiteral("：已发布 %1 / 计划 %2（失败 %3，不明 %4，跳过 %5）")
                                           .arg(p.published)
                                           .arg(p.planned)
                                           .arg(p.failed)
                                           .arg(p.unclear)
                                           .arg(p.skipped);
    // The reason is shown under a heading chosen by the stage: the give-up reason for GivenUp,
    // otherwise the latest failure.
    if (!p.reason.empty())
        tip += (p.stage == SiteStage::GivenUp ? QStringLiteral("\n放弃原因：") : QStringLiteral("\n最近失败：")) +
               toQ(p.reason);
    return tip;
}

// Compares every field that either the columns or the tooltip show, so setRow can skip a repaint
// when nothing visible changed.
bool sameShown(const SiteProgress& a, const SiteProgress& b)
{
    return a.stage == b.stage && a.planned == b.planned && a.published == b.published && a.failed == b.failed &&
           a.unclear == b.unclear && a.skipped == b.skipped && a.reason == b.reason;
}

} // namespace

// Paints each row as the list does, with two columns at its right while a run goes on: done/planned
// and the site's state. The figures live here, by row, not in the items: changing them neither
// touches the items (whose changes the window takes for edits) nor costs more than a repaint of the
// rows in sight; their texts are made only when a row is painted or hovered.
class SiteProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void clear() { m_rows.clear(); }
    // True when what the row shows changed.
    bool setRow(int row, const SiteProgress& p)
    {
        if (row < 0)
            return false;
        // Rows beyond the end are added as default values; only the row passed in is then filled.
        if (row >= m_rows.size())
            m_rows.resize(row + 1);
        SiteProgress& old = m_rows[row];
        if (sameShown(old, p))
            return false;
        old = p;
        return true;
    }
    // The row's figures, nullptr when it shows none.
    const SiteProgress* rowAt(int row) const
    {
        // A row in the Idle stage counts as having no figures and is painted as a plain item.
        return row >= 0 && row < m_rows.size() && m_rows[row].stage != SiteStage::Idle ? &m_rows[row] : nullptr;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const SiteProgress* r = rowAt(index.row());
        if (!r) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The widths come from sample texts, not from the row's own figures, so the columns line
        // up in every row.
        const int countWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("0000/0000"));
        const int stageWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("等待服务器"));
        const int gap = 8;
        const int columns = countWidth + stageWidth + 3 * gap;
        // The row's background over its whole width, then the item in what is left of it.
        QStyleOptionViewItem full = option;
        initStyleOption(&full, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The background is painted over the full width so that the selection highlight also
        // covers the two columns; the item is then painted into the narrowed rect.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, painter, widget);
        QStyleOptionViewItem narrowed = option;
        narrowed.rect.setRight(option.rect.right() - columns);
        QStyledItemDelegate::paint(painter, narrowed, index);

        const bool selected = option.state & QStyle::State_Selected;
        // The pen follows the row's state: highlighted text when the row is selected, and disabled
        // colours when it is disabled.
        const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->save();
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        QRect stageRect = option.rect;
        // Example: with the right edge at 500, a gap of 8 and a stage width of 80, the stage text
        // spans 412 to 492, and the count ends at 404.
        stageRect.setLeft(option.rect.right() - gap - stageWidth);
        stageRect.setRight(option.rect.right() - gap);
        QRect countRect = option.rect;
        countRect.setRight(stageRect.left() - gap);
        countRect.setLeft(countRect.right() - countWidth);
        painter->drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, countText(*r));
        painter->drawText(stageRect, Qt::AlignLeft | Qt::AlignVCenter, stageLabel(r->stage));
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        const SiteProgress* r = rowAt(index.row());
        // Rows without figures and help events that are not tooltips go to the standard handling.
        if (!r || event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), tipText(*r), view);
        return true;
    }

private:
    QVector<SiteProgress> m_rows;
};

RunProgressView::RunProgressView(RunProgress& progress, QListWidget* list, QWidget* panelParent, QObject* parent)
    : QObject(parent), m_progress(progress), m_list(list)
{
    // The delegate is parented to the list, so it lives as long as the list does.
    m_delegate = new SiteProgressDelegate(list);
    list->setItemDelegate(m_delegate);

    m_panel = new QWidget(panelParent);
    m_panel->setObjectName(QStringLiteral("面板更新进度"));
    auto* h = new QHBoxLayout(m_panel);
    h->setContentsMargins(8, 0, 8, 0);
    m_bar = new QProgressBar(m_panel);
    m_bar->setObjectName(QStringLiteral("进度条更新"));
    m_bar->setTextVisible(true);
    m_bar->setMinimumWidth(360);
    h->addWidget(m_bar, 3);
    m_rate = new QLabel(m_panel);
    m_rate->setObjectName(QStringLiteral("标签更新速度"));
    // A fixed size: its text changes every second, and a label that may change size has the whole
    // window laid out again each time.
    m_rate->setFixedSize(
        m_rate->fontMetrics().horizontalAdvance(QStringLiteral("速度 000.0 篇/分钟，预计 00:00 结束（还要 00 时 00 分）")) + 8,
        m_rate->sizeHint().height());
    h->addWidget(m_rate);
    // The panel joins the parent's layout only when the parent has one; otherwise it just stays a
    // child widget.
    if (QLayout* layout = panelParent->layout())
        layout->addWidget(m_panel);
    m_panel->hide();

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &RunProgressView::refresh);
}

void RunProgressView::runStarted()
{
    m_panel->show();
    // Refreshing before the timer starts fills the bar at once instead of after the first
    // interval.
    refresh();
    m_timer->start();
}

void RunProgressView::runEnded()
{
    m_timer->stop();
    // The last refresh takes in the final figures before the columns are cleared.
    refresh();
    // The columns belong to the run; its figures stay on the bar.
    m_delegate->clear();
    // Every row loses its columns, so the whole viewport is repainted.
    m_list->viewport()->update();
}

void RunProgressView::refresh()
{
    const ProgressSnapshot snap = m_progress.snapshot(m_run, m_stamp);
    // A snapshot of a new run drops the old run's row figures, so no stale columns remain.
    if (snap.run != m_run)
        m_delegate->clear();
    m_run = snap.run;
    m_stamp = snap.stamp;
    showTotals(snap.totals);

    // Only the rows in sight that changed are repainted.
    const QRect visible = m_list->viewport()->rect();
    // When no item lies at an edge, for example empty space below the last row, the range falls
    // back to row 0 or to the last row.
    const QModelIndex top = m_list->indexAt(visible.topLeft());
    const QModelIndex bottom = m_list->indexAt(QPoint(visible.left(), visible.bottom()));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : m_list->count() - 1;
    QRegion dirty;
    // Site numbers start at 1, while rows start at 0. Every changed row is stored even when it is
    // out of sight, so scrolling shows current figures, but only changed rows in sight are marked
    // dirty.
    for (const auto& [i, site] : snap.sites)
        if (m_delegate->setRow(i - 1, site) && i - 1 >= first && i - 1 <= last)
            dirty += m_list->visualItemRect(m_list->item(i - 1));
    if (!dirty.isEmpty())
        m_list->viewport()->update(dirty);
}

QString RunProgressView::rowColumns(int row) const
{
    const SiteProgress* r = m_delegate->rowAt(row);
    // The same texts the delegate paints, joined by a space, for reading a row's columns from
    // outside.
    return r ? countText(*r) + u' ' + stageLabel(r->stage) : QString();
}

QString RunProgressView::rowTip(int row) const
{
    const SiteProgress* r = m_delegate->rowAt(row);
    return r ? tipText(*r) : QString();
}

void RunProgressView::showTotals(const ProgressTotals& t)
{
    // A range of at least 1 keeps the bar meaningful when nothing is planned. For example, with
    // planned 0 and published 0 the range is 0..1 with value 0, and the value is clamped so it
    // never passes the range.
    m_bar->setRange(0, std::max(1, t.planned));
    m_bar->setValue(std::min(t.published, std::max(1, t.planned)));
    m_bar->setFormat(toQ(progressCountsText(t)));
    QString rate = QStringLiteral("速度 ") + toQ(progressRateText(t));
    // The first case that holds is shown: ended, then all sites waiting for the server, then an
    // estimate when remainingMs is not negative, otherwise "to be decided".
    if (t.ended)
        rate += QStringLiteral("，已结束，用时 ") + toQ(formatDuration(t.elapsedMs));
    else if (t.allWaitingServer())
        rate += QStringLiteral("，站点都在等服务器恢复");
    else if (t.remainingMs >= 0)
        rate += QStringLiteral("，预计 ") +
                QDateTime::currentDateTime().addMSecs(t.remainingMs).toString(QStringLiteral("HH:mm")) +
                QStringLiteral(" 结束（还要 ") + toQ(remainingText(t.remainingMs)) + QStringLiteral("）");
    else
        rate += QStringLiteral("，预计结束时间待定");
    // The label's size is fixed, so this text change causes no new layout.
    m_rate->setText(rate);
}

} // namespace sq
