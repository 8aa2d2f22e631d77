/*
 * Fills a draft's per-article metadata from the site profile: category id, SEO keywords and tags
 * (both through keywordsForMode), author, back-end size limits and URL alias. Random choices come
 * from ctx.rng, the site's bags and its list runs, so the order of calls decides the values drawn.
 * Keyword modes 4 and 5 read draft.firstLine and draft.categoryId, which must be set before
 * fillMetadata.
 */
#include "article/ArticleMetadata.h"

#include "app/CategoryTreeData.h"
#include "support/BuiltinDictionary.h"
#include "support/Pinyin.h"
#include "support/RandomText.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

namespace sq {

int chooseCategory(ArticleContext& ctx, ArticleDraft& draft, std::optional<int> fileNameCategory)
{
    SiteProfile& site = ctx.site;
    if (fileNameCategory) {
        draft.categoryId = *fileNameCategory;
    } else if (!site.categoryIdList.empty()) {
        // The bag gives a 1-based position, hence k - 1 as the index into the ticked ids.
        const int k = site.categoryBag.pick(1, static_cast<int>(site.categoryIdList.size()));
        draft.categoryId = site.categoryIdList[static_cast<std::size_t>(k) - 1];
    } else {
        draft.categoryId = 0;
    }
    return draft.categoryId;
}

std::string categoryName(const SiteProfile& site, int id)
{
    if (id == 0)
        return {};
    // The brackets keep ids apart: the mark "[1]" is not found inside "[12]".
    const std::string mark = "[" + std::to_string(id) + "]";
    for (const CategoryNode& node : parseCategoryTree(site.categoryTree)) {
        const long at = findText(node.caption, mark);
        // findText's result is read as 1-based, 0 meaning absent: in the caption "News[2]" the
        // mark is at 5 and the name is the first 4 characters, "News". The first caption holding
        // the mark wins.
        if (at > 0)
            return node.caption.substr(0, static_cast<std::size_t>(at) - 1);
    }
    return {};
}

std::string keywordsForMode(ArticleContext& ctx, const ArticleDraft& draft, int mode, ListSettingRun& group,
                            int countMin, int countMax)
{
    switch (mode) {
    case 0: {
        std::string out;
        if (group.count < 1)
            return out;
        // Each pick after the first is preceded by ","; an n below 1 leaves the text empty.
        const int n = randomBetween(countMin, countMax, ctx.rng);
        for (int i = 0; i < n; ++i) {
            if (!out.empty())
                out += ',';
            out += pickListItem(group, ctx.pools);
        }
        return out;
    }
    case 1: {
        const int n = randomBetween(countMin, countMax, ctx.rng);
        // The extractor's space-separated words become comma-separated.
        return replaceAll(extractBuiltinKeywords(draft.body + draft.title, n), " ", ",");
    }
    case 2:
        return draft.title;
    case 4:
        return draft.firstLine;
    case 5:
        return categoryName(ctx.site, draft.categoryId);
    case 6:
    case 7:
    case 8: {
        const int n = randomBetween(countMin, countMax, ctx.rng);
        if (!ctx.services) {
            static const char* const names[] = {"百度分词", "讯飞提词", "5118提词"};
            // names is indexed by mode - 6, which this branch keeps within 0..2; the article goes
            // on with an empty value.
            ctx.write(std::string("文本服务不可用：") + names[mode - 6] + "，内容留空");
            return {};
        }
        const TextServiceCall call = ctx.serviceCall();
        if (mode == 6)
            return ctx.services->baiduKeywords(draft.title, draft.body, n, call);
        if (mode == 7)
            return ctx.services->iflytekKeywords(draft.title, draft.body, n, call);
        return ctx.services->keywords5118(draft.title, draft.body, n, call);
    }
    default: // 3: left empty
        return {};
    }
}

void fillMetadata(ArticleContext& ctx, ArticleDraft& draft)
{
    SiteProfile& site = ctx.site;
    draft.seoKeywords.clear();
    // Keywords are drawn before tags, so their random draws come in this order.
    draft.seoKeywords = keywordsForMode(ctx, draft, site.keywordMode, site.keywordGroupRun, site.keywordCountMin,
                                        site.keywordCountMax);
    draft.tags.clear();
    draft.tags = keywordsForMode(ctx, draft, site.tagMode, site.tagGroupRun, site.tagCountMin, site.tagCountMax);
    draft.author = site.authorGroupRun.count >= 1 ? pickListItem(site.authorGroupRun, ctx.pools) : "admin";
}

std::string pinyinInitialsAlias(std::string_view title)
{
    const std::string initials = toPinyin(title, PinyinLower, true);
    std::string out;
    out.reserve(initials.size());
    // Character by character: a trail byte of a double-byte character may look like a Latin letter.
    for (std::size_t i = 0; i < initials.size();) {
        const std::size_t len = charLengthAt(initials, i);
        const char c = initials[i];
        // Only single-byte letters, "-", "_" and "," survive; digits, spaces and double-byte
        // characters are dropped.
        if (len == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == ','))
            out += c;
        i += len;
    }
    return out;
}

void applyBackEndLimits(ArticleDraft& draft)
{
    static_assert(BackEndLimits::title <= BackEndLimits::seoDescription, "the description is the title");
    draft.title = leftChars(draft.title, BackEndLimits::title);
    draft.author = leftChars(draft.author, BackEndLimits::author);
    draft.seoKeywords = leftChars(draft.seoKeywords, BackEndLimits::seoKeywords);
    // Tags are joined by ","; everything from the fifth comma on goes (a comma is never part of a
    // multi-byte character).
    std::size_t at = std::string::npos;
    // Finds the fifth comma: in "a,b,c,d,e,f" it is at 9 and the tags become "a,b,c,d,e". With
    // five or fewer tags a search fails, at ends as npos and nothing is cut.
    for (std::size_t kept = 0; kept < BackEndLimits::tags; ++kept) {
        at = draft.tags.find(',', at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos)
            break;
    }
    if (at != std::string::npos)
        draft.tags.erase(at);
}

void fillAlias(ArticleContext& ctx, ArticleDraft& draft)
{
    const SiteProfile& site = ctx.site;
    draft.alias.clear();
    // Any mode other than 1 or 2 leaves the alias empty.
    if (site.aliasMode == 1) {
        draft.alias = pinyinInitialsAlias(draft.title);
    } else if (site.aliasMode == 2) {
        const int count = randomBetween(site.aliasLettersMin, site.aliasLettersMax, ctx.rng);
        draft.alias = randomLetters(count, false, true, false, false, ctx.rng);
    }
}

} // namespace sq
