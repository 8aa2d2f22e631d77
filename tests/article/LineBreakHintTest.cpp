#include "article/LineBreakHint.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

TEST(LineBreakHintTest, PlainTextOnSeveralLinesWithoutBlockTagsLosesItsBreaks)
{
    const struct {
        const char* body;
        bool vanish;
    } cases[] = {
        {"第一段\r\n第二段", true},
        {"第一段\n\n第二段\n", true},                              // LF line ends
        {"第一段 <b>粗</b>\n<a href=\"x\">链接</a> 第二段", true}, // inline tags keep nothing apart
        {"<img src=\"a.jpg\">\n第二段", false},                    // only one line of text
        {"只有一行", false},
        {"正文\n   \t\n<!-- 注释 -->\n", false}, // the other lines hold no visible text
        {"<p>第一段</p>\n<p>第二段</p>", false},
        {"第一段<BR/>\n第二段", false},
        {"<div>第一段\n第二段</div>", false},
        {"<H2>小标题</H2>\n正文", false},
        {"<pre>第一行\n第二行</pre>", false},
        {"<style>\np{}\n</style>第一段\n第二段", true}, // a style element is no block of text
        {"第一段\n<br>", false},
        {"", false},
    };
    SiteProfile site;
    for (const auto& c : cases)
        EXPECT_EQ(lineBreaksWillVanish(site, c.body), c.vanish) << c.body;
    site.paragraphTags = true;
    EXPECT_FALSE(lineBreaksWillVanish(site, "第一段\r\n第二段"));
}

} // namespace
} // namespace sq
