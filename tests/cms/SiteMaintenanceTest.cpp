/*
 * Drives the site-maintenance calls against a fake back end started by the fixture. It covers
 * creating and deleting categories and articles, refreshing the sitemap and caches, and finding an
 * article's public address in the admin article index. Each test logs in through loggedIn, which
 * clears the recorded requests so later request checks see only the maintenance traffic. Address
 * lookups read the page from fetchArticleIndex with matchArticleInIndex or
 * articleAddressFromIndex. recordArticleAddress appends the address it finds to an
 * ArticleAddressBook, which writes one text file per site and user for each run under the run
 * directory.
 */
#include "CmsFixture.h"

#include "cms/AdminLogin.h"
#include "cms/Publisher.h"
#include "cms/SiteMaintenance.h"

#include <algorithm>
#include <regex>

namespace sq::testing {
namespace {

class SiteMaintenanceTest : public CmsFixture {
protected:
    // Starts the fake back end, in GBK mode when gbk is set, and logs in. It then drops the login
    // requests so that lastRequest, requests and countRequests see only what the test itself
    // sends.
    void loggedIn(bool gbk = false)
    {
        startFake("admin888", gbk);
        ASSERT_TRUE(login(*site, runDir));
        fake->clearRequests();
    }

    // Returns the files of the run's address directory, or an empty list when the directory does
    // not exist because nothing was ever written.
    std::vector<std::filesystem::path> addressFiles() const
    {
        std::vector<std::filesystem::path> files;
        const auto dir = runDir / toUtf8("文章地址");
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir))
                files.push_back(e.path());
        return files;
    }
};

TEST_F(SiteMaintenanceTest, CategorySpecDefaults)
{
    // With only a name, the alias is the name spelled in pinyin and the intro and all three SEO
    // slots copy the name. The second argument 0 selects article_list.htm as the list template.
    const CategorySpec only = withCategoryDefaults(parseCategorySpec("国内新闻"), 0);
    EXPECT_EQ(only.alias, "guoneixinwen");
    for (const auto* slot : {&only.intro, &only.seoTitle, &only.seoKeywords, &only.seoDescription})
        EXPECT_EQ(*slot, "国内新闻");
    EXPECT_EQ(only.listTemplate, "article_list.htm");
    EXPECT_EQ(only.contentTemplate, "article_show.htm");

    // Fields are split on "|" in the order name, alias, intro, SEO title. A second argument of 1
    // gives article_index.htm as the list template.
    const CategorySpec channel = withCategoryDefaults(parseCategorySpec("A1新闻|news||标题"), 1);
    EXPECT_EQ(channel.alias, "news");
    EXPECT_EQ(channel.intro, "A1新闻"); // empty slot between two "|" takes the default
    EXPECT_EQ(channel.seoTitle, "标题");
    EXPECT_EQ(channel.listTemplate, "article_index.htm");
    // Latin letters and digits in the name are kept as they are; only the Chinese characters turn
    // into pinyin.
    EXPECT_EQ(withCategoryDefaults(parseCategorySpec("A1新闻"), 0).alias, "A1xinwen");
}

TEST_F(SiteMaintenanceTest, CreateCategorySendsTheFormWithDefaults)
{
    struct Case {
        bool gbk;
        const char* name;
    };
    // Each case pairs an encoding with the name percent-encoded the way that site expects it, so
    // the same spec sends different bytes on the wire.
    for (const Case c : {Case{false, "%E5%9B%BD%E5%86%85%E6%96%B0%E9%97%BB"}, Case{true, "%B9%FA%C4%DA%D0%C2%CE%C5"}}) {
        SCOPED_TRACE(c.gbk ? "GBK" : "UTF-8");
        loggedIn(c.gbk);
        EXPECT_TRUE(createCategory(*site, 0, 5, parseCategorySpec("国内新闻")));
        const std::string n = c.name;
        // The form lists every field in a fixed order. cid is empty for a new category, mid is 2,
        // and type and upid come from the call's arguments 0 and 5.
        EXPECT_EQ(fake->lastRequest("category-set-ajax-1").body,
                  "cid=&mid=2&type=0&upid=5&name=" + n + "&alias=guoneixinwen&intro=" + n +
                      "&page_content=&orderby=0&seo_title=" + n + "&seo_keywords=" + n + "&seo_description=" + n +
                      "&cate_tpl=article_list.htm&show_tpl=article_show.htm");
        const auto cats = fake->categories();
        ASSERT_FALSE(cats.empty());
        EXPECT_EQ(cats.back().name, toUtf8("国内新闻"));
        EXPECT_EQ(cats.back().upid, 5);
        // Parent 999 does not exist, so the back end rejects the form and createCategory reports
        // false.
        EXPECT_FALSE(createCategory(*site, 0, 999, parseCategorySpec("孤儿"))); // the back end refuses
    }
}

TEST_F(SiteMaintenanceTest, CreateCategoryMakesTheAliasAcceptableAndUnique)
{
    loggedIn();
    auto cats = fake->categories();
    // Adds a category that already holds the alias xinwen, so the first attempt for 新闻 collides.
    cats.push_back({6, 0, toUtf8("旧新闻"), false, "xinwen", {}, {}, {}, {}, {}, {}});
    fake->setCategories(cats);
    fake->addArticle(2, "x", "xinwen_1"); // an article's alias counts too
    struct Case {
        const char* line;
        const char* sentAliases; // every alias sent, in order
    } cases[] = {
        {"新闻", "xinwen xinwen_1 xinwen_2"},
        {"新闻", "xinwen xinwen_1 xinwen_2 xinwen_3"},
        {"体育|my-sports.2", "mysports2"},
        {"★|", "cate"},
        {"管理|admin", "admin admin_1"}, // a reserved word
    };
    // Each case creates one category and collects the alias of every request it sent. A collision
    // makes createCategory retry with the next free "_N" suffix. The first 新闻 therefore tries
    // xinwen and then xinwen_1, which the article holds, before xinwen_2 is accepted; the second
    // 新闻 goes on to xinwen_3. Punctuation is removed from my-sports.2, and a name with no usable
    // letters falls back to "cate".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fake->clearRequests();
        EXPECT_TRUE(createCategory(*site, 0, 0, parseCategorySpec(c.line)));
        std::string sent;
        for (const auto& r : fake->requests()) {
            // Takes the text between "&alias=" (7 characters long) and the next "&".
            const auto at = r.body.find("&alias=") + 7;
            sent += (sent.empty() ? "" : " ") + r.body.substr(at, r.body.find('&', at) - at);
        }
        EXPECT_EQ(sent, c.sentAliases);
    }
    // A long name keeps the suffixed alias within 50 characters.
    const std::string longAlias(60, 'a');
    EXPECT_TRUE(createCategory(*site, 0, 0, parseCategorySpec("长|" + longAlias)));
    fake->clearRequests();
    EXPECT_TRUE(createCategory(*site, 0, 0, parseCategorySpec("长|" + longAlias)));
    // The alias is cut to leave room for the suffix: 48 letters plus "_1" make exactly 50.
    EXPECT_EQ(fake->categories().back().alias, std::string(48, 'a') + "_1");
    // A refusal that is not about the alias is not retried.
    fake->clearRequests();
    EXPECT_FALSE(createCategory(*site, 0, 999, parseCategorySpec("孤儿")));
    // Exactly one request was sent, so only alias refusals lead to a retry.
    EXPECT_EQ(fake->countRequests("category-set-ajax-1"), 1u);
}

TEST_F(SiteMaintenanceTest, IndexFindsArticlesWhoseTitleTheBackEndChanged)
{
    loggedIn();
    // Category 2 is used so that every address below carries cid-2.
    article.categoryId = 2;
    // 85 characters plus one more, longer than a stored title may be, so the back end keeps a
    // shortened title that differs from what was sent.
    std::string longTitle;
    for (int i = 0; i < 85; ++i)
        longTitle += "长";
    // Every title is one the back end changes before storing it: an emoji, markup-like text,
    // surrounding spaces and excess length.
    const std::string titles[] = {"亲子游乐园🎡周末人气火爆", "Rust & Go：<实战>对比 \"性能\" 测试",
                                  "  前后空格  ", longTitle + "尾"};
    for (const std::string& title : titles) {
        std::string answer;
        ASSERT_TRUE(publish(*site, title, "<p>正文内容</p>", answer)) << toUtf8(answer);
    }
    // An article an earlier client sent unchanged: the back end stored "????" for the emoji.
    RequestOptions raw;
    // Posted straight through adminRequest with encoding 0, without publish's preparation, so the
    // emoji reaches the back end unchanged.
    raw.postText = "cid=2&title=" + encodeFormValue("旧版🎡标题", 0) + "&content=" + encodeFormValue("<p>正文内容</p>", 0);
    ASSERT_TRUE(publishConfirmed(adminRequest(*site, "/index.php?u=article-add-ajax-1", raw).body));
    EXPECT_EQ(fake->articles().back().title, toUtf8("旧版????标题"));

    const std::string index = fetchArticleIndex(*site);
    for (const std::string& title : {titles[0], titles[1], titles[2], titles[3], std::string("旧版🎡标题")}) {
        SCOPED_TRACE(toUtf8(title));
        // Each title as originally written must still be matched against the stored form, and the
        // address must be the public article URL in category 2.
        const IndexMatch match = matchArticleInIndex(index, site->profile(), title);
        EXPECT_EQ(match.result, IndexLookup::Found);
        // rfind at position 0 tests whether the address starts with this prefix.
        EXPECT_EQ(match.address.rfind("http://" + fake->host() + "/index.php?show--cid-2-id-", 0), 0u) << match.address;
    }
    EXPECT_EQ(matchArticleInIndex(index, site->profile(), "没有发过的标题🎡").result, IndexLookup::NotFound);

    ArticleAddressBook book(runDir);
    std::string answer;
    std::string address;
    // The address also comes back through the last argument; the first article published gets id
    // 1.
    EXPECT_TRUE(recordArticleAddress(answer, *site, book, titles[0], &address));
    EXPECT_EQ(address, "http://" + fake->host() + "/index.php?show--cid-2-id-1.html");
}

TEST_F(SiteMaintenanceTest, DeleteArticleSendsTheArticlesRealCategory)
{
    loggedIn();
    // A site without category 1: the fixed "cid=1" leaves the article half deleted.
    auto cats = fake->categories();
    // Removes category 1 and its sub-categories, so a request naming cid=1 points at no category.
    std::erase_if(cats, [](const fakes::FakeCategory& c) { return c.cid == 1 || c.upid == 1; });
    fake->setCategories(cats);
    const int first = fake->addArticle(5, "x");
    const int second = fake->addArticle(5, "y");
    // With category 1, the fake strips the article but keeps its row, and deleteArticle reports
    // failure.
    EXPECT_FALSE(deleteArticle(*site, first, 1));
    ASSERT_EQ(fake->articles().size(), 2u);
    EXPECT_TRUE(fake->articles()[0].stripped);

    EXPECT_TRUE(deleteArticle(*site, second, 5));
    // The body names the article's own category next to its id.
    EXPECT_EQ(fake->lastRequest("article-del-ajax-1").body, "id=" + std::to_string(second) + "&cid=5");
    ASSERT_EQ(fake->articles().size(), 1u);
    EXPECT_EQ(fake->articles()[0].id, first);
    EXPECT_FALSE(deleteArticle(*site, 77, 5)); // no such article
}

TEST_F(SiteMaintenanceTest, DeleteBodiesAndAnswers)
{
    loggedIn();

    EXPECT_TRUE(deleteCategory(*site, 5));
    EXPECT_EQ(fake->lastRequest("category-del-ajax-1").body, "cid=5");
    // Category 1 has sub-categories, so the back end refuses to delete it.
    EXPECT_FALSE(deleteCategory(*site, 1)); // still has sub-categories
    fake->expireSessions();
    // Once the session has expired the delete fails.
    EXPECT_FALSE(deleteCategory(*site, 4));
}

TEST_F(SiteMaintenanceTest, SitemapAndCacheRequests)
{
    loggedIn();
    refreshSitemap(*site);
    rebuildCaches(*site);
    const auto r = fake->requests();
    // One request comes from refreshSitemap and two from rebuildCaches, in this order.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].target, "/admin/index.php?u=sitemap-index-ajax-1");
    EXPECT_EQ(r[0].body, "process_sitemap=on");
    EXPECT_EQ(r[1].target, "/admin/index.php?u=tool-rebuild-ajax-1");
    EXPECT_EQ(r[1].body, "re_cate=1&re_table=1");
    EXPECT_EQ(r[2].target, "/admin/index.php?u=tool-index-ajax-1");
    EXPECT_EQ(r[2].body, "dbcache=1&filecache=1");
}

TEST_F(SiteMaintenanceTest, RecordsThePublicAddressOfTheFirstMatchingRow)
{
    loggedIn();
    // Two articles share a title; the one added later has the larger id and is listed first in the
    // index.
    fake->addArticle(2, toUtf8("同名文章"));
    const int newer = fake->addArticle(3, toUtf8("同名文章"));
    fake->addArticle(4, toUtf8("别的"));
    ArticleAddressBook book(runDir);
    std::string answer = "publish answer";
    ASSERT_TRUE(recordArticleAddress(answer, *site, book, "同名文章"));
    EXPECT_NE(answer.find("class=\"tb2\""), std::string::npos); // the index page replaced the answer
    // The last request fetched the admin article index.
    EXPECT_NE(fake->requests().back().target.find("/admin/index.php?u=article-index&r="), std::string::npos);

    // The index lists the newest first, so the first row with that title is the newer article.
    const std::string first = "http://" + fake->host() + "/index.php?show--cid-3-id-" + std::to_string(newer) + ".html";
    ASSERT_TRUE(recordArticleAddress(answer, *site, book, "别的"));
    // A title with no row writes nothing, so the file ends up with two lines.
    EXPECT_FALSE(recordArticleAddress(answer, *site, book, "不存在"));
    const auto files = addressFiles();
    // Both addresses went into the same file, because site, user and run are the same.
    ASSERT_EQ(files.size(), 1u);
    const std::string fileName = files[0].filename().string();
    // The ":" of the host cannot stand in a file name; the time follows, e.g. 2026-12-13 09-05-07.
    const std::string prefix = toUtf8("127.0.0.1：" + std::to_string(fake->port()) + "(admin) ");
    // The file name starts with host, port and the user in parentheses.
    EXPECT_EQ(fileName.rfind(prefix, 0), 0u) << fileName;
    EXPECT_TRUE(std::regex_match(fileName.substr(prefix.size()), std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)")))
        << fileName;
    // The book is closed before the file is read, so everything appended is in it.
    book.closeAll();
    // Lines end with CRLF: first the newer article with the shared title, then 别的 with id 3.
    EXPECT_EQ(readFileBytes(files[0]),
              first + "\r\n" + "http://" + fake->host() + "/index.php?show--cid-4-id-3.html\r\n");
}

TEST_F(SiteMaintenanceTest, AddressFilesAreUtf8OnePerSiteAndRun)
{
    // People open these files with cat or an editor of a UTF-8 desktop; addresses may hold Chinese.
    SiteProfile a;
    a.domain = "中文.test";
    a.user = "admin";
    SiteProfile b = a;
    b.user = "editor";
    ArticleAddressBook book(runDir);
    // a and b differ only in user, so they get separate files, and the third append joins a's file
    // after its first line.
    ASSERT_TRUE(book.append(a, "http://中文.test/文章/1.html"));
    ASSERT_TRUE(book.append(b, "http://中文.test/2.html"));
    ASSERT_TRUE(book.append(a, "http://中文.test/3.html"));
    book.closeAll();
    const auto files = addressFiles();
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& f : files)
        texts.push_back(readFileBytes(f));
    // Sorted because the directory lists the two files in no fixed order.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{toUtf8("http://中文.test/2.html\r\n"),
                                               toUtf8("http://中文.test/文章/1.html\r\nhttp://中文.test/3.html\r\n")}));
}

TEST_F(SiteMaintenanceTest, AddressUsesTheHttpsSwitchAndNothingIsWrittenWithoutARow)
{
    // A hand-made index page. The address is the href of the second but3 link in the row holding
    // the title, and rows are read only inside a tb2 table.
    const std::string page = "<table class=\"tb2\"><tr><td>标题甲</td><td><a class=\"but3\" href=\"javascript:;\">e</a>"
                             "<a class=\"but3\" href=\"/index.php?show--cid-2-id-9.html\">v</a></td></tr>"
                             "<tr><td>标题乙</td><td><a class=\"but3\" href=\"javascript:;\">e</a></td></tr></table>";
    SiteProfile p;
    p.domain = "d.test";
    p.useHttps = true;
    // useHttps picks the scheme, and the domain is put before the relative href.
    EXPECT_EQ(articleAddressFromIndex(page, p, "标题甲"), "https://d.test/index.php?show--cid-2-id-9.html");
    EXPECT_EQ(articleAddressFromIndex(page, p, "标题乙"), ""); // no second link
    EXPECT_EQ(articleAddressFromIndex(page, p, "标题丙"), "");
    // A table of another class yields no address even though the title appears.
    EXPECT_EQ(articleAddressFromIndex("<table class=\"tb1\">标题甲</table>", p, "标题甲"), "");

    startFake();
    // The index cannot be fetched, so no address is found and the book creates no file.
    fake->setFault(fakes::FakeFault::ExpiredSession);
    ArticleAddressBook book(runDir);
    std::string answer;
    EXPECT_FALSE(recordArticleAddress(answer, *site, book, "x"));
    EXPECT_TRUE(addressFiles().empty());
}

TEST_F(SiteMaintenanceTest, IndexLookupComparesTitlesWithReferencesDecoded)
{
    loggedIn();
    // The titles hold & characters, quotes and tags, and one already holds the text "&amp;", which
    // must match only itself and not "A&B".
    const std::string titles[] = {"A&B标题", "引号\"标题\"", "<b>粗体</b>", "A&amp;B"};
    std::vector<int> ids;
    for (const std::string& t : titles)
        ids.push_back(fake->addArticle(2, toUtf8(t)));
    const std::string page = fetchArticleIndex(*site);
    ASSERT_NE(page.find("A&amp;B标题"), std::string::npos); // the page escapes what the title holds
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const IndexMatch m = matchArticleInIndex(page, site->profile(), titles[i]);
        EXPECT_EQ(m.result, IndexLookup::Found) << titles[i];
        EXPECT_EQ(m.address, "http://" + fake->host() + "/index.php?show--cid-2-id-" + std::to_string(ids[i]) + ".html");
    }
    EXPECT_EQ(matchArticleInIndex(page, site->profile(), "不存在").result, IndexLookup::NotFound);
    // An empty page counts as Unreadable rather than NotFound, and so does the page fetched after
    // the session expired.
    EXPECT_EQ(matchArticleInIndex("", site->profile(), "A&B标题").result, IndexLookup::Unreadable);

    fake->setFault(fakes::FakeFault::ExpiredSession);
    EXPECT_EQ(matchArticleInIndex(fetchArticleIndex(*site), site->profile(), "A&B标题").result, IndexLookup::Unreadable);
}

} // namespace
} // namespace sq::testing
