/*
 * Checks how category lines are cut from text and tagged with a parent id, how a cursor deals them
 * out in slices that wrap around the list, how a parent id is read from a file name, and how two
 * text fields become an id range that can run downwards.
 */
#include "batch/CategoryPlan.h"
#include "batch/IdRange.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

std::string names(const std::vector<CategoryLine>& lines)
{
    std::string out;
    for (const CategoryLine& l : lines)
        out += categoryName(l.line);
    return out;
}

TEST(CategoryPlanTest, TheCursorHandsConsecutiveSlicesToConsecutiveSites)
{
    const std::vector<CategoryLine> seven = categoryLines("1|a\r\n2\r\n3\n4\r\n5\r\n6\r\n7\r\n", 12);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven[0].parentId, 12);
    EXPECT_EQ(seven[0].line, "1|a");
    CategoryCursor cursor;
    EXPECT_EQ(names(cursor.take(seven, 3)), "123");
    EXPECT_EQ(names(cursor.take(seven, 3)), "456");
    // The third slice wraps: after 7 the cursor starts again at the front, so the next call begins
    // at 3.
    EXPECT_EQ(names(cursor.take(seven, 3)), "712");
    EXPECT_EQ(names(cursor.take(seven, 20)), "3456712"); // never more than the list holds
    EXPECT_EQ(names(cursor.take(seven, 0)), "");
    EXPECT_TRUE(cursor.take({}, 3).empty());
}

TEST(CategoryPlanTest, ParentIdsFromFileNamesAndIdRanges)
{
    EXPECT_EQ(parentIdFromFileName("/tmp/x/12.txt"), 12);
    EXPECT_EQ(parentIdFromFileName("/tmp/x/新闻.txt"), 0);
    EXPECT_EQ(parentIdFromFileName("7"), 7);

    const IdRange down = idRange("10", "3");
    EXPECT_EQ(down.size(), 8);
    EXPECT_EQ(down.at(0), 10);
    EXPECT_EQ(down.at(7), 3);
    const IdRange one = idRange("5", "5");
    EXPECT_EQ(one.size(), 1);
    EXPECT_EQ(one.at(0), 5);
    // "x" reads 0, so the range runs 0, 1, 2 upwards and index 1 holds 1.
    EXPECT_EQ(idRange("x", "2").at(1), 1); // a field that is not a number reads 0
}

} // namespace
} // namespace sq
