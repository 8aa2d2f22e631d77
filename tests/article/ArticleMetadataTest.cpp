/*
 * Checks how article metadata is filled in from site settings: keywords and tags drawn from list
 * settings according to a mode, the author from its own list, an alias made from pinyin initials
 * or random letters, and the category taken from a file-name mark or the site's ticked categories.
 * Each test builds a SiteFixture, sets fields of its site profile, calls the metadata functions
 * with the fixture's context and then inspects the draft. Draws come from the fixture's seeded
 * generator, so the loops over many articles check ranges and coverage rather than exact values.
 */
#include "article/ArticleMetadata.h"

#include "app/CategoryTreeData.h"
#include "support/TextHelpers.h"

#include "ArticleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace sq {
namespace {

using test::FakeTextServices;
using test::SiteFixture;

// Keyword mode 0 draws from the group list as a bag. An item leaves the bag when drawn, and the
// bag refills only once all three have been used.
TEST(ArticleMetadataTest, GroupModeDrawsFromTheBagWithoutRepeatsUntilRefill)
{
    SiteFixture f;
    f.site.keywordMode = 0;
    f.site.keywordCountMin = 2;
    f.site.keywordCountMax = 5;
    f.list(f.site.keywordGroupRun, {"甲", "乙", "丙"});
    std::vector<std::string> draws;
    std::set<std::size_t> sizes;
    ArticleDraft d;
    // The bag lives in the site's run, not in the draft, so it carries over from one fillMetadata
    // call to the next. For example, if one article takes two items, the next article's first draw
    // must be the third item before any refill happens.
    for (int article = 0; article < 60; ++article) {
        fillMetadata(f.ctx, d);
        const std::vector<std::string> items = splitText(d.seoKeywords, ",");
        ASSERT_GE(items.size(), 2u);
        ASSERT_LE(items.size(), 5u);
        sizes.insert(items.size());
        draws.insert(draws.end(), items.begin(), items.end());
    }
    // Over sixty articles every count from 2 to 5 turns up, so the count is drawn over the closed
    // range min..max.
    EXPECT_EQ(sizes.size(), 4u);
    // Every run of three draws after a refill holds each item once, across article boundaries.
    std::vector<std::string> all{"甲", "乙", "丙"};
    std::sort(all.begin(), all.end());
    // The loop bound i + 3 <= size leaves a trailing partial round of one or two draws unchecked,
    // because that round's refill is not complete.
    for (std::size_t i = 0; i + 3 <= draws.size(); i += 3) {
        std::vector<std::string> chunk(draws.begin() + static_cast<long>(i), draws.begin() + static_cast<long>(i) + 3);
        std::sort(chunk.begin(), chunk.end());
        ASSERT_EQ(chunk, all);
    }
    // An empty group gives empty keywords; the author falls back to "admin".
    SiteFixture g;
    g.site.keywordCountMin = g.site.keywordCountMax = 3;
    // The stale value shows that an empty group overwrites the keywords with an empty string
    // rather than leaving the old text in place.
    d.seoKeywords = "old";
    fillMetadata(g.ctx, d);
    EXPECT_EQ(d.seoKeywords, "");
    EXPECT_EQ(d.author, "admin");
    // Once the author group holds an item, the next call takes it instead of the fallback.
    g.list(g.site.authorGroupRun, {"作者"});
    fillMetadata(g.ctx, d);
    EXPECT_EQ(d.author, "作者");
}

// Modes are checked one at a time through keywordsForMode. Mode 2 gives the title and mode 4 gives
// the first line. Mode 3 draws from the group run passed in, which is empty here. Mode 5 looks up
// the draft's category id in the site's category tree.
TEST(ArticleMetadataTest, ModesFromTextsAndCategory)
{
    SiteFixture f;
    std::vector<CategoryNode> nodes =
        categoryNodesFromEntries({{"新闻", 3, 1, false}, {"国内[新]", 7, 2, false}, {"停用", 9, 1, true}}, {});
    // Mode 5 reads the tree from the profile in its serialized form, so it has to be stored before
    // the lookups. Id 7 gives its name with the brackets kept, while ids 4 and 0 have no node and
    // give an empty string.
    f.site.categoryTree = serializeCategoryTree(nodes);
    ArticleDraft d;
    d.title = "标题";
    d.body = "中华人民共和国成立。中华人民共和国，中国";
    d.firstLine = "首行";
    f.site.keywordCountMin = f.site.keywordCountMax = 2;
    const struct {
        int mode;
        int category;
        const char* result;
    } cases[] = {
        {2, 0, "标题"}, {3, 3, ""}, {4, 0, "首行"}, {5, 3, "新闻"}, {5, 7, "国内[新]"}, {5, 4, ""}, {5, 0, ""},
    };
    for (const auto& c : cases) {
        d.categoryId = c.category;
        EXPECT_EQ(keywordsForMode(f.ctx, d, c.mode, f.site.keywordGroupRun, 2, 2), c.result) << c.mode;
    }
    // Built-in extraction over body and title: the longest, most frequent word first.
    const std::string builtin = keywordsForMode(f.ctx, d, 1, f.site.keywordGroupRun, 2, 2);
    // Mode 1 extracts words from the body and title itself: the long phrase repeated in the body
    // comes first, and the count is capped by the max of 2.
    EXPECT_EQ(splitText(builtin, ",").at(0), "中华人民共和国") << builtin;
    EXPECT_EQ(splitText(builtin, ",").size(), 2u);
}

// Keyword mode 6 calls the baidu client and tag mode 8 calls the 5118 client. In the second round,
// keyword mode 7 calls iflytek and tag mode 3 draws from an empty tag group. Each call receives
// the title and the site's count.
TEST(ArticleMetadataTest, ServiceModes)
{
    SiteFixture f;
    FakeTextServices services;
    f.ctx.services = &services;
    f.ctx.siteIndex = 4;
    f.site.keywordMode = 6;
    f.site.keywordCountMin = f.site.keywordCountMax = 3;
    f.site.tagMode = 8;
    f.site.tagCountMin = f.site.tagCountMax = 5;
    ArticleDraft d;
    d.title = "标题";
    fillMetadata(f.ctx, d);
    EXPECT_EQ(d.seoKeywords, "kw1,kw2");
    EXPECT_EQ(d.tags, "kw1,kw2");
    f.site.keywordMode = 7;
    f.site.tagMode = 3;
    fillMetadata(f.ctx, d);
    // Keywords are asked for before tags within one fillMetadata call, and each request carries
    // the count set by its own min/max pair.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"baidu 标题 3", "5118 标题 5", "iflytek 标题 3"}));
    EXPECT_EQ(d.tags, "");
    // The clients write their lines into the site's log.
    EXPECT_EQ(f.lines, (std::vector<std::string>{"baidu for site 4", "5118 for site 4", "iflytek for site 4"}));
    f.lines.clear();

    // Without services the field stays empty and a line says why.
    f.ctx.services = nullptr;
    // Keyword mode 7 is still set, so the missing services are reported in one line that contains
    // the service's name.
    fillMetadata(f.ctx, d);
    EXPECT_EQ(d.seoKeywords, "");
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_NE(findText(f.lines[0], "讯飞提词"), -1);
}

TEST(ArticleMetadataTest, Alias)
{
    // Chinese characters become their initials, and Latin letters, hyphen, underscore and comma
    // are kept. Digits, full-width punctuation and spaces are dropped.
    EXPECT_EQ(pinyinInitialsAlias("网站SEO优化2024！-a_b,c d"), "wzSEOyh-a_b,cd");
    // A GBK extension character whose trail byte is a Latin letter leaves nothing behind.
    EXPECT_EQ(pinyinInitialsAlias("\x81\x41中"), "z");

    SiteFixture f;
    ArticleDraft d;
    d.title = "中文Title";
    // Alias mode 1 takes initials from the title, mode 0 clears the alias, and mode 2 generates
    // random letters.
    f.site.aliasMode = 1;
    d.alias = "old";
    fillAlias(f.ctx, d);
    EXPECT_EQ(d.alias, "zwTitle");
    f.site.aliasMode = 0;
    fillAlias(f.ctx, d);
    EXPECT_EQ(d.alias, "");

    f.site.aliasMode = 2;
    f.site.aliasLettersMin = 3;
    f.site.aliasLettersMax = 7;
    std::set<std::size_t> lengths;
    bool lower = false, upper = false;
    // Two hundred draws must show every length from 3 to 7, so both bounds are inclusive, and both
    // letter cases must appear.
    for (int i = 0; i < 200; ++i) {
        fillAlias(f.ctx, d);
        const std::string& a = d.alias;
        lengths.insert(a.size());
        for (char c : a) {
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << a;
            lower |= c >= 'a' && c <= 'z';
            upper |= c >= 'A' && c <= 'Z';
        }
    }
    EXPECT_EQ(lengths, (std::set<std::size_t>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(lower && upper);
}

TEST(ArticleMetadataTest, CategoryFromFileNameOrTickedCategories)
{
    SiteFixture f;
    ArticleDraft d;
    // With no mark and no ticked categories the result is 0.
    EXPECT_EQ(chooseCategory(f.ctx, d, std::nullopt), 0);
    f.site.categoryIdList = {4, 5, 6};
    // A file-name mark wins over the ticked list and is also written into the draft. It draws
    // nothing from the bag, which is why the rounds below start full.
    EXPECT_EQ(chooseCategory(f.ctx, d, 7), 7);
    EXPECT_EQ(d.categoryId, 7);
    std::vector<int> drawn;
    for (int i = 0; i < 6; ++i)
        drawn.push_back(chooseCategory(f.ctx, d, std::nullopt));
    // Starts 0 and 3 check two complete rounds, each holding the three ticked ids once.
    for (std::size_t start : {0u, 3u}) {
        std::vector<int> round(drawn.begin() + start, drawn.begin() + start + 3);
        std::sort(round.begin(), round.end());
        EXPECT_EQ(round, (std::vector<int>{4, 5, 6}));
    }
}

} // namespace
} // namespace sq
