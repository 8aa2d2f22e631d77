#pragma once
// The preparation of one article for publication, as one call: title and category from the file
// name, custom title, body, first line and paragraphs, metadata, rewriting, keyword insertion, alias.

#include "article/ArticleContext.h"

#include <string>
#include <string_view>

namespace sq {

enum class PrepareOutcome {
    Ready,        // the draft, metadata included, is ready to publish
    SiteFinished, // custom titles used up, or a stop was asked during the title pick: finish the site
    EmptyBody,    // the article is empty ("empty article" logged); not a failure
    Skipped,      // rewriting failed and the services say to skip (two lines logged); not a failure
};

// Prepares the article file at path into draft (draft is reset first). fileBytes, when given, are
// the file's bytes already read by the caller, so the file is not read a second time.
PrepareOutcome prepareArticle(ArticleContext& ctx, std::string_view path, ArticleDraft& draft,
                              const std::string* fileBytes = nullptr);

} // namespace sq
