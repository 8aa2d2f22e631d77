/*
 * Tests two parts of the article list. parseArticleListPage reads one admin list page into (id,
 * category) rows and a total count. readArticleCategories walks the fake back end's list pages and
 * maps each article id in a range to its category. It is checked against the categories the test
 * assigned and against how many list pages it requested.
 */
#include "CmsFixture.h"

#include "cms/AdminLogin.h"
#include "cms/ArticleList.h"

namespace sq::testing {
namespace {

// The row with a delete link gives its pair as written, del(12, 7) → {12, 7}. The row with only a
// public link gives cid-3-id-11 → {11, 3}, so each pair is (id, category). Text "del(x)" outside a
// link yields no row. The total comes from the count inside the red font.
TEST(ArticleListPageTest, TakesIdAndCategoryFromTheDeleteLinkElseFromThePublicLink)
{
    const std::string page =
        "<table class=\"tb2\"><tr><th>标题</th></tr>"
        "<tr><td>甲</td><td><a class=\"but3 del\" href=\"javascript:del(12, 7);\">删除</a></td></tr>"
        "<tr><td>乙</td><td><a class=\"but3\" href=\"../index.php?show--cid-3-id-11\">查看</a></td></tr>"
        "<tr><td>丙 del(x)</td></tr></table>"
        "<div class=\"page cf\"><span>共 <font color=\"red\">41</font> 篇</span></div>";
    const ArticleListPage parsed = parseArticleListPage(page);
    EXPECT_EQ(parsed.rows, (std::vector<std::pair<int, int>>{{12, 7}, {11, 3}}));
    EXPECT_EQ(parsed.total, 41);
    EXPECT_TRUE(parseArticleListPage("<p>暂无内容</p>").rows.empty());
}

class ArticleListTest : public CmsFixture {};

TEST_F(ArticleListTest, ReadsOnlyThePagesThatHoldTheRange)
{
    startFake();
    ASSERT_TRUE(login(*site, runDir));
    // 95 articles: five pages of the list, ids 95..76 on page 1, ..., 15..1 on page 5.
    for (int id = 1; id <= 95; ++id)
        fake->addArticle(2 + id % 3, "t" + std::to_string(id));
    const struct {
        int low, high;
        std::size_t found;
        std::size_t maxPagesRead;
    } cases[] = {
        {1, 500, 95, 5}, {30, 41, 12, 4}, {94, 95, 2, 1}, {3, 3, 1, 4}, {200, 300, 0, 3}, {41, 30, 12, 4},
    };
    // The page counts are upper bounds; the swapped case {41, 30} must give the same 12 articles
    // as {30, 41}.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        fake->clearRequests();
        const std::map<int, int> cids = readArticleCategories(*site, c.low, c.high);
        EXPECT_EQ(cids.size(), c.found);
        for (const auto& [id, cid] : cids)
            EXPECT_EQ(cid, 2 + id % 3) << id;
        // clearRequests at the top of each case makes this count cover only this call's list
        // pages.
        EXPECT_LE(fake->countRequests("u=article-index-page-"), c.maxPagesRead);
    }
    // A stopped search reads nothing more after the first page.
    std::atomic<bool> stop{true};
    fake->clearRequests();
    EXPECT_TRUE(readArticleCategories(*site, 1, 10, &stop).empty());
    EXPECT_EQ(fake->countRequests("u=article-index-page-"), 1u);
}

} // namespace
} // namespace sq::testing
