#include "app/CategoryTreeData.h"

#include <gtest/gtest.h>

#include <random>

using namespace sq;

namespace {

std::vector<CategoryNode> sampleTree()
{
    return {
        {-1, "新闻中心[1]", 1, 1, 1, true, kCheckDisabled, true},
        {0, "公司新闻[3]", 0, 0, 3, false, kTicked, false},
        {0, "", 0, 2, 4, false, kUnticked, true},
        {2, std::string("bytes\0\xff]", 8), 0, 0, -5, false, kTicked, false},
    };
}

} // namespace

TEST(CategoryTreeData, ByteFormRoundTrip)
{
    const auto nodes = sampleTree();
    const std::string bytes = serializeCategoryTree(nodes);
    EXPECT_EQ(parseCategoryTree(bytes), nodes);
    EXPECT_EQ(serializeCategoryTree(parseCategoryTree(bytes)), bytes); // stable
    EXPECT_TRUE(parseCategoryTree(serializeCategoryTree({})).empty());
}

TEST(CategoryTreeData, BadBytesGiveAnEmptyTree)
{
    const std::string good = serializeCategoryTree(sampleTree());
    // Every truncation, a trailing byte, another version.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_TRUE(parseCategoryTree(good.substr(0, n)).empty()) << n;
    EXPECT_TRUE(parseCategoryTree(good + "x").empty());
    std::string version = good;
    version[4] = 2;
    EXPECT_TRUE(parseCategoryTree(version).empty());
    // A parent that does not precede its node, and a check state outside 0..2.
    auto forward = sampleTree();
    forward[1].parent = 3;
    EXPECT_TRUE(parseCategoryTree(serializeCategoryTree(forward)).empty());
    auto check = sampleTree();
    check[2].checkState = 3;
    EXPECT_TRUE(parseCategoryTree(serializeCategoryTree(check)).empty());
    // A huge node count in a short text must not allocate for it.
    std::string huge = good.substr(0, 5) + std::string("\xff\xff\xff\x7f", 4);
    EXPECT_TRUE(parseCategoryTree(huge).empty());
    // Random garbage, also behind a valid header.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::string junk(rng() % 64, '\0');
        for (char& c : junk)
            c = static_cast<char>(rng());
        const std::string framed = good.substr(0, 9) + junk;
        for (const std::string& text : {junk, framed})
            for (const CategoryNode& n : parseCategoryTree(text)) {
                EXPECT_LE(n.checkState, 2);
                EXPECT_GE(n.parent, -1);
            }
    }
}

TEST(CategoryTreeData, TickedIds)
{
    const auto nodes = sampleTree();
    EXPECT_EQ(tickedCategoryIds(nodes), (std::vector<int>{3, -5})); // the disabled state 2 never counts
    EXPECT_EQ(joinCategoryIds({3, 15, 7}), "3,15,7");
    EXPECT_EQ(joinCategoryIds({}), "");
    EXPECT_EQ(parseCategoryIds("3,15,,x, 7"), (std::vector<int>{3, 15, 0, 7}));
    EXPECT_TRUE(parseCategoryIds("").empty());
}

TEST(CategoryTreeData, NodesFromCategoryEntries)
{
    const std::vector<CategoryEntry> entries = {
        {"无上级", 7, 2, false}, {"频道", 1, 1, true}, {"子栏目", 2, 2, false}, {"孙栏目", 3, 3, false},
        {"另一子栏目", 4, 2, false}, {"顶层", 5, 1, false}, {"隔层", 6, 3, false},
    };
    const auto nodes = categoryNodesFromEntries(entries, {2, 5, 1, 99});
    ASSERT_EQ(nodes.size(), 7u);
    EXPECT_EQ(nodes[1].caption, "频道[1]");
    EXPECT_EQ(nodes[1].image, 1);
    EXPECT_EQ(nodes[1].checkState, kCheckDisabled); // disabled even though its id was ticked
    // Parent = the nearest preceding node one level up; none gives a root.
    const int parents[] = {-1, -1, 1, 2, 1, -1, 4};
    const int checks[] = {kUnticked, kCheckDisabled, kTicked, kUnticked, kUnticked, kTicked, kUnticked};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(nodes[i].parent, parents[i]) << i;
        EXPECT_EQ(nodes[i].checkState, checks[i]) << i;
        EXPECT_EQ(nodes[i].value, entries[i].cid);
    }
}
