#pragma once
// One article as it is prepared and sent: its file, texts and metadata. The article steps fill it,
// the publisher sends exactly what it holds, the engine records it; nothing of it lives in the site's
// profile.

#include <string>

namespace sq {

struct ArticleDraft {
    std::string path;
    std::string title;
    std::string body;
    std::string firstLine;
    // The custom title taken for this article and its 1-based entry in the title pool (0 = none), so a
    // failed publication can give it back.
    std::string customTitle;
    int customTitleEntry = 0;

    // Metadata: the category id (0 = none), SEO keywords and tags (joined by ","), author and URL alias.
    int categoryId = 0;
    std::string seoKeywords;
    std::string tags;
    std::string author;
    std::string alias;
};

} // namespace sq
