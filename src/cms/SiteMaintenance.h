#pragma once
// The further admin operations: sitemap refresh, recording a published article's public address,
// cache rebuild, category creation and deletion, article deletion.

#include "cms/CmsSite.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace sq {

// Asks the site to refresh its XML sitemap; the answer is ignored. (The caller writes the run-log
// line "刷新XML地图..".)
void refreshSitemap(CmsSite& site);

// The per-site article address files of one run: run directory + "文章地址/" + safeFileName(domain +
// "(" + user + ") " + opening time as "Y-M-D h-m-s") + ".txt". A site's file is created the first
// time it records an address and stays open until closeAll(). Safe to use from several threads.
class ArticleAddressBook {
public:
    explicit ArticleAddressBook(std::filesystem::path runDir);
    ~ArticleAddressBook();
    ArticleAddressBook(const ArticleAddressBook&) = delete;
    ArticleAddressBook& operator=(const ArticleAddressBook&) = delete;

    // Appends address + CR LF to the site's file, in UTF-8. False when the file cannot be opened or written.
    bool append(const SiteProfile& profile, const std::string& address);
    // The file of the site in this run (empty path when it has none open).
    std::filesystem::path fileOf(const SiteProfile& profile) const;
    void closeAll();

private:
    struct OpenFile {
        std::filesystem::path path;
        std::ofstream stream;
    };
    std::filesystem::path m_runDir;
    mutable std::mutex m_mutex;
    std::map<std::string, OpenFile> m_files;
};

// What the article index page says about a title.
enum class IndexLookup {
    Found,     // a row holds the title
    NotFound,  // the page lists articles, none with the title
    Unreadable // no article list in the answer (no answer, an error page, an expired login)
};
struct IndexMatch {
    IndexLookup result = IndexLookup::Unreadable;
    std::string address; // public address of the first matching row (may be empty when Found)
};

// Looks for the title in the rows of the article index page. A row matches when its HTML, with
// character references decoded, contains the title as the back end stored it (storedTitle; for a
// UTF-8 site also titleStoredFromRaw), so a title sent as it was given is found too; the page
// writes "A&B" as "A&amp;B". The
// address is the href of the row's second "but3" link behind the site's scheme and domain.
IndexMatch matchArticleInIndex(const std::string& indexPage, const SiteProfile& profile, const std::string& title);

// The public address of the first matching row; empty when no row matches or the link has no href.
std::string articleAddressFromIndex(const std::string& indexPage, const SiteProfile& profile,
                                    const std::string& title);

// Fetches the article index page of a logged-in site (the newest articles, one page).
std::string fetchArticleIndex(CmsSite& site);

// Fetches the article index (the page replaces `answer`), finds the article by its title and appends
// its public address to the site's address file. True when an address was recorded; `address`, when
// given, receives it (empty when none).
bool recordArticleAddress(std::string& answer, CmsSite& site, ArticleAddressBook& book, const std::string& title,
                          std::string* address = nullptr);

// Both cache rebuild requests, in order; the answers are ignored.
void rebuildCaches(CmsSite& site);

// One category to create: the eight slots of a line "name|alias|intro|SEO title|SEO keywords|SEO
// description|list or channel template|content template".
struct CategorySpec {
    std::string name, alias, intro, seoTitle, seoKeywords, seoDescription, listTemplate, contentTemplate;
};

// Splits a line at "|"; missing slots are empty.
CategorySpec parseCategorySpec(std::string_view line);
// Empty slots take their defaults: alias = the name's lower-case pinyin, intro and the three SEO
// slots = the name, list template "article_list.htm" (type 0) or "article_index.htm" (type 1),
// content template "article_show.htm". The alias keeps only what the back end accepts (letters,
// digits, "_", at most 50 characters); when nothing is left it is "cate".
CategorySpec withCategoryDefaults(CategorySpec spec, int type);
// The create-category form body (defaults applied, values encoded in the site's charset).
std::string createCategoryBody(int type, int parentId, const CategorySpec& spec, int siteEncoding);

// type 0 = list category, 1 = channel. True when the answer holds "\"保存成功\"". When the back end
// says the alias is taken (by another category or article) or reserved, the category is sent again
// with "_1", "_2", ... behind the alias, up to kCategoryAliasRetries times.
constexpr int kCategoryAliasRetries = 20;
bool createCategory(CmsSite& site, int type, int parentId, const CategorySpec& spec);
// True when the answer holds "\"删除完成\"".
bool deleteCategory(CmsSite& site, int cid);
// Deletes article id of category cid (its real category: the back end strips the article's
// comments, attachments and tag links before it reads the category, so a wrong cid leaves the
// article half deleted). True when the answer holds "\"删除成功！\"".
bool deleteArticle(CmsSite& site, int id, int cid);

} // namespace sq
