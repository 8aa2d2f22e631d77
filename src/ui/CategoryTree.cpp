/*
 * Builds a one-column tree from a flat list of category nodes and reads it back in the same order,
 * through the vector m_items that maps each node index to its item. Check marks are kept as three
 * integer states that map to Qt check states, and a node whose image index is 1 is held in the
 * partial state. The flag m_updating marks check changes made by the code, so onItemChanged reacts
 * only to the user's toggles. A toggle records its item in m_toggledByClick, and the itemClicked
 * handler uses that to keep a check-box click from also running the click rule in nodeClicked.
 */
#include "ui/CategoryTree.h"

#include "support/TextModel.h"

#include <QGuiApplication>
#include <QStyle>

#include <algorithm>

namespace sq {

namespace {

// Item data roles that hold a node's value, image index and selected-image index, so nodes() can
// rebuild each CategoryNode from its item.
constexpr int kValueRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

// kCheckDisabled maps to PartiallyChecked, and any state other than kTicked or kCheckDisabled maps
// to Unchecked.
Qt::CheckState toQt(int state)
{
    return state == kTicked ? Qt::Checked : state == kCheckDisabled ? Qt::PartiallyChecked : Qt::Unchecked;
}

int fromQt(Qt::CheckState s)
{
    return s == Qt::Checked ? kTicked : s == Qt::PartiallyChecked ? kCheckDisabled : kUnticked;
}

} // namespace

CategoryTree::CategoryTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // By default Shift is read from the live keyboard state; setShiftQuery replaces this query.
    m_shiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    connect(this, &QTreeWidget::itemChanged, this, &CategoryTree::onItemChanged);
    // A click on a node's check box only toggles that mark; a click on the node itself selects it
    // and runs the click rule.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // The toggle recorded by onItemChanged is used up here. Only the anchor moves, so a later
        // Shift click makes its range from this item.
        if (item && item == m_toggledByClick) {
            m_toggledByClick = nullptr;
            m_anchor = indexOf(item);
            return;
        }
        nodeClicked(item);
    });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
        if (item)
            emit categoryActivated(item->data(0, kValueRole).toInt());
    });
}

// Programmatic changes are marked so that removing items is not taken for user toggles. The anchor
// is reset because the old indices no longer point at the same nodes.
void CategoryTree::clearNodes()
{
    m_updating = true;
    clear();
    m_items.clear();
    m_anchor = -1;
    m_toggledByClick = nullptr;
    m_updating = false;
}

void CategoryTree::setNodes(const std::vector<CategoryNode>& nodes)
{
    clearNodes();
    m_updating = true;
    const QIcon icons[2] = {style()->standardIcon(QStyle::SP_DirIcon),
                            style()->standardIcon(QStyle::SP_DialogCancelButton)};
    m_items.reserve(nodes.size());
    std::vector<QTreeWidgetItem*> roots;
    for (const CategoryNode& n : nodes) {
        // A parent must be an earlier node, otherwise the node becomes a root. For example,
        // [A(parent -1), B(0), C(5)] gives A as a root with B under it, and C as a root because
        // index 5 does not exist yet.
        const bool hasParent = n.parent >= 0 && static_cast<std::size_t>(n.parent) < m_items.size();
        auto* item = hasParent ? new QTreeWidgetItem(m_items[static_cast<std::size_t>(n.parent)])
                               : new QTreeWidgetItem();
        if (!hasParent)
            roots.push_back(item);
        item->setText(0, toQ(n.caption));
        item->setData(0, kValueRole, n.value);
        item->setData(0, kImageRole, n.image);
        item->setData(0, kSelectedImageRole, n.selectedImage);
        // Image 1 (a disabled category) gets the cancel icon, and every other image gets the
        // folder icon.
        item->setIcon(0, icons[n.image == 1 ? 1 : 0]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, toQt(n.checkState));
        if (n.bold) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        m_items.push_back(item);
    }
    // Expansion is set only after the roots are in the widget, because an item's expanded state is
    // kept by the view.
    addTopLevelItems(QList<QTreeWidgetItem*>(roots.begin(), roots.end()));
    for (std::size_t i = 0; i < nodes.size(); ++i)
        m_items[i]->setExpanded(nodes[i].expanded);
    m_updating = false;
}

std::vector<CategoryNode> CategoryTree::nodes() const
{
    std::vector<CategoryNode> out;
    out.reserve(m_items.size());
    for (const QTreeWidgetItem* item : m_items) {
        CategoryNode n;
        // The parent's index comes from the linear search in indexOf, which keeps the output order
        // the same as the order setNodes used.
        n.parent = item->parent() ? indexOf(item->parent()) : -1;
        n.caption = fromQ(item->text(0));
        n.image = item->data(0, kImageRole).toInt();
        n.selectedImage = item->data(0, kSelectedImageRole).toInt();
        n.value = item->data(0, kValueRole).toInt();
        n.bold = item->font(0).bold();
        n.checkState = fromQt(item->checkState(0));
        n.expanded = item->isExpanded();
        out.push_back(std::move(n));
    }
    return out;
}

int CategoryTree::indexOf(const QTreeWidgetItem* item) const
{
    // Returns -1 for an item that is not in m_items, such as nullptr.
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

int CategoryTree::checkStateOf(int index) const
{
    return fromQt(node(index)->checkState(0));
}

bool CategoryTree::isDisabledNode(int index) const
{
    // Whether a node is disabled comes from its image index, not from its check state.
    return node(index)->data(0, kImageRole).toInt() == 1;
}

int CategoryTree::selectedNode() const
{
    return currentItem() ? indexOf(currentItem()) : -1;
}

void CategoryTree::selectNode(int index)
{
    if (index >= 0 && index < nodeCount())
        setCurrentItem(node(index));
    else
        setCurrentItem(nullptr);
}

void CategoryTree::setState(QTreeWidgetItem* item, int state)
{
    m_updating = true;
    item->setCheckState(0, toQt(state));
    m_updating = false;
}

void CategoryTree::tickAll()
{
    // Disabled nodes are skipped here and in the two methods below, so they keep their partial
    // mark.
    for (int i = 0; i < nodeCount(); ++i)
        if (!isDisabledNode(i))
            setState(node(i), kTicked);
}

void CategoryTree::tickNone()
{
    for (int i = 0; i < nodeCount(); ++i)
        if (!isDisabledNode(i))
            setState(node(i), kUnticked);
}

void CategoryTree::invertTicks()
{
    for (int i = 0; i < nodeCount(); ++i)
        if (!isDisabledNode(i))
            setState(node(i), checkStateOf(i) == kTicked ? kUnticked : kTicked);
}

void CategoryTree::nodeClicked(QTreeWidgetItem* item)
{
    const int index = indexOf(item);
    if (index < 0)
        return;
    // A Shift click ticks every enabled node between the anchor and the clicked node, both ends
    // included, and never unticks anything. For example, anchor 2 and a click on 5 tick 2 to 5.
    // With no valid anchor (-1 after setNodes), nothing is ticked.
    if (m_shiftHeld && m_shiftHeld()) {
        if (m_anchor >= 0 && m_anchor < nodeCount()) {
            for (int i = std::min(m_anchor, index); i <= std::max(m_anchor, index); ++i)
                if (!isDisabledNode(i))
                    setState(node(i), kTicked);
        }
    } else if (!isDisabledNode(index)) {
        // The count stops at 2. A plain click moves the tick only when at most one node is ticked.
        // With ticks on 1 and 4, a click on 2 leaves both ticks in place.
        int ticked = 0;
        for (int i = 0; i < nodeCount() && ticked < 2; ++i)
            if (checkStateOf(i) == kTicked)
                ++ticked;
        if (ticked <= 1) {
            for (int i = 0; i < nodeCount(); ++i)
                if (i != index && checkStateOf(i) == kTicked)
                    setState(node(i), kUnticked);
            setState(item, kTicked);
        }
    }
    // The anchor moves on every click, including a click on a disabled node.
    m_anchor = index;
}

void CategoryTree::onItemChanged(QTreeWidgetItem* item, int)
{
    if (m_updating)
        return;
    m_toggledByClick = item;
    const int index = indexOf(item);
    // The user cannot change a disabled node's mark, because any toggle is put back to the partial
    // state.
    if (index >= 0 && isDisabledNode(index) && checkStateOf(index) != kCheckDisabled)
        setState(item, kCheckDisabled);
}

} // namespace sq
