#include "article/RunPools.h"

#include "ArticleTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace sq {
namespace {

using List = std::vector<std::string>;

TEST(RunPoolsTest, InlineListsAndSharedListFiles)
{
    test::ScratchFolder dir;
    const std::string file = dir.file("词.txt", "甲\r\n乙\r\n丙");
    RunPools pools;
    ListSettingRun a, b, inlineRun;
    loadListSetting(file, a, pools);
    loadListSetting(file, b, pools);
    loadListSetting("一\r\n二", inlineRun, pools);
    // One cache entry serves both sites naming the file.
    ASSERT_EQ(pools.listFileCache.size(), 1u);
    EXPECT_EQ(a.cacheIndex, 1);
    EXPECT_EQ(b.cacheIndex, 1);
    EXPECT_EQ(listItems(a, pools), (List{"甲", "乙", "丙"}));
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(inlineRun.cacheIndex, 0);
    EXPECT_EQ(listItems(inlineRun, pools), (List{"一", "二"}));
    EXPECT_EQ(listItem(inlineRun, pools, 2), "二");
    EXPECT_EQ(listItem(inlineRun, pools, 3), "");
    EXPECT_EQ(listItem(inlineRun, pools, 0), "");

    // A path that names no file is an inline one-line list.
    ListSettingRun missing;
    loadListSetting(dir.path() + "/none.txt", missing, pools);
    EXPECT_EQ(missing.cacheIndex, 0);
    EXPECT_EQ(missing.count, 1);
    ListSettingRun empty;
    loadListSetting("", empty, pools);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(pickListItem(empty, pools), "");

    std::set<std::string> picked;
    for (int i = 0; i < 3; ++i)
        picked.insert(pickListItem(a, pools));
    EXPECT_EQ(picked, (std::set<std::string>{"甲", "乙", "丙"}));
}

} // namespace
} // namespace sq
