/*
 * Prepares one article by running its steps in a fixed order, each reading what earlier steps left
 * in the draft. It stops early with an outcome that tells the caller why.
 */
#include "article/ArticlePipeline.h"

#include "article/ArticleFiles.h"
#include "article/ArticleMetadata.h"
#include "article/ArticleShaping.h"
#include "article/KeywordInsertion.h"
#include "support/Decoder.h"

namespace sq {

PrepareOutcome prepareArticle(ArticleContext& ctx, std::string_view path, ArticleDraft& draft,
                              const std::string* fileBytes)
{
    SiteProfile& site = ctx.site;
    draft = ArticleDraft{};
    draft.path = std::string(path);

    FileNameTitle fromName = titleFromFileName(path);
    draft.title = std::move(fromName.title);
    chooseCategory(ctx, draft, fromName.categoryId);

    // Any result but Taken ends the site. The category from the file name is already set by then.
    if (site.customTitles && takeCustomTitle(ctx, draft) != CustomTitleResult::Taken)
        return PrepareOutcome::SiteFinished;
    if (draft.title.empty())
        draft.title = untitledTitle();

    draft.body = fileBytes ? shapeBody(decodeBytes(*fileBytes, site.fileEncoding))
                           : readArticleBody(path, site.fileEncoding);
    if (draft.body.empty()) {
        ctx.write("文章内容为空：" + draft.path);
        return PrepareOutcome::EmptyBody;
    }
    // The first line is split off before fillMetadata, whose mode 4 reads it. Limits come after
    // rewriting and keyword insertion, so they cut the values as sent.
    applyFirstLineAndParagraphs(ctx, draft);
    fillMetadata(ctx, draft);
    if (!rewriteArticle(ctx, draft))
        return PrepareOutcome::Skipped;
    insertKeywords(ctx, draft);
    applyBackEndLimits(draft);
    fillAlias(ctx, draft);
    return PrepareOutcome::Ready;
}

} // namespace sq
