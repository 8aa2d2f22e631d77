#include "article/KeywordInsertion.h"

#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include "ArticleTestSupport.h"
#include "TestData.h"
#include "support/Decoder.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace sq {
namespace {

using test::ScratchFolder;
using test::SiteFixture;

bool isLatin(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Byte offsets where an insertion may go: character boundaries, with CR LF as one character.
std::set<std::size_t> boundaries(const std::string& text)
{
    std::set<std::size_t> out{0};
    for (std::size_t i = 0; i < text.size();) {
        i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : charLengthAt(text, i);
        out.insert(i);
    }
    return out;
}

TEST(KeywordInsertionTest, NeverInsideATagNorInsideALatinWordNorACharacter)
{
    const std::string body = "<p class=\"c\">abc def</p>\r\n中文\x81\x30\x81\x30字";
    const std::string keyword = "关键词";
    const std::set<std::size_t> allowed = boundaries(body);
    std::set<std::size_t> seen;
    bool withSpace = false, withoutSpace = false;
    for (int run = 0; run < 400; ++run) {
        const std::string out = insertIntoText(body, true, true, keyword, 1, {});
        const long at = findText(out, keyword);
        ASSERT_GT(at, 0) << out;
        const auto offset = static_cast<std::size_t>(at - 1);
        const bool space = out.compare(offset + keyword.size(), 1, " ") == 0 &&
                           out.size() == body.size() + keyword.size() + 1;
        ASSERT_EQ(out.size(), body.size() + keyword.size() + (space ? 1 : 0)) << out;
        // Taking the insertion out gives the body back.
        ASSERT_EQ(out.substr(0, offset) + out.substr(offset + keyword.size() + (space ? 1 : 0)), body);
        ASSERT_TRUE(allowed.count(offset)) << out;
        const std::size_t open = body.rfind('<', offset == 0 ? 0 : offset - 1);
        const std::size_t close = body.rfind('>', offset == 0 ? 0 : offset - 1);
        const bool inTag = offset > 0 && open != std::string::npos && (close == std::string::npos || close < open);
        ASSERT_FALSE(inTag) << out;
        ASSERT_FALSE(offset > 0 && offset < body.size() && isLatin(body[offset - 1]) && isLatin(body[offset]))
            << out;
        // An insertion that follows a space keeps a space after it; nothing else gets one.
        ASSERT_EQ(space, offset > 0 && body[offset - 1] == ' ') << out;
        seen.insert(offset);
        (space ? withSpace : withoutSpace) = true;
    }
    EXPECT_TRUE(withSpace);
    EXPECT_TRUE(withoutSpace);
    EXPECT_GT(seen.size(), 5u);
}

// Byte offsets of text where nothing may be inserted, found with regular expressions (not with the
// scanner under test): strictly inside tags (quoted values may hold ">"), comments, script and style
// elements, the head, link elements and character references, and between two Latin letters or digits.
std::vector<char> closedOffsets(const std::string& text)
{
    std::vector<char> closed(text.size() + 1, 0);
    const char* patterns[] = {
        R"(<(script|style)\b[\s\S]*?</\1\s*>)",
        R"(<head\b[\s\S]*?</head\s*>)",
        R"(<a\b[\s\S]*?</a\s*>)",
        R"(<!--[\s\S]*?-->)",
        R"(</?[a-zA-Z!][^>"']*(?:"[^"]*"[^>"']*|'[^']*'[^>"']*)*>)",
        R"(&(?:#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]*);)",
    };
    for (const char* pattern : patterns) {
        const std::regex re(pattern, std::regex::icase);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
            for (auto o = static_cast<std::size_t>(it->position()) + 1;
                 o < static_cast<std::size_t>(it->position() + it->length()); ++o)
                closed[o] = 1;
    }
    // Words and numbers (a decimal point or comma between digits belongs to the number).
    const std::regex word(R"([A-Za-z0-9]+(?:[.,][0-9]+)*)");
    const std::set<std::size_t> starts = boundaries(text);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        const auto from = static_cast<std::size_t>(it->position());
        if (!starts.count(from))
            continue; // a trail byte of a double-byte character
        for (auto o = from + 1; o < from + static_cast<std::size_t>(it->length()); ++o)
            closed[o] = 1;
    }
    return closed;
}

// 10 000 insertions into a real-looking 20 KB page (head with CSS and scripts, comments, entities,
// links, images whose alt text holds ">", Latin words and numbers) all land in visible text.
TEST(KeywordInsertionTest, RealPageInsertionsLandOnlyInVisibleText)
{
    const std::string page = decodeText(SQ_TEST_DATA_DIR "/articles/page-20kb.htm");
    ASSERT_GT(page.size(), 12000u);
    ASSERT_EQ(page.find("  "), std::string::npos) << "the fixture has no double spaces (see below)";
    const std::string keyword = "【插入词】";
    const std::string out = insertIntoText(page, true, true, keyword, 10000, {});
    const std::vector<char> closed = closedOffsets(page);
    const std::set<std::size_t> starts = boundaries(page);
    // Walk the result against the page: every keyword is an insertion at the page offset reached so
    // far; a space right behind it is its trailing space when the page has none there (the page has
    // no double spaces, so two spaces in the result mean one was added).
    std::size_t r = 0, o = 0;
    int insertions = 0, misplaced = 0;
    while (r < out.size()) {
        if (out.compare(r, keyword.size(), keyword) == 0) {
            ++insertions;
            if (closed[o] || !starts.count(o))
                ++misplaced;
            r += keyword.size();
            if (r < out.size() && out[r] == ' ' && (o >= page.size() || page[o] != ' ' || out.compare(r, 2, "  ") == 0))
                ++r;
            continue;
        }
        ASSERT_LT(o, page.size());
        ASSERT_EQ(out[r], page[o]) << "page changed at offset " << o;
        ++r;
        ++o;
    }
    EXPECT_EQ(o, page.size());
    EXPECT_EQ(insertions, 10000);
    EXPECT_EQ(misplaced, 0);
}

TEST(KeywordInsertionTest, MarkupAndNumbersAreNeverSplit)
{
    // Every position drawn once: each insertion that lands in markup or inside a number goes to its
    // nearer edge (ties behind it).
    const struct {
        const char* text;
        bool tags; // else Latin words and numbers
        const char* result;
    } cases[] = {
        {"&#20013;", true, "KKKK&#20013;KKKK"},
        {"<!--x-->", true, "KKKK<!--x-->KKKK"},
        {"<a>x</a>", true, "KKKK<a>x</a>KKKK"},
        {"<i alt=\"a>b\">", true, "KKKKKK<i alt=\"a>b\">KKKKKKK"},
        {"12", false, "K12K"},
        {"3.5", false, "K3.5KK"},
        {"a,b", false, "aK ,KbK "}, // a comma between letters is no number
    };
    for (const auto& c : cases) {
        const auto n = static_cast<int>(charCount(c.text));
        EXPECT_EQ(insertIntoText(c.text, !c.tags, c.tags, "K", n, {}), c.result) << c.text;
    }
}

TEST(KeywordInsertionTest, EveryPositionDrawnOnceWhenTimesEqualsCharacters)
{
    // With as many insertions as characters every position is used exactly once, so the result does not
    // depend on the draw: this shows the positions are drawn without repetition and where each one moves.
    const struct {
        const char* text;
        bool latin;
        bool tags;
        const char* result;
    } cases[] = {
        {"一二\r\n三", false, false, "一K二K\r\nK三K"},
        {"<b>", false, true, "K<b>KK"},               // "<" moves before the tag, "b" to its end (tie)
        {"<ab>", false, true, "KK<ab>KK"},            // strictly closer to "<" moves in front
        {"ab cd", true, false, "ab K K K K K cd"},    // letters move to the only space
        {"x abc y", true, false, "x K K K abc K K K K y"}, // b is as far from both spaces: the later one
        {"ab", true, false, "K abK "},                // no space: out of the word to its nearer edge
        {"<i>a", true, true, "K<i>KKaK "},            // "i" moved out of the tag loses its trailing space
    };
    for (const auto& c : cases) {
        const auto n = static_cast<int>(charCount(c.text));
        EXPECT_EQ(insertIntoText(c.text, c.latin, c.tags, "K", n, {}), c.result) << c.text;
    }
    EXPECT_EQ(insertIntoText("", true, true, "K", 3, {}), "");
}

TEST(KeywordInsertionTest, TimesThreePutsOneKeywordAtThreePlaces)
{
    const std::string body = "一二三四五六七八九十";
    for (int run = 0; run < 50; ++run) {
        const std::string out = insertIntoText(body, true, true, "K", 3, {});
        EXPECT_EQ(countOccurrences(out, "K"), 3);
        EXPECT_EQ(out.find("KK"), std::string::npos) << out; // three different places
        EXPECT_EQ(replaceAll(out, "K", ""), body);
    }
    // A list inserts each item once; times is then ignored.
    const std::string out = insertIntoText(body, false, false, "X", 5, {"甲", "乙"});
    EXPECT_EQ(countOccurrences(out, "甲"), 1);
    EXPECT_EQ(countOccurrences(out, "乙"), 1);
    EXPECT_EQ(countOccurrences(out, "X"), 0);
}

TEST(KeywordInsertionTest, BodyKeywordsFromListOrSyncedTags)
{
    const std::string body = "<p>一二三四五六七八九十</p>";
    {
        SiteFixture f;
        f.site.bodyKeywordInsert = true;
        f.site.keywordTagSync = true;
        f.list(f.site.bodyKeywordRun, {"不用"});
        ArticleDraft d;
        d.body = body;
        d.tags = "甲,乙,丙";
        insertBodyKeywords(f.ctx, d);
        for (const char* tag : {"甲", "乙", "丙"})
            EXPECT_EQ(countOccurrences(d.body, tag), 1) << d.body;
        EXPECT_EQ(countOccurrences(d.body, "不用"), 0);
    }
    for (bool changeEach : {false, true}) {
        SiteFixture f;
        f.site.bodyKeywordInsert = true;
        f.site.bodyKeywordChangeEach = changeEach;
        f.site.bodyInsertCountMin = f.site.bodyInsertCountMax = 3;
        f.list(f.site.bodyKeywordRun, {"甲", "乙", "丙"});
        ArticleDraft d;
        d.body = body;
        insertBodyKeywords(f.ctx, d);
        std::vector<long> counts;
        for (const char* k : {"甲", "乙", "丙"})
            counts.push_back(countOccurrences(d.body, k));
        // Changing keywords: three draws from a bag of three, each once; else one keyword three times.
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, changeEach ? (std::vector<long>{1, 1, 1}) : (std::vector<long>{0, 0, 3})) << d.body;
    }
    // Switched off, or nothing to insert: unchanged.
    SiteFixture f;
    f.site.bodyKeywordInsert = true;
    f.site.keywordTagSync = true;
    ArticleDraft d;
    d.body = body;
    insertBodyKeywords(f.ctx, d);
    EXPECT_EQ(d.body, body);
}

TEST(KeywordInsertionTest, TitleKeywordProbabilityAndPosition)
{
    const struct {
        int probability;
        int position;
        const char* separator;
        const char* title; // empty: checked below
    } cases[] = {
        {100, 0, "：", "关键：标题"},
        {100, 1, "-", "标题-关键"},
        {0, 0, "：", "标题"},
        {100, 2, "：", ""},
    };
    for (const auto& c : cases) {
        for (int article = 0; article < 30; ++article) {
            SiteFixture f;
            f.rng.seed(article);
            f.site.titleKeywordInsert = true;
            f.site.titleInsertProbability = c.probability;
            f.site.titleInsertPosition = c.position;
            f.site.titleInsertSeparator = c.separator;
            f.list(f.site.titleKeywordRun, {"关键"});
            ArticleDraft d;
            d.title = "标题";
            insertTitleKeyword(f.ctx, d);
            if (*c.title) {
                ASSERT_EQ(d.title, c.title);
            } else {
                // Inside the title, without separator.
                ASSERT_TRUE(d.title == "标关键题" || d.title == "标题关键") << d.title;
            }
        }
    }
    // Roughly the given share of titles gets a keyword.
    SiteFixture f;
    f.site.titleKeywordInsert = true;
    f.site.titleInsertProbability = 43;
    f.site.titleInsertSeparator = "：";
    f.list(f.site.titleKeywordRun, {"关键"});
    int hits = 0;
    for (int i = 0; i < 1000; ++i) {
        ArticleDraft d;
        d.title = "标题";
        insertTitleKeyword(f.ctx, d);
        hits += d.title != "标题";
    }
    EXPECT_GT(hits, 330);
    EXPECT_LT(hits, 530);
}

TEST(KeywordInsertionTest, TailWithADrawnCountOfZeroAddsNothing)
{
    for (const bool changeEach : {true, false}) {
        SiteFixture f;
        f.site.tailKeywordInsert = true;
        f.site.tailKeywordChangeEach = changeEach;
        f.site.tailInsertCountMin = f.site.tailInsertCountMax = 0;
        f.list(f.site.tailKeywordRun, {"尾词"});
        ArticleDraft d;
        d.body = "正文";
        insertTailItems(f.ctx, d);
        EXPECT_EQ(d.body, "正文") << changeEach;
    }
}

TEST(KeywordInsertionTest, TailBlocksFromAFolder)
{
    ScratchFolder dir;
    const std::string folder = dir.folder("blocks");
    dir.file("blocks/a.txt", "第一段\r\n分块符\r\n 第二段 \r\n分块符\r\n第三段\r\n分块符\r\n");
    dir.file("blocks/skip.doc", "不读");
    const std::string single = dir.file("one.txt", "甲\r\n乙");

    const std::vector<std::string> blocks = loadTailBlocks({folder}, "分块符");
    EXPECT_EQ(blocks, (std::vector<std::string>{"<p>　　第一段</p>", "<p>　　第二段</p>", "<p>　　第三段</p>"}));
    // "\n" in the separator is a line break; an empty separator too.
    EXPECT_EQ(loadTailBlocks({single}, "\\n"), (std::vector<std::string>{"<p>　　甲</p>", "<p>　　乙</p>"}));
    EXPECT_EQ(loadTailBlocks({single, "", dir.path() + "/missing.txt"}, ""), loadTailBlocks({single}, "\\n"));

    for (int article = 0; article < 30; ++article) {
        SiteFixture f;
        f.rng.seed(article);
        f.site.tailKeywordInsert = f.site.tailArticleBlock = f.site.tailKeywordChangeEach = true;
        f.site.tailInsertCountMin = 2;
        f.site.tailInsertCountMax = 3;
        f.site.tailBlocks = blocks;
        ArticleDraft d;
        d.body = "正文";
        insertTailItems(f.ctx, d);
        ASSERT_EQ(d.body.substr(0, 8), "正文<br>");
        std::set<std::string> used;
        for (const std::string& b : blocks)
            if (findText(d.body, b) > 0)
                used.insert(b);
        ASSERT_TRUE(used.size() == 2 || used.size() == 3) << d.body;
        ASSERT_EQ(d.body.size(), 8 + [&] {
            std::size_t n = 0;
            for (const auto& b : used)
                n += b.size() + 1;
            return n;
        }());
    }
}

TEST(KeywordInsertionTest, TailKeywordRepeatedWithoutChange)
{
    SiteFixture f;
    f.site.tailKeywordInsert = true;
    f.site.tailInsertCountMin = f.site.tailInsertCountMax = 2;
    f.list(f.site.tailKeywordRun, {"尾词"});
    ArticleDraft d;
    d.body = "正文";
    insertTailItems(f.ctx, d);
    EXPECT_EQ(d.body, "正文<br>尾词 尾词 ");
}

} // namespace
} // namespace sq
