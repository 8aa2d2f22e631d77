#pragma once
// The editor's category tree: nodes with a check mark, an image index (1 = a category that
// cannot take articles) and a value (the category id). It keeps its nodes in insertion order,
// which is the node order of the stored tree.

#include "app/CategoryTreeData.h"

#include <QTreeWidget>

#include <functional>
#include <vector>

namespace sq {

class CategoryTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CategoryTree(QWidget* parent = nullptr);

    void setNodes(const std::vector<CategoryNode>& nodes);
    std::vector<CategoryNode> nodes() const;
    int nodeCount() const { return static_cast<int>(m_items.size()); }
    QTreeWidgetItem* node(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    int indexOf(const QTreeWidgetItem* item) const;
    void clearNodes();

    // Check state of a node: 0, 1 or 2 (the state of a disabled node).
    int checkStateOf(int index) const;
    bool isDisabledNode(int index) const;

    // The selected node's index, -1 for none; selecting an index out of range clears the selection.
    int selectedNode() const;
    void selectNode(int index);

    void tickAll();
    void tickNone();
    void invertTicks();

    // The click rule: a plain click on an enabled node moves a single tick; with Shift every
    // enabled node between the anchor and the clicked one is ticked. Called for every click.
    void nodeClicked(QTreeWidgetItem* item);

    // Whether Shift counts as held; tests replace it.
    void setShiftQuery(std::function<bool()> query) { m_shiftHeld = std::move(query); }

signals:
    // A node was activated (double click or Enter): its value.
    void categoryActivated(int cid);

private:
    void setState(QTreeWidgetItem* item, int state);
    void onItemChanged(QTreeWidgetItem* item, int column);

    std::vector<QTreeWidgetItem*> m_items;
    int m_anchor = -1;
    QTreeWidgetItem* m_toggledByClick = nullptr;
    bool m_updating = false;
    std::function<bool()> m_shiftHeld;
};

} // namespace sq
