#pragma once
// Per-article metadata filled into the draft: category id, SEO keywords, tags, author and URL alias.

#include "article/ArticleContext.h"

#include <optional>
#include <string>
#include <string_view>

namespace sq {

// draft.categoryId: the file name's category mark, else a ticked category from the site's category
// bag, else 0. Returns it.
int chooseCategory(ArticleContext& ctx, ArticleDraft& draft, std::optional<int> fileNameCategory);

// Name of category id in the site's category tree data: the caption holding "[" + id + "]", up to
// that mark. Empty for id 0 or an unknown id.
std::string categoryName(const SiteProfile& site, int id);

// Keywords by mode (0 group list, 1 built-in extractor, 2 title, 3 empty, 4 first line, 5 category
// name, 6 Baidu, 7 iFlytek, 8 5118), with N drawn from [countMin, countMax].
std::string keywordsForMode(ArticleContext& ctx, const ArticleDraft& draft, int mode, ListSettingRun& group,
                            int countMin, int countMax);

// draft.seoKeywords, draft.tags and draft.author, in that order.
void fillMetadata(ArticleContext& ctx, ArticleDraft& draft);

// The pinyin initials of a title, keeping only a-z, A-Z, "-", "_" and ",".
std::string pinyinInitialsAlias(std::string_view title);

// The back end's column sizes (characters). It cuts longer values itself, and an article whose title
// was cut is never found again by its title, so every value is cut here, on a character boundary,
// before it is sent. The SEO description sent is the title, which stays within its limit.
struct BackEndLimits {
    static constexpr long title = 80;
    static constexpr long author = 20;
    static constexpr long seoKeywords = 80;
    static constexpr long seoDescription = 255;
    static constexpr std::size_t tags = 5;
};

// Cuts the title, author and SEO keywords to their limits and keeps the first five tags. The address
// of the published article is then looked up with the title as sent.
void applyBackEndLimits(ArticleDraft& draft);

// draft.alias by the site's alias mode (0 empty, 1 pinyin initials of the title, 2 random letters).
void fillAlias(ArticleContext& ctx, ArticleDraft& draft);

} // namespace sq
