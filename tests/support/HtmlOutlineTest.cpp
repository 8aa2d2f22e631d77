#include "support/HtmlOutline.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

// Each case marks one gap with "^" (taken out before the outline is built).
TEST(HtmlOutlineTest, WhereTextMayStand)
{
    const struct {
        const char* marked;
        bool takesText;
    } cases[] = {
        {"<p>^文字</p>", true},
        {"<p>文字^</p>", true},
        {"<p>文字</p>^\r\n<p>二</p>", false}, // between blocks
        {"^<p>文字</p>", false},              // in front of the first block
        {"<ul>^\r\n<li>一</li></ul>", false}, // directly in a list
        {"<ul><li>一</li>^<li>二</li></ul>", false},
        {"<ul><li>一^<li>二</ul>", true},                    // a new item closes the open one
        {"<ul><li>^<a href=\"x\">链接</a></li></ul>", true}, // an item whose text is a link
        {"<table><tr>^<td>格</td></tr></table>", false},     // directly in a row
        {"<TABLE><TR><TD>格^</TD></TR></TABLE>", true},
        {"前言^\r\n<p>段</p>", true},               // text of its own at the top level
        {"<div>^\r\n<p>段</p></div>", false},       // blank space in a div, between blocks
        {"<p>段<div>x</div>^\r\n<p>二</p>", false}, // the div closed the open p
        {"<p>段</p>^&nbsp;\r\n<p>二</p>", false},   // "&nbsp;" is blank
        {"<head><title>题</title></head>^<p>段</p>", false},
        {"<b>^粗</b>字", true}, // no blocks at all
        {"<p>段</p><!-- 注 -->^<script>x</script>", false},
    };
    for (const auto& c : cases) {
        std::string text = c.marked;
        const std::size_t at = text.find('^');
        ASSERT_NE(at, std::string::npos);
        text.erase(at, 1);
        const HtmlOutline outline(text);
        EXPECT_EQ(outline.takesText(at), c.takesText) << c.marked;
        // The sweep over many gaps answers as the single look-ups do.
        std::vector<std::size_t> offsets(text.size() + 1);
        for (std::size_t o = 0; o <= text.size(); ++o)
            offsets[o] = o;
        const std::vector<char> swept = outline.takesTextAt(offsets);
        for (std::size_t o = 0; o <= text.size(); ++o)
            ASSERT_EQ(static_cast<bool>(swept[o]), outline.takesText(o)) << c.marked << " at " << o;
    }
}

TEST(HtmlOutlineTest, ElementsAndBlockTags)
{
    const std::string html = "<DIV>a<span>b<p>c</div>d</span><br/><img src=\"x.jpg\"><Hr>";
    const HtmlOutline outline(html);
    ASSERT_EQ(outline.elements().size(), 3u); // div, span, p: void and self-closed tags have no content
    const HtmlElement& div = outline.elements()[0];
    const HtmlElement& span = outline.elements()[1];
    const HtmlElement& p = outline.elements()[2];
    EXPECT_EQ(div.name, "div");
    EXPECT_EQ(span.parent, 0);
    EXPECT_EQ(p.parent, 1);
    // "</div>" closes the div and, implicitly, what is open inside it; "</span>" then matches nothing.
    EXPECT_TRUE(div.closedByEndTag);
    EXPECT_FALSE(span.closedByEndTag);
    EXPECT_FALSE(p.closedByEndTag);
    EXPECT_EQ(p.contentEnd, html.find("</div>"));
    EXPECT_EQ(outline.elementAt(html.find('c')), 2);
    EXPECT_EQ(outline.blockAt(html.find('b')), 0);
    EXPECT_EQ(outline.elementAt(html.find("d</span>")), -1);
    EXPECT_TRUE(outline.hasBlockTagIn(html.find("<Hr>"), html.size()));
    EXPECT_FALSE(outline.hasBlockTagIn(html.find("</span>"), html.find("<Hr>")));

    EXPECT_FALSE(HtmlOutline("<b>粗</b><br><img src=\"a.jpg\"> 1 < 2").hasBlocks());
    EXPECT_TRUE(HtmlOutline("文字</P>").hasBlocks());
    EXPECT_FALSE(HtmlOutline("<!-- <p>注释</p> --><script>'<div>'</script>").hasBlocks());
}

} // namespace
} // namespace sq
