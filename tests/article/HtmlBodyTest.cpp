// Paragraph tags and keyword insertion on bodies that are already HTML: what exists is never wrapped
// again, and keywords land only in the text of blocks, with the counts the settings ask for.
#include "article/ArticleShaping.h"
#include "article/KeywordInsertion.h"

#include "ArticleTestSupport.h"
#include "HtmlNestingCheck.h"
#include "TestData.h"
#include "support/Decoder.h"
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

using test::nestingErrors;
using test::ScratchFolder;
using test::SiteFixture;

std::string joined(const std::vector<std::string>& errors)
{
    std::string out;
    for (const std::string& e : errors)
        out += e + "; ";
    return out;
}

// Each body through the site's paragraph step, then body keywords (one keyword three times) and tail
// keywords (one keyword twice), drawn many times: the result is valid nesting with every piece of
// text inside an element, and the keywords are there as often as the settings say.
TEST(HtmlBodyTest, ParagraphsAndKeywordsKeepValidNesting)
{
    const struct {
        const char* label;
        const char* body;
        const char* paragraphs; // after the paragraph step
    } cases[] = {
        {"plain text", "第一段文字。\r\n\r\n第二段文字。", "<p>第一段文字。</p>\r\n<p>第二段文字。</p>\r\n"},
        {"HTML paragraphs",
         "<p>第一段内容，介绍网站优化的基本方法。</p>\r\n<p>第二段内容，讲述内容更新的重要性。</p>\r\n",
         "<p>第一段内容，介绍网站优化的基本方法。</p>\r\n<p>第二段内容，讲述内容更新的重要性。</p>\r\n"},
        {"headings", "<h2>小标题</h2>\r\n<P>第三段。</P>\r\n", "<h2>小标题</h2>\r\n<P>第三段。</P>\r\n"},
        {"lists", "<p>前言。</p>\r\n<ul>\r\n<li>第一项</li>\r\n<li>第二项</li>\r\n</ul>\r\n<ol><li>甲</li></ol>",
         "<p>前言。</p>\r\n<ul>\r\n<li>第一项</li>\r\n<li>第二项</li>\r\n</ul>\r\n<ol><li>甲</li></ol>"},
        {"a table",
         "<table>\r\n<tbody>\r\n<tr>\r\n<td>单元格一</td>\r\n<td>单元格二</td>\r\n</tr>\r\n</tbody>\r\n</table>",
         "<table>\r\n<tbody>\r\n<tr>\r\n<td>单元格一</td>\r\n<td>单元格二</td>\r\n</tr>\r\n</tbody>\r\n</table>"},
        {"a lone image line", "<img src=\"a.jpg\">\r\n图片下面的文字。\r\n<br>\r\n",
         "<img src=\"a.jpg\">\r\n<p>图片下面的文字。</p>\r\n<br>\r\n"},
        {"inline markup at line start",
         "<strong>重点</strong>在前面的文字。\r\n<a href=\"/x.html\">链接</a>后面的文字。\r\n"
         "<img src=\"b.jpg\">图片后的文字。",
         "<p><strong>重点</strong>在前面的文字。</p>\r\n<p><a href=\"/x.html\">链接</a>后面的文字。</p>\r\n"
         "<p><img src=\"b.jpg\">图片后的文字。</p>\r\n"},
        {"one-line HTML", "<p>第一段。</p><h2>标题</h2><div><p>第二段。</p></div>",
         "<p>第一段。</p><h2>标题</h2><div><p>第二段。</p></div>"},
        {"text lines in a div", "<div class=\"c\">\r\n块里的文字\r\n<!-- 注释 -->\r\n</div>",
         "<div class=\"c\">\r\n<p>块里的文字</p>\r\n<!-- 注释 -->\r\n</div>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SiteFixture shaping;
        shaping.site.paragraphTags = true;
        ArticleDraft shaped;
        shaped.body = c.body;
        applyFirstLineAndParagraphs(shaping.ctx, shaped);
        ASSERT_EQ(shaped.body, c.paragraphs);
        ASSERT_EQ(joined(nestingErrors(shaped.body, true)), "");

        for (int article = 0; article < 150; ++article) {
            SiteFixture f;
            f.rng.seed(article);
            f.site.bodyKeywordInsert = true;
            f.site.bodyInsertCountMin = f.site.bodyInsertCountMax = 3;
            f.list(f.site.bodyKeywordRun, {"关键词"});
            f.site.tailKeywordInsert = true;
            f.site.tailInsertCountMin = f.site.tailInsertCountMax = 2;
            f.list(f.site.tailKeywordRun, {"尾词"});
            ArticleDraft d = shaped;
            insertKeywords(f.ctx, d);
            ASSERT_EQ(joined(nestingErrors(d.body, true)), "") << d.body;
            ASSERT_EQ(countOccurrences(d.body, "关键词"), 3) << d.body;
            ASSERT_EQ(countOccurrences(d.body, "尾词"), 2) << d.body;
            // Nothing else changed: without the insertions the body is what the paragraph step made.
            const std::string bare = replaceAll(replaceAll(d.body, "<br>尾词 尾词 ", ""), "关键词", "");
            ASSERT_EQ(bare, shaped.body) << d.body;
        }
    }
}

// A real-looking page (head, CSS, scripts, comments, links, images whose alt text holds ">") is HTML
// throughout: the paragraph step leaves it as it is, and the keywords keep its nesting valid.
TEST(HtmlBodyTest, RealPageKeepsItsStructure)
{
    const std::string page = decodeText(SQ_TEST_DATA_DIR "/articles/page-20kb.htm");
    ASSERT_GT(page.size(), 12000u);
    ASSERT_LT(findText(page, "插入词"), 0) << "the page holds neither keyword";
    ASSERT_LT(findText(page, "尾部词"), 0);
    SiteFixture f;
    f.site.firstLineTitle = true;
    ArticleDraft withoutParagraphs;
    withoutParagraphs.body = shapeBody(page);
    applyFirstLineAndParagraphs(f.ctx, withoutParagraphs);
    ASSERT_EQ(joined(nestingErrors(withoutParagraphs.body, false)), "");

    f.site.paragraphTags = true;
    f.site.bodyKeywordInsert = f.site.bodyKeywordChangeEach = true;
    f.site.bodyInsertCountMin = f.site.bodyInsertCountMax = 40;
    f.list(f.site.bodyKeywordRun, {"插入词"});
    f.site.tailKeywordInsert = true;
    f.site.tailInsertCountMin = f.site.tailInsertCountMax = 3;
    f.list(f.site.tailKeywordRun, {"尾部词"});
    ArticleDraft d;
    d.body = shapeBody(page);
    applyFirstLineAndParagraphs(f.ctx, d);
    EXPECT_EQ(d.body, withoutParagraphs.body);
    insertKeywords(f.ctx, d);
    EXPECT_EQ(joined(nestingErrors(d.body, false)), "");
    EXPECT_EQ(countOccurrences(d.body, "插入词"), 40);
    EXPECT_EQ(countOccurrences(d.body, "尾部词"), 3);
    EXPECT_GT(findText(d.body, "<br>尾部词 尾部词 尾部词 </div>\r\n"), 0) << "the tail ends the last text (the footer)";
}

// The body's blocks are kept apart from keyword positions: between blocks, directly in a list or a
// table row, or in front of the first block, nothing lands; draws there move to the nearer text.
TEST(HtmlBodyTest, BodyKeywordsStayInTheTextOfBlocks)
{
    const std::string body = "<ul>\r\n<li>一</li>\r\n</ul>\r\n<table><tr><td>二</td></tr></table>\r\n<p>三</p>\r\n";
    const std::string allowed[] = {"<li>K一", "一K</li>", "<td>K二", "二K</td>", "<p>K三", "三K</p>"};
    std::set<std::string> seen;
    for (int run = 0; run < 300; ++run) {
        const std::string out = insertIntoText(body, true, true, "K", 1, {});
        ASSERT_EQ(countOccurrences(out, "K"), 1);
        bool known = false;
        for (const std::string& place : allowed) {
            if (findText(out, place) > 0) {
                known = true;
                seen.insert(place);
            }
        }
        ASSERT_TRUE(known) << out;
    }
    EXPECT_EQ(seen.size(), std::size(allowed));
    // Every position drawn once: all of them end up in the three texts, none is lost.
    const std::string all = insertIntoText(body, true, true, "K", static_cast<int>(charCount(body)), {});
    EXPECT_EQ(countOccurrences(all, "K"), charCount(body));
    EXPECT_EQ(joined(nestingErrors(all, true)), "");
}

TEST(HtmlBodyTest, ParagraphStepLeavesStructureAlone)
{
    const struct {
        const char* body;
        const char* paragraphs;
    } cases[] = {
        // A line starting with an end tag holds a block tag: it stays, text and all.
        {"<div>\r\n文字一\r\n</div>文字二", "<div>\r\n<p>文字一</p>\r\n</div>文字二"},
        // Lines of a pre stay, empty ones too; the text after it is a paragraph.
        {"<pre>\r\n代码一\r\n\r\n代码二\r\n</pre>\r\n后文",
         "<pre>\r\n代码一\r\n\r\n代码二\r\n</pre>\r\n<p>后文</p>\r\n"},
        // A comment over two lines, an element spanning lines, a paragraph continued on the next line.
        {"<!-- 注释\r\n第二行 -->\r\n正文", "<!-- 注释\r\n第二行 -->\r\n<p>正文</p>\r\n"},
        {"<span>上一行\r\n下一行</span>\r\n", "<span>上一行\r\n下一行</span>\r\n"},
        {"<p>第一段\r\n续行\r\n<p>第二段", "<p>第一段\r\n续行\r\n<p>第二段"},
        // Lines inside a table cell or a list item keep the layout of the table or list.
        {"<table><tr><td>\r\n格中文字\r\n</td></tr></table>", "<table><tr><td>\r\n格中文字\r\n</td></tr></table>"},
        {"<ul><li>\r\n项中文字\r\n</li></ul>", "<ul><li>\r\n项中文字\r\n</li></ul>"},
        // Letter case of tag names does not matter.
        {"<DIV>\r\n文字\r\n</Div>", "<DIV>\r\n<p>文字</p>\r\n</Div>"},
        // A blank line between blocks is spacing, not text; empty lines go as before.
        {"<p>一</p>\r\n  \r\n\r\n<p>二</p>", "<p>一</p>\r\n  \r\n<p>二</p>"},
        // An inline element never closed (a stray tag) does not stop the lines after it.
        {"<font color=red>红字\r\n下一行", "<p><font color=red>红字</p>\r\n<p>下一行</p>\r\n"},
        // Plain text as ever: blank lines of spaces are paragraphs too, LF ends become CR LF.
        {"a\n  \nb", "<p>a</p>\r\n<p>  </p>\r\n<p>b</p>\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addParagraphTags(c.body), c.paragraphs) << c.body;
}

TEST(HtmlBodyTest, TailGoesIntoTheLastTextOfAnHtmlBody)
{
    const struct {
        const char* body;
        bool blocks;
        const char* result;
    } cases[] = {
        {"<p>一</p>\r\n<ul>\r\n<li>二</li>\r\n</ul>\r\n", false,
         "<p>一</p>\r\n<ul>\r\n<li>二<br>尾 尾 </li>\r\n</ul>\r\n"},
        {"<p>文字<a href=\"/x\">链接</a></p>\r\n<script>var a;</script>", false,
         "<p>文字<a href=\"/x\">链接</a><br>尾 尾 </p>\r\n<script>var a;</script>"},
        {"正文", false, "正文<br>尾 尾 "},                                               // plain text: as ever
        {"<hr>\r\n<img src=\"a.jpg\">", false, "<hr>\r\n<img src=\"a.jpg\"><br>尾 尾 "}, // no text to join
        {"<p>正文</p>\r\n", true, "<p>正文</p>\r\n<p>尾</p> <p>尾</p> "},                // blocks follow the blocks
        {"正文", true, "正文<br><p>尾</p> <p>尾</p> "},
    };
    for (const auto& c : cases) {
        SiteFixture f;
        f.site.tailKeywordInsert = true;
        f.site.tailInsertCountMin = f.site.tailInsertCountMax = 2;
        f.site.tailArticleBlock = c.blocks;
        if (c.blocks)
            f.site.tailBlocks = {"<p>尾</p>"};
        else
            f.list(f.site.tailKeywordRun, {"尾"});
        ArticleDraft d;
        d.body = c.body;
        insertTailItems(f.ctx, d);
        EXPECT_EQ(d.body, c.result) << c.body;
    }

    // Pieces that are HTML with blocks of their own are blocks as they are.
    ScratchFolder dir;
    const std::string file =
        dir.file("blocks.htm", "<p>甲</p>\r\n分块符\r\n乙<b>粗</b>\r\n分块符\r\n<H3>丙</H3><p>丁</p>");
    EXPECT_EQ(loadTailBlocks({file}, "分块符"),
              (std::vector<std::string>{"<p>甲</p>", "<p>　　乙<b>粗</b></p>", "<H3>丙</H3><p>丁</p>"}));
}

} // namespace
} // namespace sq
