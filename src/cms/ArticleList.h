#pragma once
// Reading the admin article list ("index.php?u=article-index-page-N"): 20 articles a page, newest
// (highest id) first, each row with the article's id and category id, and the total count.

#include "cms/CmsSite.h"

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sq {

struct ArticleListPage {
    std::vector<std::pair<int, int>> rows; // (id, category id) in page order
    int total = 0;                         // the list's article count ("共 N 篇"), 0 when not shown
};

// The rows ("tr" elements) of the page's first "tb2" table, the list's table; false when the page
// has no such table (it is not an article list).
bool articleListRows(std::string_view page, std::vector<std::string>& rows);

// The rows of the first "tb2" table: id and category id from the row's delete link "del(id, cid)",
// else from its public link "show--cid-C-id-I". Rows with neither are skipped.
ArticleListPage parseArticleListPage(std::string_view page);

// The category id of every article whose id lies between low and high (both included), read from
// the list of a logged-in site. Only the pages that can hold those ids are fetched: a binary search
// for the first one, then page after page until the ids fall below low. A set stop flag or a page
// that cannot be read ends the search with what was found so far.
std::map<int, int> readArticleCategories(CmsSite& site, int low, int high, const std::atomic<bool>* stop = nullptr);

} // namespace sq
