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
