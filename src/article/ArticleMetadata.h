#pragma once
// Per-article metadata filled into the site's run state: category id, SEO keywords, tags, author and
// URL alias.

#include "article/ArticleContext.h"

#include <optional>
#include <string>
#include <string_view>

namespace sq {

// currentCategoryId: the file name's category mark, else a ticked category from the site's category
// bag, else 0.
int chooseCategory(ArticleContext& ctx, std::optional<int> fileNameCategory);

// Name of category id in the site's category tree data: the caption holding "[" + id + "]", up to
// that mark. Empty for id 0 or an unknown id.
std::string categoryName(const SiteProfile& site, int id);

// Keywords by mode (0 group list, 1 built-in extractor, 2 title, 3 empty, 4 first line, 5 category
// name, 6 Baidu, 7 iFlytek, 8 5118), with N drawn from [countMin, countMax].
std::string keywordsForMode(ArticleContext& ctx, const ArticleDraft& draft, int mode, ListSettingRun& group,
                            int countMin, int countMax);

// articleSeoKeywords, articleTags and articleAuthor, in that order.
void fillMetadata(ArticleContext& ctx, const ArticleDraft& draft);

// The pinyin initials of a title, keeping only a-z, A-Z, "-", "_" and ",".
std::string pinyinInitialsAlias(std::string_view title);

// articleAlias by the site's alias mode (0 empty, 1 pinyin initials of the title, 2 random letters).
void fillAlias(ArticleContext& ctx, const ArticleDraft& draft);

} // namespace sq
