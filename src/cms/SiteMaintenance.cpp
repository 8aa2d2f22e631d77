/*
 * Runs admin maintenance tasks for a logged-in site: sitemap refresh, cache rebuild, category
 * creation and deletion, and article deletion. It also finds a published article in the admin
 * article index and records its address. ArticleAddressBook keeps one open file per domain and
 * user for its lifetime, guarded by one mutex. recordArticleAddress ties these together: it
 * fetches the index, matches the title, and appends the found address to the site's file. Each
 * delete or create reports success only when its answer holds the expected confirmation text.
 */
#include "cms/SiteMaintenance.h"

#include "cms/AdminLogin.h"
#include "cms/AliasRules.h"
#include "cms/ArticleList.h"
#include "cms/StoredText.h"
#include "support/Codecs.h"
#include "support/HtmlScanner.h"
#include "support/Pinyin.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"
#include "support/TimeFormat.h"

namespace sq {

void refreshSitemap(CmsSite& site)
{
    RequestOptions options;
    options.postText = "process_sitemap=on";
    adminRequest(site, "/index.php?u=sitemap-index-ajax-1", options);
}

ArticleAddressBook::ArticleAddressBook(std::filesystem::path runDir) : m_runDir(std::move(runDir)) {}

ArticleAddressBook::~ArticleAddressBook()
{
    closeAll();
}

bool ArticleAddressBook::append(const SiteProfile& profile, const std::string& address)
{
    std::lock_guard lock(m_mutex);
    // The newline separates domain and user, so pairs like "ab"/"c" and "a"/"bc" get different
    // keys.
    const std::string key = profile.domain + "\n" + profile.user;
    auto it = m_files.find(key);
    if (it == m_files.end()) {
        const std::filesystem::path dir = m_runDir / toUtf8("文章地址");
        std::error_code ec;
        // A directory error is ignored here; it shows up as the open failing below.
        std::filesystem::create_directories(dir, ec);
        OpenFile file;
        file.path = runFilePath(dir, profile.rowText() + " " + formatTime(TimeDateAndClock, "-") + ".txt");
        file.stream.open(file.path, std::ios::binary | std::ios::trunc);
        // No entry is stored on failure, so the next append for this site tries to open a file
        // again.
        if (!file.stream)
            return false;
        it = m_files.emplace(key, std::move(file)).first;
    }
    it->second.stream << toUtf8(address) << "\r\n"; // for people and other programs: UTF-8
    // Each line is flushed at once, so the file can be read while the run goes on. The result
    // reflects this write.
    it->second.stream.flush();
    return static_cast<bool>(it->second.stream);
}

std::filesystem::path ArticleAddressBook::fileOf(const SiteProfile& profile) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(profile.domain + "\n" + profile.user);
    // An empty path means nothing has been appended for this site since the book was made or last
    // closed.
    return it == m_files.end() ? std::filesystem::path() : it->second.path;
}

void ArticleAddressBook::closeAll()
{
    std::lock_guard lock(m_mutex);
    // Destroying the streams closes the files. A later append for the same site starts a new file
    // with a new time in its name.
    m_files.clear();
}

IndexMatch matchArticleInIndex(const std::string& indexPage, const SiteProfile& profile, const std::string& title)
{
    IndexMatch match;
    std::vector<std::string> rows;
    // When the page has no parsable list, the match keeps IndexMatch's default result rather than
    // NotFound.
    if (!articleListRows(indexPage, rows))
        return match;
    match.result = IndexLookup::NotFound;
    // The list shows the title as the back end stored it: as this client sends it, or, for an
    // article an earlier version sent unchanged, with "????" for each character beyond U+FFFF.
    const std::string stored = storedTitle(title, profile.siteEncoding);
    // The two titles differ only for a UTF-8 site. Otherwise the second search is skipped.
    const std::string storedFromRaw = profile.siteEncoding == 0 ? titleStoredFromRaw(title) : stored;
    if (stored.empty() && storedFromRaw.empty())
        return match;
    for (const std::string& row : rows) {
        const std::string text = decodeHtmlEntities(row);
        const bool holds = (!stored.empty() && findText(text, stored) >= 0) ||
                           (storedFromRaw != stored && !storedFromRaw.empty() && findText(text, storedFromRaw) >= 0);
        if (!holds)
            continue;
        // The first matching row decides the result. A row without the link still counts as Found,
        // with an empty address.
        match.result = IndexLookup::Found;
        HtmlScanner linkScanner;
        ElementQuery linkQuery;
        linkQuery.attrNames = {"class"};
        linkQuery.attrValues = {"but3"};
        // The link is the anchor of class "but3" that ElementQuery selects with nth = 2.
        linkQuery.nth = 2;
        const std::string link = linkScanner.findElements(row, "a", linkQuery);
        const std::string href = link.empty() ? std::string() : linkScanner.attributeValue(link, "href");
        if (!href.empty())
            match.address = std::string(profile.useHttps ? "https" : "http") + "://" + profile.domain + href;
        return match;
    }
    return match;
}

std::string articleAddressFromIndex(const std::string& indexPage, const SiteProfile& profile,
                                    const std::string& title)
{
    return matchArticleInIndex(indexPage, profile, title).address;
}

std::string fetchArticleIndex(CmsSite& site)
{
    RequestOptions options;
    options.timeoutSeconds = 20;
    // The millisecond stamp makes each request's address differ.
    return adminRequest(site, "/index.php?u=article-index&r=" + std::to_string(currentTimeMillis()), options).body;
}

bool recordArticleAddress(std::string& answer, CmsSite& site, ArticleAddressBook& book, const std::string& title,
                          std::string* address)
{
    // The index page is handed back through answer even when no address is found. *address gets
    // the found address even if the book cannot store it.
    answer = fetchArticleIndex(site);
    const std::string found = articleAddressFromIndex(answer, site.profile(), title);
    if (address)
        *address = found;
    return !found.empty() && book.append(site.profile(), found);
}

void rebuildCaches(CmsSite& site)
{
    RequestOptions first;
    first.postText = "re_cate=1&re_table=1";
    // The two requests are sent in this order, and neither answer is checked.
    adminRequest(site, "/index.php?u=tool-rebuild-ajax-1", first);
    RequestOptions second;
    second.postText = "dbcache=1&filecache=1";
    adminRequest(site, "/index.php?u=tool-index-ajax-1", second);
}

CategorySpec parseCategorySpec(std::string_view line)
{
    const std::vector<std::string> parts = splitText(line, "|");
    // Missing parts become empty and parts past the eighth are ignored. For example, "a|b" leaves
    // six fields empty.
    auto slot = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    return {slot(0), slot(1), slot(2), slot(3), slot(4), slot(5), slot(6), slot(7)};
}

CategorySpec withCategoryDefaults(CategorySpec spec, int type)
{
    // Without an alias, the name's lower-case pinyin is used. When acceptedAlias leaves nothing,
    // the alias falls back to "cate".
    spec.alias = acceptedAlias(spec.alias.empty() ? toPinyin(spec.name, PinyinLower) : spec.alias);
    if (spec.alias.empty())
        spec.alias = "cate";
    for (std::string* slot : {&spec.intro, &spec.seoTitle, &spec.seoKeywords, &spec.seoDescription}) {
        if (slot->empty())
            *slot = spec.name;
    }
    // Type 1 gets the index template; every other type gets the list template.
    if (spec.listTemplate.empty())
        spec.listTemplate = type == 1 ? "article_index.htm" : "article_list.htm";
    if (spec.contentTemplate.empty())
        spec.contentTemplate = "article_show.htm";
    return spec;
}

std::string createCategoryBody(int type, int parentId, const CategorySpec& given, int siteEncoding)
{
    const CategorySpec spec = withCategoryDefaults(given, type);
    auto enc = [siteEncoding](const std::string& v) { return encodeFormValue(v, siteEncoding); };
    // An empty cid asks for a new category. Every value is encoded in the site's charset.
    return "cid=&mid=2&type=" + std::to_string(type) + "&upid=" + std::to_string(parentId) + "&name=" + enc(spec.name) +
           "&alias=" + enc(spec.alias) + "&intro=" + enc(spec.intro) + "&page_content=&orderby=0&seo_title=" +
           enc(spec.seoTitle) + "&seo_keywords=" + enc(spec.seoKeywords) + "&seo_description=" +
           enc(spec.seoDescription) + "&cate_tpl=" + enc(spec.listTemplate) + "&show_tpl=" + enc(spec.contentTemplate);
}

bool createCategory(CmsSite& site, int type, int parentId, const CategorySpec& given)
{
    CategorySpec spec = withCategoryDefaults(given, type);
    const std::string alias = spec.alias;
    for (int retry = 0;; ++retry) {
        RequestOptions options;
        options.postText = createCategoryBody(type, parentId, spec, site.profile().siteEncoding);
        const std::string answer = adminRequest(site, "/index.php?u=category-set-ajax-1", options).body;
        if (answer.find("\"保存成功\"") != std::string::npos)
            return true;
        // Only an alias-taken answer leads to another try, allowing at most kCategoryAliasRetries
        // + 1 requests. Any other answer ends with false at once.
        if (retry == kCategoryAliasRetries || !aliasRefusedAsTaken(answer))
            return false;
        // The suffix is always added to the original alias, so tries carry suffixes 1, 2, … rather
        // than stacking them.
        spec.alias = aliasWithSuffix(alias, std::to_string(retry + 1));
    }
}

bool deleteCategory(CmsSite& site, int cid)
{
    RequestOptions options;
    options.postText = "cid=" + std::to_string(cid);
    // Only the quoted confirmation text counts as success. No answer, or any other answer, gives
    // false.
    return adminRequest(site, "/index.php?u=category-del-ajax-1", options).body.find("\"删除完成\"") != std::string::npos;
}

bool deleteArticle(CmsSite& site, int id, int cid)
{
    RequestOptions options;
    options.postText = "id=" + std::to_string(id) + "&cid=" + std::to_string(cid);
    return adminRequest(site, "/index.php?u=article-del-ajax-1", options).body.find("\"删除成功！\"") != std::string::npos;
}

} // namespace sq
