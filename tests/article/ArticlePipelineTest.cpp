#include "article/ArticlePipeline.h"

#include "article/ArticleMetadata.h"

#include "support/TextHelpers.h"

#include "ArticleTestSupport.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

using test::FakeTextServices;
using test::ScratchFolder;
using test::SiteFixture;

TEST(ArticlePipelineTest, PreparesTitleBodyAndMetadataInOrder)
{
    ScratchFolder dir;
    const std::string path = dir.file("[#7#]原标题.htm", "<html><head><style>p{}</style></head><body>\r\n"
                                                          "<p>第一段正文内容</p>\r\n<p>第二段正文内容</p>\r\n"
                                                          "</body></html>");
    SiteFixture f;
    SiteProfile& s = f.site;
    s.categoryIdList = {1, 2};
    s.keywordMode = 2;
    s.tagMode = 0;
    s.tagCountMin = s.tagCountMax = 1;
    f.list(s.tagGroupRun, {"标签"});
    f.list(s.authorGroupRun, {"作者"});
    s.aliasMode = 1;
    s.bodyKeywordInsert = true;
    s.bodyInsertCountMin = s.bodyInsertCountMax = 2;
    f.list(s.bodyKeywordRun, {"插词"});
    s.tailKeywordInsert = true;
    s.tailInsertCountMin = s.tailInsertCountMax = 1;
    f.list(s.tailKeywordRun, {"尾词"});
    s.titleKeywordInsert = true;
    s.titleInsertProbability = 100;
    s.titleInsertSeparator = "：";
    f.list(s.titleKeywordRun, {"关键"});

    ArticleDraft d;
    ASSERT_EQ(prepareArticle(f.ctx, path, d), PrepareOutcome::Ready);
    EXPECT_EQ(d.categoryId, 7);
    EXPECT_EQ(d.title, "关键：原标题");
    // Keywords are taken before the title keyword goes in; the alias after.
    EXPECT_EQ(d.seoKeywords, "原标题");
    EXPECT_EQ(d.tags, "标签");
    EXPECT_EQ(d.author, "作者");
    EXPECT_EQ(d.alias, "gjybt");
    EXPECT_EQ(countOccurrences(d.body, "插词"), 2);
    // The body is HTML: the tail keyword ends its last paragraph.
    const std::string tail = "<br>尾词 </p>\r\n";
    EXPECT_EQ(d.body.substr(d.body.size() - tail.size()), tail);
    // An insertion after a Latin letter brings its own space (the body has none of its own).
    EXPECT_EQ(replaceAll(replaceAll(replaceAll(d.body, "插词 ", ""), "插词", ""), "<br>尾词 ", ""),
              "<style>p{}</style>\r\n<p>第一段正文内容</p>\r\n<p>第二段正文内容</p>\r\n");
    EXPECT_TRUE(f.lines.empty());
}

// The back end's own limits: every value is cut on a character boundary before it is sent, so the
// address is looked up with the title as sent.
TEST(ArticlePipelineTest, ValuesAreCutToTheBackEndLimits)
{
    const std::string four = "\x95\x32\x82\x36"; // one four-byte character
    const struct {
        std::string title, author, keywords, tags;
        std::string expectTitle, expectAuthor, expectKeywords, expectTags;
    } cases[] = {
        {std::string(90, 'a'), std::string(25, 'b'), std::string(85, 'c'), "1,2,3,4,5,6,7",
         std::string(80, 'a'), std::string(20, 'b'), std::string(80, 'c'), "1,2,3,4,5"},
        {repeat("标", 79) + "题尾", repeat("作", 21), repeat("词", 79) + four + "多", "甲,乙",
         repeat("标", 79) + "题", repeat("作", 20), repeat("词", 79) + four, "甲,乙"},
        {"短标题", "作者", "词", "a,b,c,d,e", "短标题", "作者", "词", "a,b,c,d,e"},
        {"", "", "", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SiteFixture f;
        ArticleDraft d;
        d.title = c.title;
        d.author = c.author;
        d.seoKeywords = c.keywords;
        d.tags = c.tags;
        applyBackEndLimits(d);
        EXPECT_EQ(d.title, c.expectTitle);
        EXPECT_EQ(d.author, c.expectAuthor);
        EXPECT_EQ(d.seoKeywords, c.expectKeywords);
        EXPECT_EQ(d.tags, c.expectTags);
    }
    // In the pipeline the alias comes from the title as sent.
    ScratchFolder dir;
    const std::string path = dir.file(repeat("长", 82) + ".txt", "正文"); // 250 bytes: within a file name;
    SiteFixture f;
    f.site.aliasMode = 1;
    ArticleDraft d;
    ASSERT_EQ(prepareArticle(f.ctx, path, d), PrepareOutcome::Ready);
    EXPECT_EQ(d.title, repeat("长", 80));
    EXPECT_EQ(d.alias, std::string(80, 'c'));
}

TEST(ArticlePipelineTest, OutcomesThatPublishNothing)
{
    ScratchFolder dir;
    const std::string empty = dir.file("空.txt", "");
    const std::string text = dir.file("[#3#].txt", "正文");
    {
        SiteFixture f;
        ArticleDraft d;
        EXPECT_EQ(prepareArticle(f.ctx, empty, d), PrepareOutcome::EmptyBody);
        EXPECT_EQ(f.lines, std::vector<std::string>{"文章内容为空：" + empty});
    }
    {
        // An empty file-name title falls back to the untitled text; the category mark still applies.
        SiteFixture f;
        ArticleDraft d;
        EXPECT_EQ(prepareArticle(f.ctx, text, d), PrepareOutcome::Ready);
        EXPECT_EQ(d.title, "未命名标题");
        EXPECT_EQ(d.categoryId, 3);
    }
    {
        // Only pictures: the emptiness test passes, the first-line step then empties the body, and the
        // article still goes out, titled by the (empty) first line.
        SiteFixture f;
        f.site.firstLineTitle = true;
        ArticleDraft d;
        EXPECT_EQ(prepareArticle(f.ctx, dir.file("图.htm", "<img src=\"a.jpg\">\r\n<img src=\"b.jpg\">"), d),
                  PrepareOutcome::Ready);
        EXPECT_EQ(d.body, "");
        EXPECT_EQ(d.title, "");
        EXPECT_TRUE(f.lines.empty());
    }
    {
        SiteFixture f;
        f.site.customTitles = true;
        f.pools.titlePools.push_back({"", {"自定义"}});
        f.site.titlePoolIndex = 1;
        f.site.titleCount = 1;
        ArticleDraft d;
        EXPECT_EQ(prepareArticle(f.ctx, text, d), PrepareOutcome::Ready);
        EXPECT_EQ(d.title, "自定义");
        EXPECT_EQ(prepareArticle(f.ctx, text, d), PrepareOutcome::SiteFinished);
    }
    {
        SiteFixture f;
        FakeTextServices services;
        services.rewriteAnswer = "";
        services.skip = true;
        f.ctx.services = &services;
        f.site.rewriteType = 1;
        ArticleDraft d;
        EXPECT_EQ(prepareArticle(f.ctx, text, d), PrepareOutcome::Skipped);
        EXPECT_EQ(f.lines.size(), 2u);
    }
}

} // namespace
} // namespace sq
