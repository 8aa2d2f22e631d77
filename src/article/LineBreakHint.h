#pragma once
// The hint for plain-text articles sent without paragraph tags: the back end shows the body as HTML,
// so line breaks in text without tags that break lines vanish and the article reads as one block.

#include "article/ArticleContext.h"

#include <string_view>

namespace sq {

// True when the site sends the body without paragraph tags and the body would lose its line breaks:
// visible text on more than one line and no tag that breaks lines (p, br, div, headings, lists,
// tables, pre and the like).
bool lineBreaksWillVanish(const SiteProfile& site, std::string_view body);

// Logs the hint for draft the first time it applies (given is the site's once-per-run flag).
void hintVanishingLineBreaks(const ArticleContext& ctx, const ArticleDraft& draft, bool& given);

} // namespace sq
