/*
 * Turns admin article-list pages into (id, category id) pairs and uses them to find the categories
 * of an id range. articleListRows isolates the rows, parseArticleListPage pulls the ids out of
 * each row, and readArticleCategories fetches pages through a per-call cache. It binary-searches
 * for the first page that can hold the range and then walks forward. The search depends on the
 * list being ordered by falling id.
 */
#include "cms/ArticleList.h"

#include "support/HtmlScanner.h"
#include "support/RegexObject.h"

#include <algorithm>
#include <climits>

namespace sq {

namespace {

int smallestId(const ArticleListPage& page)
{
    // An empty page gives INT_MAX, which is never <= high, so the search treats it as lying before
    // the range.
    int smallest = INT_MAX;
    for (const auto& row : page.rows)
        smallest = std::min(smallest, row.first);
    return smallest;
}

} // namespace

bool articleListRows(std::string_view page, std::vector<std::string>& rows)
{
    rows.clear();
    HtmlScanner scanner;
    ElementQuery tableQuery;
    tableQuery.attrNames = {"class"};
    tableQuery.attrValues = {"tb2"};
    const std::string table = scanner.findElements(page, "table", tableQuery);
    if (table.empty())
        return false;
    ElementQuery rowQuery;
    rowQuery.nth = -1;
    scanner.findElements(table, "tr", rowQuery);
    // Element indexes run from 1 to elementCount.
    for (int i = 1; i <= scanner.elementCount(); ++i)
        rows.push_back(scanner.elementText(i));
    return true;
}

ArticleListPage parseArticleListPage(std::string_view page)
{
    ArticleListPage out;
    RegexObject total("共\\s*<font[^>]*>\\s*(\\d+)\\s*</font>\\s*篇", true, true, false);
    if (total.execute(page) > 0)
        out.total = std::atoi(total.subMatch(1, 1).c_str());

    std::vector<std::string> rows;
    articleListRows(page, rows);
    RegexObject delLink("del\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)", true, true, false);
    RegexObject showLink("show--cid-(\\d+)-id-(\\d+)", true, true, false);
    for (const std::string& row : rows) {
        if (delLink.execute(row) > 0)
            out.rows.emplace_back(std::atoi(delLink.subMatch(1, 1).c_str()), std::atoi(delLink.subMatch(1, 2).c_str()));
        else if (showLink.execute(row) > 0)
            out.rows.emplace_back(std::atoi(showLink.subMatch(1, 2).c_str()),
                                  std::atoi(showLink.subMatch(1, 1).c_str()));
    }
    return out;
}

std::map<int, int> readArticleCategories(CmsSite& site, int low, int high, const std::atomic<bool>* stop)
{
    // Swapping lets callers pass the bounds in either order.
    if (low > high)
        std::swap(low, high);
    std::map<int, int> found;
    // A std::map keeps references stable across inserts, so the references fetch returns stay
    // valid while later pages are cached, and a page read by the search is never fetched twice.
    std::map<int, ArticleListPage> pages;
    auto fetch = [&](int number) -> const ArticleListPage& {
        auto it = pages.find(number);
        if (it == pages.end()) {
            RequestOptions options;
            options.timeoutSeconds = 20;
            const std::string answer =
                adminRequest(site, "/index.php?u=article-index-page-" + std::to_string(number), options).body;
            it = pages.emplace(number, parseArticleListPage(answer)).first;
        }
        return it->second;
    };
    auto stopped = [stop] { return stop && stop->load(); };

    const ArticleListPage& first = fetch(1);
    if (first.rows.empty())
        return found;
    const int perPage = static_cast<int>(first.rows.size());
    // A missing total (0) counts as one full page. With total 45 and 20 rows a page, there are 3
    // pages.
    const int total = std::max(first.total, perPage);
    const int pageCount = (total + perPage - 1) / perPage;

    // Ids fall from page to page: find the first page whose smallest id is not above high.
    int lo = 1, hi = smallestId(first) <= high ? 1 : pageCount;
    while (lo < hi && !stopped()) {
        const int mid = lo + (hi - lo) / 2;
        const ArticleListPage& page = fetch(mid);
        if (page.rows.empty())
            return found;
        if (smallestId(page) <= high)
            hi = mid;
        else
            lo = mid + 1;
    }
    for (int number = lo; number <= pageCount && !stopped(); ++number) {
        const ArticleListPage& page = fetch(number);
        if (page.rows.empty())
            break;
        for (const auto& [id, cid] : page.rows)
            if (id >= low && id <= high)
                found[id] = cid;
        // Later pages hold only smaller ids. For low 30 and high 50 with pages of 100..81, 80..61,
        // 60..41 and 40..21, the search lands on page 3, and the scan reads pages 3 and 4,
        // stopping after page 4 because 21 <= 30.
        if (smallestId(page) <= low)
            break;
    }
    return found;
}

} // namespace sq
