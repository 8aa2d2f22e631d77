/*
 * Tests how an article is shaped before it is published: reading its body from an HTML or text
 * file, splitting off the first visible line, wrapping lines in paragraph tags, taking custom
 * titles from title pools, and rewriting through text services. The body functions are plain
 * string transforms checked against tables of input and expected output. The title functions work
 * on the fixture's RunPools: they mark used titles in the pool text and give titles back on
 * failure, and a shared mutex in the context lets two sites draw from one pool. Rewriting goes
 * through the context's TextServices and returns whether the article should go on.
 */
#include "article/ArticleShaping.h"

#include "ArticleTestSupport.h"
#include "TestData.h"
#include "support/Decoder.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace sq {
namespace {

using test::FakeTextServices;
using test::ScratchFolder;
using test::SiteFixture;

TEST(ArticleShapingTest, BodyKeepsFirstStyleBlockAndBodyInnerContent)
{
    ScratchFolder dir;
    const std::string htm = dir.file("a.htm",
                                     "<html><head><STYLE type=\"text/css\">p{color:red}</STYLE>"
                                     "<style>.b{}</style></head>\r\n<body class = \"x\">\r\n<p>正文一</p>\r\n"
                                     "<p>正文二</p>\r\n</body></html>");
    // From an .htm file only the first style block is kept, with its tag names in lower case,
    // followed by the inner content of the body. The second style block and the rest of the head
    // are dropped.
    EXPECT_EQ(readArticleBody(htm, 0),
              "<style type=\"text/css\">p{color:red}</style>\r\n<p>正文一</p>\r\n<p>正文二</p>\r\n");

    const std::string txt = dir.file("b.txt", "第一行\r\n\r\n第二行 <b>粗</b>");
    // A .txt file comes back byte for byte, tags included, and a missing file gives an empty
    // string.
    EXPECT_EQ(readArticleBody(txt, 0), "第一行\r\n\r\n第二行 <b>粗</b>");
    EXPECT_EQ(readArticleBody(dir.path() + "/missing.txt", 0), "");
}

TEST(ArticleShapingTest, FirstLineSplit)
{
    const struct {
        const char* body;
        const char* first;
        const char* rest;
    } cases[] = {
        {"\r\n  \r\n<p>  标题一 </p>\r\n正文\r\n", "标题一", "正文\r\n"},
        {"标题", "标题", ""},
        {"<img src=\"a.jpg\">\r\n<p><img src=\"b.jpg\"></p>\r\n", "", ""},
        {"<p><b>粗</b>体 x</p>\r\n下一行", "粗体 x", "下一行"},
        {"", "", ""},
        {"\n标题\n正文\n", "标题", "正文\n"}, // lines ended by LF alone
        // Blank lines: nothing but spaces, tabs, full-width spaces and &nbsp; once the tags are gone.
        {"<p>&nbsp;　\t </p>\r\n<p>&nbsp;标题&nbsp;</p>\r\n正文", "标题", "正文"},
        // Style, script, comments and head content are never the first line; whole style and script
        // elements before it stay in front of the rest, so no CSS becomes visible text.
        {"<style>\r\np{margin:0}\r\n.a{color:red}\r\n</style>\r\n<h1>真标题</h1>\r\n正文",
         "真标题", "<style>\r\np{margin:0}\r\n.a{color:red}\r\n</style>正文"},
        {"<script>\r\nvar a = 1 < 2;\r\n</script>\r\n<!-- 注释\r\n第二行 -->\r\n标题\r\n正文",
         "标题", "<script>\r\nvar a = 1 < 2;\r\n</script>正文"},
        {"<head>\r\n<title>页面标题</title>\r\n</head>\r\n<p>正文标题</p>\r\n正文", "正文标题", "正文"},
        // A line that ends inside a style element takes the element whole.
        {"标题<style>\r\np{}\r\n</style>\r\n正文", "标题", "<style>\r\np{}\r\n</style>\r\n正文"},
        {"<img alt=\"a>b\" src=\"x.jpg\">\r\n标题", "标题", ""},
    };
    for (const auto& c : cases) {
        // The first line is the first line that still has visible text once tags are stripped,
        // with its spaces trimmed. The rest is everything after it, minus the head and comments in
        // front of it.
        const FirstLineSplit s = splitFirstLine(c.body);
        EXPECT_EQ(s.firstLine, c.first) << c.body;
        EXPECT_EQ(s.rest, c.rest) << c.body;
    }
}

// A real-looking page: the first-line title comes from its visible heading, never from its head, CSS
// or scripts, and none of its CSS is left as text.
TEST(ArticleShapingTest, FirstLineOfARealPageIsItsHeading)
{
    // The size check confirms that the data file was found and decoded before anything is asserted
    // about its contents.
    const std::string page = decodeText(SQ_TEST_DATA_DIR "/articles/page-20kb.htm");
    ASSERT_GT(page.size(), 12000u);
    // shapeBody has to run first, so the split sees the same body that the pipeline produces.
    const FirstLineSplit split = splitFirstLine(shapeBody(page));
    EXPECT_EQ(split.firstLine, "首页 | 新闻资讯");
    EXPECT_EQ(split.rest.rfind("<style", 0), 0u) << "the style block stays in front";
    const std::size_t styleEnd = split.rest.find("</style>");
    ASSERT_NE(styleEnd, std::string::npos);
    // Searching for the CSS only after the end of the style element shows that none of it leaked
    // out as visible text.
    EXPECT_EQ(split.rest.find("margin:0", styleEnd), std::string::npos);
    EXPECT_NE(split.rest.find("<h1>网站优化的十个技巧</h1>"), std::string::npos);
}

TEST(ArticleShapingTest, FirstLineStepBySiteSettings)
{
    const std::string body = "\r\n\r\n首行标题\r\n正文";
    const struct {
        bool firstLineTitle;
        int keywordMode;
        int tagMode;
        const char* title;
        const char* body;
        const char* firstLine;
    } cases[] = {
        {true, 0, 0, "首行标题", "正文", "首行标题"},
        {false, 4, 0, "文件名", "正文", "首行标题"}, // the first line leaves the body without becoming the title
        {false, 0, 4, "文件名", "正文", "首行标题"},
        {false, 0, 0, "文件名", "\r\n\r\n首行标题\r\n正文", ""},
    };
    // Setting keyword or tag mode 4 (first-line keywords) still removes the line from the body and
    // records it in firstLine, but the title stays. When neither that mode nor firstLineTitle is
    // on, the body is left untouched and firstLine stays empty.
    for (const auto& c : cases) {
        SiteFixture f;
        f.site.firstLineTitle = c.firstLineTitle;
        f.site.keywordMode = c.keywordMode;
        f.site.tagMode = c.tagMode;
        ArticleDraft d;
        d.title = "文件名";
        d.body = body;
        applyFirstLineAndParagraphs(f.ctx, d);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.body, c.body);
        EXPECT_EQ(d.firstLine, c.firstLine);
    }

    // Lines holding only tags: no first line, the body becomes empty and the title stays empty too.
    SiteFixture f;
    f.site.firstLineTitle = true;
    ArticleDraft d;
    d.title = "文件名";
    d.body = "<img src=\"1.jpg\">\r\n<br>";
    // With firstLineTitle on, a body of tags only sets the title to its empty first line instead
    // of keeping the file name.
    applyFirstLineAndParagraphs(f.ctx, d);
    EXPECT_EQ(d.title, "");
    EXPECT_EQ(d.body, "");
}

TEST(ArticleShapingTest, ParagraphTags)
{
    // Each non-empty line becomes <p>line</p> followed by CR LF. Empty lines are dropped, LF-only
    // endings become CR LF, and empty input stays empty.
    EXPECT_EQ(addParagraphTags("a\r\n\r\nb"), "<p>a</p>\r\n<p>b</p>\r\n");
    EXPECT_EQ(addParagraphTags("\r\n甲\r\n"), "<p>甲</p>\r\n");
    EXPECT_EQ(addParagraphTags(""), "");
    EXPECT_EQ(addParagraphTags("a\n\nb\r\nc\n"), "<p>a</p>\r\n<p>b</p>\r\n<p>c</p>\r\n");

    // After the first-line step.
    SiteFixture f;
    f.site.firstLineTitle = true;
    f.site.paragraphTags = true;
    ArticleDraft d;
    d.body = "标题\r\na\r\n\r\nb";
    // The first line is taken off before the paragraph step, so the title is never wrapped in
    // tags.
    applyFirstLineAndParagraphs(f.ctx, d);
    EXPECT_EQ(d.title, "标题");
    EXPECT_EQ(d.body, "<p>a</p>\r\n<p>b</p>\r\n");
}

// A site with the custom titles t1..t3 in one pool of its own.
void useTitles(SiteFixture& f, bool inOrder, bool deleteUsed)
{
    f.site.customTitles = true;
    f.site.customTitlesInOrder = inOrder;
    f.site.customTitlesDeleteUsed = deleteUsed;
    // titlePoolIndex counts from 1, so index 1 names titlePools[0]. titleCount matches the pool's
    // three titles, and cursor 0 makes in-order taking start at the first title.
    f.pools.titlePools.push_back({"", {"标题一", "标题二", "标题三"}});
    f.site.titlePoolIndex = 1;
    f.site.titleCount = 3;
    f.site.titleCursor = 0;
}

TEST(ArticleShapingTest, CustomTitlesInOrderWithDeletion)
{
    SiteFixture f;
    useTitles(f, true, true);
    std::vector<std::string> taken;
    ArticleDraft d;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(takeCustomTitle(f.ctx, d), CustomTitleResult::Taken);
        taken.push_back(d.title);
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"标题一", "标题二", "标题三"}));
    // customTitleEntry holds the 1-based position of the last title taken.
    EXPECT_EQ(d.customTitleEntry, 3);
    EXPECT_TRUE(f.lines.empty());
    EXPECT_EQ(takeCustomTitle(f.ctx, d), CustomTitleResult::UsedUp);
    EXPECT_EQ(f.lines, std::vector<std::string>{"自定义标题使用完了"});
    // Deleting used titles marks each one with a "{#}" prefix instead of removing it. unusedTitles
    // lists only the unmarked titles, joined by CR LF.
    EXPECT_EQ(f.pools.titlePools[0].titles, (std::vector<std::string>{"{#}标题一", "{#}标题二", "{#}标题三"}));
    EXPECT_EQ(unusedTitles(f.pools.titlePools[0]), "");

    // A failed publication gives its title back, taking the shared lock or inside the caller's hold of it.
    std::mutex lock;
    f.ctx.sharedLock = &lock;
    // The draft still points at entry 3, so only that title loses its mark.
    giveBackCustomTitle(f.ctx, d);
    EXPECT_EQ(unusedTitles(f.pools.titlePools[0]), "标题三");
    ArticleDraft first;
    first.customTitle = "标题一";
    first.customTitleEntry = 1;
    {
        std::lock_guard<std::mutex> held(lock);
        // Locking a std::mutex that the same thread already holds is undefined behaviour, so this
        // call must pass true. The result lists titles in pool order, not in the order they were
        // given back.
        giveBackCustomTitle(f.ctx, first, true);
    }
    EXPECT_EQ(unusedTitles(f.pools.titlePools[0]), "标题一\r\n标题三");
}

TEST(ArticleShapingTest, CustomTitlesAtRandomWithoutDeletion)
{
    std::set<std::vector<std::string>> orders;
    for (int run = 0; run < 40; ++run) {
        SiteFixture f;
        useTitles(f, false, false);
        std::vector<std::string> taken;
        ArticleDraft d;
        // Without deletion the pool text keeps no marks, yet no title repeats, so per-site state
        // has to track which titles have been picked.
        while (takeCustomTitle(f.ctx, d) == CustomTitleResult::Taken)
            taken.push_back(d.title);
        // Every pick counts: three articles, each title once, then the list is used up.
        ASSERT_EQ(std::set<std::string>(taken.begin(), taken.end()),
                  (std::set<std::string>{"标题一", "标题二", "标题三"}));
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(f.lines, std::vector<std::string>{"自定义标题使用完了"});
        EXPECT_EQ(unusedTitles(f.pools.titlePools[0]), "标题一\r\n标题二\r\n标题三");
        orders.insert(taken);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST(ArticleShapingTest, CustomTitlesStopAndMissingPool)
{
    SiteFixture f;
    useTitles(f, true, true);
    f.ctx.stopRequested = [] { return true; };
    ArticleDraft d;
    // A stop request is honoured before any title is taken, and it writes no log line.
    EXPECT_EQ(takeCustomTitle(f.ctx, d), CustomTitleResult::Stopped);
    EXPECT_TRUE(f.lines.empty());

    SiteFixture g;
    useTitles(g, true, false);
    g.site.titlePoolIndex = 5; // no such pool
    // A pool index beyond the loaded pools is reported as used up rather than as an error.
    EXPECT_EQ(takeCustomTitle(g.ctx, d), CustomTitleResult::UsedUp);
}

TEST(ArticleShapingTest, SitesSharingATitlePoolNeverTakeATitleTwice)
{
    RunPools pools;
    std::vector<std::string> titles;
    for (int i = 0; i < 200; ++i)
        titles.push_back("t" + std::to_string(i));
    pools.titlePools.push_back({"shared.txt", titles});
    std::mutex lock;
    std::vector<std::string> taken[2];
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s) {
        threads.emplace_back([&, s] {
            SiteProfile site;
            site.customTitles = site.customTitlesDeleteUsed = true;
            // One site takes titles in order and the other at random, so both ways of taking are
            // exercised on the same pool and mutex.
            site.customTitlesInOrder = s == 0;
            site.titlePoolIndex = 1;
            site.titleCount = 200;
            std::mt19937 rng(s);
            // This context shares the pools and the mutex, and has no log callback and no
            // services.
            ArticleContext ctx{site, s, rng, pools, &lock, {}, nullptr, {}};
            ArticleDraft d;
            while (takeCustomTitle(ctx, d) == CustomTitleResult::Taken)
                taken[s].push_back(d.title);
        });
    }
    for (auto& t : threads)
        t.join();
    std::set<std::string> all(taken[0].begin(), taken[0].end());
    all.insert(taken[1].begin(), taken[1].end());
    // The total of 200 together with 200 distinct titles means every title was taken exactly once
    // across both threads.
    EXPECT_EQ(taken[0].size() + taken[1].size(), 200u);
    EXPECT_EQ(all.size(), 200u);
}

TEST(ArticleShapingTest, Rewriting)
{
    const struct {
        int type;
        const char* answer;
        bool skip;
        bool goesOn;
        const char* call;
        const char* title;
    } cases[] = {
        {1, "ok", true, true, "rewrite5118 mode 0", "R标题"},
        {2, "ok", false, true, "rewrite5118 mode 1", "R标题"},
        {3, "ok", false, true, "quenby", "R标题"},
        {1, "", false, true, "rewrite5118 mode 0", "标题"},
        {3, "", true, false, "quenby", "标题"},
    };
    for (const auto& c : cases) {
        SiteFixture f;
        FakeTextServices services;
        services.rewriteAnswer = c.answer;
        services.skip = c.skip;
        f.ctx.services = &services;
        f.site.rewriteType = c.type;
        ArticleDraft d;
        d.title = "标题";
        d.body = "正文";
        // The article stops only when a rewrite fails and skipOnRewriteFailure is set. A
        // successful rewrite goes on even when skipping is enabled.
        EXPECT_EQ(rewriteArticle(f.ctx, d), c.goesOn) << c.type << c.answer;
        EXPECT_EQ(services.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(d.title, c.title);
        if (c.goesOn)
            EXPECT_TRUE(f.lines.empty());
        else
            EXPECT_EQ(f.lines, (std::vector<std::string>{
                                   "跳过更新：标题",
                                   "跳过原因：伪原创字数超出，导致失败，并且没有启用截断或保留功能，又启用了失败跳过更新。"}));
    }

    // No rewriting type: no call. No services: one log line, the article goes on unchanged.
    SiteFixture f;
    FakeTextServices services;
    f.ctx.services = &services;
    ArticleDraft d;
    d.title = "标题";
    d.body = "正文";
    // The default rewriteType makes no call at all.
    EXPECT_TRUE(rewriteArticle(f.ctx, d));
    EXPECT_TRUE(services.calls.empty());
    f.ctx.services = nullptr;
    f.site.rewriteType = 2;
    // A rewrite type with no services still lets the article go on unchanged, after logging one
    // line.
    EXPECT_TRUE(rewriteArticle(f.ctx, d));
    EXPECT_EQ(d.body, "正文");
    EXPECT_EQ(f.lines.size(), 1u);
}

} // namespace
} // namespace sq
