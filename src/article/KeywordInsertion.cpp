#include "article/KeywordInsertion.h"

#include "app/ShuffleBag.h"
#include "article/ArticleFiles.h"
#include "article/TextPieces.h"
#include "support/Decoder.h"
#include "support/RandomText.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>

namespace sq {

namespace {

// Character indices (1-based) of a text: where each character starts, with CR LF as one character.
struct CharIndex {
    std::vector<std::size_t> starts; // starts[i] = byte offset of character i + 1; starts[d] = text size
    std::vector<long> spaces, opens, closes; // character indices of " ", "<" and ">", ascending

    explicit CharIndex(std::string_view text)
    {
        starts.reserve(text.size() + 1);
        std::size_t i = 0;
        while (i < text.size()) {
            starts.push_back(i);
            const long index = static_cast<long>(starts.size());
            const char c = text[i];
            if (c == ' ')
                spaces.push_back(index);
            else if (c == '<')
                opens.push_back(index);
            else if (c == '>')
                closes.push_back(index);
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                i += 2;
            else
                i += charLengthAt(text, i);
        }
        starts.push_back(text.size());
    }
    long count() const { return static_cast<long>(starts.size()) - 1; }
};

// Last entry <= h, or 0 when there is none.
long lastAtOrBefore(const std::vector<long>& v, long h)
{
    auto it = std::upper_bound(v.begin(), v.end(), h);
    return it == v.begin() ? 0 : *(it - 1);
}

// First entry > h, or 0 when there is none.
long firstAfter(const std::vector<long>& v, long h)
{
    auto it = std::upper_bound(v.begin(), v.end(), h);
    return it == v.end() ? 0 : *it;
}

struct Insertion {
    long after; // insert after this character (0 = in front)
    std::string text;
};

} // namespace

std::string insertIntoText(std::string_view text, bool avoidLatinWords, bool avoidTags, std::string_view keyword,
                           int times, const std::vector<std::string>& keywordList)
{
    if (text.empty())
        return {};
    const CharIndex index(text);
    const long d = index.count();
    const std::size_t count =
        !keywordList.empty() ? keywordList.size() : static_cast<std::size_t>(times <= 0 ? 1 : times);

    std::vector<Insertion> insertions;
    insertions.reserve(count);
    ShuffleBag positions; // a fresh non-repeating picker over 1..d for this call
    for (std::size_t k = 0; k < count; ++k) {
        Insertion ins{positions.pick(1, static_cast<int>(d)), std::string(keywordList.empty() ? keyword : std::string_view(keywordList[k]))};
        long& h = ins.after;
        bool trailingSpace = false;
        if (avoidLatinWords) {
            const std::size_t at = index.starts[static_cast<std::size_t>(h) - 1];
            const bool single = index.starts[static_cast<std::size_t>(h)] - at == 1;
            char c = text[at];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (single && ((c >= 'a' && c <= 'z') || c == ' ')) {
                if (c != ' ') {
                    const long before = lastAtOrBefore(index.spaces, h);
                    const long after = firstAfter(index.spaces, h);
                    if (before && after)
                        h = (h - before < after - h) ? before : after;
                    else if (before || after)
                        h = before ? before : after;
                }
                trailingSpace = true;
            }
        }
        if (avoidTags) {
            const long open = lastAtOrBefore(index.opens, h);
            const long closeBefore = lastAtOrBefore(index.closes, h);
            const long close = firstAfter(index.closes, h);
            const long nextOpen = firstAfter(index.opens, h);
            const bool insideTag = open && close && closeBefore < open && (!nextOpen || close < nextOpen);
            if (insideTag) {
                h = (h - open < close - h) ? open - 1 : close;
                trailingSpace = false;
            }
        }
        if (trailingSpace)
            ins.text += ' ';
        insertions.push_back(std::move(ins));
    }
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion& a, const Insertion& b) { return a.after < b.after; });

    std::string out;
    std::size_t extra = 0;
    for (const Insertion& ins : insertions)
        extra += ins.text.size();
    out.reserve(text.size() + extra);
    std::size_t copied = 0;
    for (const Insertion& ins : insertions) {
        const std::size_t offset = index.starts[static_cast<std::size_t>(ins.after)];
        out.append(text.substr(copied, offset - copied));
        out += ins.text;
        copied = offset;
    }
    out.append(text.substr(copied));
    return out;
}

void insertBodyKeywords(ArticleContext& ctx, ArticleDraft& draft)
{
    SiteProfile& site = ctx.site;
    if (!site.bodyKeywordInsert)
        return;
    std::vector<std::string> synced;
    if (site.keywordTagSync && !site.articleTags.empty()) {
        for (std::string& tag : splitText(site.articleTags, ","))
            if (!tag.empty())
                synced.push_back(std::move(tag));
    }
    if (!synced.empty()) {
        draft.body = insertIntoText(draft.body, true, true, {}, 0, synced);
        return;
    }
    ListSettingRun& list = site.bodyKeywordRun;
    if (list.count < 1)
        return;
    const int n = randomBetween(site.bodyInsertCountMin, site.bodyInsertCountMax, ctx.rng);
    if (site.bodyKeywordChangeEach) {
        std::vector<std::string> keywords;
        for (int i = 0; i < n; ++i)
            keywords.push_back(pickListItem(list, ctx.pools));
        if (!keywords.empty())
            draft.body = insertIntoText(draft.body, true, true, {}, 0, keywords);
    } else {
        const std::string keyword = pickListItem(list, ctx.pools);
        if (n >= 1)
            draft.body = insertIntoText(draft.body, true, true, keyword, n, {});
    }
}

void insertTailItems(ArticleContext& ctx, ArticleDraft& draft)
{
    SiteProfile& site = ctx.site;
    if (!site.tailKeywordInsert)
        return;
    ListSettingRun& list = site.tailKeywordRun;
    const bool blocks = site.tailArticleBlock;
    const int count = blocks ? static_cast<int>(site.tailBlocks.size()) : list.count;
    if (count < 1)
        return;
    const auto next = [&]() -> std::string {
        if (!blocks)
            return pickListItem(list, ctx.pools);
        const int k = list.bag.pick(1, count);
        return site.tailBlocks[static_cast<std::size_t>(k) - 1];
    };
    const int n = randomBetween(site.tailInsertCountMin, site.tailInsertCountMax, ctx.rng);
    std::string collected;
    if (site.tailKeywordChangeEach) {
        for (int i = 0; i < n; ++i)
            collected += next() + " ";
    } else {
        const std::string item = next() + " ";
        const int m = randomBetween(site.tailInsertCountMin, site.tailInsertCountMax, ctx.rng);
        for (int i = 0; i < m; ++i)
            collected += item;
    }
    draft.body += "<br>";
    draft.body += collected;
}

void insertTitleKeyword(ArticleContext& ctx, ArticleDraft& draft)
{
    SiteProfile& site = ctx.site;
    if (!site.titleKeywordInsert || site.titleKeywordRun.count < 1)
        return;
    if (site.titleInsertProbability < randomBetween(1, 100, ctx.rng))
        return;
    const std::string keyword = pickListItem(site.titleKeywordRun, ctx.pools);
    switch (site.titleInsertPosition) {
    case 0:
        draft.title = keyword + site.titleInsertSeparator + draft.title;
        break;
    case 1:
        draft.title = draft.title + site.titleInsertSeparator + keyword;
        break;
    default:
        draft.title = insertIntoText(draft.title, true, false, keyword, 1, {});
        break;
    }
}

void insertKeywords(ArticleContext& ctx, ArticleDraft& draft)
{
    insertBodyKeywords(ctx, draft);
    insertTailItems(ctx, draft);
    insertTitleKeyword(ctx, draft);
}

std::string expandBlockSeparator(std::string_view separator)
{
    if (separator.empty())
        return "\r\n";
    return replaceAll(separator, "\\n", "\r\n");
}

std::vector<std::string> loadTailBlocks(const std::vector<std::string>& paths, std::string_view separator)
{
    const std::string sep = expandBlockSeparator(separator);
    std::vector<std::string> blocks;
    const auto cut = [&](const std::string& file) {
        for (const std::string& piece : splitText(decodeText(file), sep)) {
            // Blank pieces (a separator at the very end, line breaks around it) give no block.
            const std::string_view text = trimmed(piece, true);
            if (!text.empty())
                blocks.push_back("<p>　　" + std::string(text) + "</p>");
        }
    };
    for (const std::string& line : paths) {
        const std::string path(trimmed(line));
        if (path.empty())
            continue;
        if (isExistingDirectory(path)) {
            for (const std::string& file : listArticleFiles(path, "*.htm|*.txt"))
                cut(file);
        } else {
            cut(path);
        }
    }
    return blocks;
}

} // namespace sq
