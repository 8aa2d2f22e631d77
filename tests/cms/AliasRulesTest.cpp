#include "cms/AliasRules.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

TEST(AliasRulesTest, KeepsWhatTheBackEndAccepts)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"guoneixinwen", "guoneixinwen"},
        {"A1 新闻-2_x", "A12_x"},
        {"", ""},
        {"★", ""},
        {std::string(60, 'b'), std::string(50, 'b')},
        // Character by character: no byte of a multi-byte character passes for a letter or digit.
        {"長沙", ""},          // 長 is E9 4C: its trail byte is an "L"
        {"長sha", "sha"},
        {"🎡abc", "abc"},      // a four-byte character holds two digit bytes
        {"𠀀x한1", "x1"},
        {"\x95\x5F_a", "_a"}, // a trail byte "_"
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptedAlias(c.in), c.out) << c.in;
    EXPECT_EQ(aliasWithSuffix("abc", "12"), "abc_12");
    EXPECT_EQ(aliasWithSuffix(std::string(50, 'c'), "3"), std::string(48, 'c') + "_3");
}

TEST(AliasRulesTest, TellsTakenAndReservedFromOtherRefusals)
{
    for (const char* taken :
         {"已经被其它分类别名使用", "已经被其它内容别名使用", "分类别名已经被使用", "不允许使用保留关键词"})
        EXPECT_TRUE(aliasRefusedAsTaken(std::string("{\"err\":1, \"msg\":\"") + taken + "\"}")) << taken;
    for (const char* other : {"分类别名只能是 英文 数字 _", "上级分类不存在！", ""})
        EXPECT_FALSE(aliasRefusedAsTaken(other)) << other;
}

} // namespace
} // namespace sq
