/*
 * Drives a shown CategoryTree of six nodes with synthetic mouse clicks and its tick commands, and
 * checks the state of each node: 0 is unticked, 1 is ticked, and 2 is the fixed state of a
 * disabled node. The fixture's shift flag stands in for the Shift key through setShiftQuery, so
 * range ticks need no real keyboard state. Each test reads all states in node order through
 * states().
 */
#include "QtPrinters.h"

#include "app/CategoryTreeData.h"
#include "ui/CategoryTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace sq {
namespace {

// Nodes: 0 news, 1 local (child), 2 channel (disabled), 3 sport, 4 video, 5 games.
class CategoryTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // As the last test reads them, each entry gives a caption, an id, a depth and a disabled
        // flag. local, at depth 2, becomes the child of news, and its caption gains its id, as
        // local[2]. The empty second list ticks nothing.
        tree.setNodes(categoryNodesFromEntries({{"news", 1, 1, false},
                                                {"local", 2, 2, false},
                                                {"channel", 3, 1, true},
                                                {"sport", 4, 1, false},
                                                {"video", 5, 1, false},
                                                {"games", 6, 1, false}},
                                               {}));
        tree.expandAll();
        // The tree asks this callback whether Shift is down, so setting shift between clicks turns
        // a plain click into a range click.
        tree.setShiftQuery([this] { return shift; });
        tree.resize(300, 300);
        // Sized and shown so that visualItemRect returns real rectangles for clickNode.
        tree.show();
    }
    std::vector<int> states() const
    {
        std::vector<int> s;
        for (int i = 0; i < tree.nodeCount(); ++i)
            s.push_back(tree.checkStateOf(i));
        return s;
    }
    // A real click on the node's text.
    void clickNode(int i)
    {
        const QRect r = tree.visualItemRect(tree.node(i));
        // Five pixels in from the row's right edge, so the click lands on the text rather than on
        // the check box.
        const QPoint p(r.right() - 5, r.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, p, tree.viewport()->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
        // The release reports NoButton as the buttons still held, as a real release does.
        QMouseEvent release(QEvent::MouseButtonRelease, p, tree.viewport()->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &release);
    }
    CategoryTree tree;
    bool shift = false;
};

TEST_F(CategoryTreeTest, APlainClickMovesASingleTick)
{
    clickNode(1);
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 2, 0, 0, 0}));
    clickNode(3);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 2, 1, 0, 0}));
    clickNode(2);  // disabled: no change
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 2, 1, 0, 0}));
    // With two ticks a click changes nothing.
    tree.node(5)->setCheckState(0, Qt::Checked);
    // Node 0 stays unticked, because with ticks on 3 and 5 a plain click moves neither of them.
    clickNode(0);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 2, 1, 0, 1}));
}

TEST_F(CategoryTreeTest, ShiftTicksTheEnabledRangeInEitherDirection)
{
    clickNode(4);
    shift = true;
    clickNode(1);
    // The tick is on 4, and a shift-click on 1 ticks 1 to 4. Node 2 is disabled, so it is skipped
    // and keeps state 2.
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 2, 1, 1, 0}));
    tree.tickNone();
    shift = false;
    clickNode(0);
    shift = true;
    // The range also runs downward: 0 to 3 are ticked, again skipping node 2.
    clickNode(3);
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 2, 1, 0, 0}));
}

TEST_F(CategoryTreeTest, DisabledNodesKeepStateTwo)
{
    tree.node(2)->setCheckState(0, Qt::Checked);  // as a click on its box would
    EXPECT_EQ(tree.checkStateOf(2), kCheckDisabled);
    tree.tickAll();
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 2, 1, 1, 1}));
    tree.node(0)->setCheckState(0, Qt::Unchecked);
    // Before the inversion, node 0 is the only unticked enabled node, so it alone ends up ticked.
    // Node 2 stays disabled.
    tree.invertTicks();
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 2, 0, 0, 0}));
    tree.tickNone();
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 2, 0, 0, 0}));
    // A disabled node never counts as ticked, so no id comes back.
    EXPECT_EQ(tickedCategoryIds(tree.nodes()), std::vector<int>{});
}

TEST_F(CategoryTreeTest, NodesKeepParentsAndOrder)
{
    const std::vector<CategoryNode> nodes = tree.nodes();
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[1].parent, 0);
    EXPECT_EQ(nodes[1].caption, "local[2]");
    EXPECT_EQ(nodes[2].image, 1);
    // sport sits at depth 1, so it has no parent, which shows as -1.
    EXPECT_EQ(nodes[3].parent, -1);
    // Set by expandAll in SetUp.
    EXPECT_TRUE(nodes[0].expanded);
}

} // namespace
} // namespace sq
