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

// List files made on any system: LF as well as CR LF ends a line, and a final line break adds no item
// (a Linux editor's keyword file is not one keyword with line breaks inside; "张三\r\n李四\r\n" gives
// no third, empty author).
TEST(RunPoolsTest, ListLinesEndWithLfOrCrLf)
{
    const struct {
        const char* content;
        List items;
    } cases[] = {
        {"张三\r\n李四\r\n", {"张三", "李四"}},
        {"关键词一\n关键词二\n关键词三\n", {"关键词一", "关键词二", "关键词三"}},
        {"甲\n乙\r\n丙", {"甲", "乙", "丙"}},
        {"甲\r\n\r\n乙", {"甲", "", "乙"}},
        {"单独", {"单独"}},
        {"", {}},
    };
    test::ScratchFolder dir;
    for (const auto& c : cases) {
        EXPECT_EQ(splitCrLf(c.content), c.items) << c.content;
        RunPools pools;
        ListSettingRun fromFile;
        loadListSetting(dir.file("list.txt", c.content), fromFile, pools);
        EXPECT_EQ(listItems(fromFile, pools), c.items) << c.content;
        EXPECT_EQ(fromFile.count, static_cast<int>(c.items.size()));
    }
}

} // namespace
} // namespace sq
