#include "article/KeywordInsertion.h"

#include "app/ShuffleBag.h"
#include "article/ArticleFiles.h"
#include "article/TextPieces.h"
#include "support/Decoder.h"
#include "support/HtmlOutline.h"
#include "support/RandomText.h"
#include "support/TagMasker.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>
#include <optional>

namespace sq {

namespace {

// Character indices (1-based) of a text: where each character starts, with CR LF as one character.
struct CharIndex {
    std::vector<std::size_t> starts; // starts[i] = byte offset of character i + 1; starts[d] = text size
    std::vector<long> spaces; // character indices of " ", ascending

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

// The single-byte character number ch (1-based) of text, or 0 for a multi-byte one or outside.
char singleByteChar(std::string_view text, const CharIndex& index, long ch)
{
    if (ch < 1 || ch > index.count())
        return 0;
    const std::size_t at = index.starts[static_cast<std::size_t>(ch) - 1];
    return index.starts[static_cast<std::size_t>(ch)] - at == 1 ? text[at] : 0;
}

bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True when gap g lies inside a Latin word or a number: between two letters or digits, or next to
// the point or comma of a number such as 3.14 or 1,000.
bool splitsWord(std::string_view text, const CharIndex& index, long g)
{
    const char a = singleByteChar(text, index, g);
    const char b = singleByteChar(text, index, g + 1);
    if (isAsciiAlnum(a) && isAsciiAlnum(b))
        return true;
    const auto mark = [](char c) { return c == '.' || c == ','; };
    return (isDigit(a) && mark(b) && isDigit(singleByteChar(text, index, g + 2))) ||
           (mark(a) && isDigit(b) && isDigit(singleByteChar(text, index, g - 1)));
}

// Which gaps (gap g = after character g, 0..d) may take an insertion: none strictly inside markup
// (tags, comments, script and style elements, the head, link elements, character references) when
// avoidTags, none inside a Latin word or a number when avoidLatinWords. Gap 0 and gap d are
// always open, except in HTML with block elements (with avoidTags): there only gaps where text stands
// in a block's text are open (HtmlOutline::takesText: inside a p, heading, li, td ..., never between
// "</p>" and "<p>" nor directly in ul, ol, table or tr), unless no gap at all is, when the rules above
// alone apply. For each gap also the nearest open gap at or before it and at or after it (-1: none).
struct OpenGaps {
    std::vector<char> dropsSpace; // moving out of the gap drops a trailing space: markup, outside text blocks
    std::vector<long> left, right;
    bool textBlocksOnly = false; // the HTML block rule applies

    OpenGaps(std::string_view text, const CharIndex& index, bool avoidLatinWords, bool avoidTags)
    {
        const long d = index.count();
        dropsSpace.assign(static_cast<std::size_t>(d) + 1, 0);
        std::vector<char> closed(static_cast<std::size_t>(d) + 1, 0);
        if (avoidTags) {
            const auto charOf = [&](std::size_t byte) { // 1-based character holding byte
                return static_cast<long>(std::upper_bound(index.starts.begin(), index.starts.end() - 1, byte) -
                                         index.starts.begin());
            };
            const std::vector<MarkupSpan> spans = TagMasker::markupSpans(text);
            long markedUpTo = 0; // spans nest: gaps below this are marked already
            for (const MarkupSpan& span : spans) {
                const long first = charOf(span.begin);
                const long last = charOf(span.end - 1);
                for (long g = std::max(first, markedUpTo); g < last; ++g)
                    dropsSpace[static_cast<std::size_t>(g)] = closed[static_cast<std::size_t>(g)] = 1;
                markedUpTo = std::max(markedUpTo, last);
            }
            if (avoidLatinWords)
                closeWordGaps(text, index, closed);
            const HtmlOutline outline(text, spans);
            if (outline.hasBlocks()) {
                const std::vector<char> inText = outline.takesTextAt(index.starts);
                for (std::size_t g = 0; g < closed.size() && !textBlocksOnly; ++g)
                    textBlocksOnly = inText[g] && !closed[g];
                for (std::size_t g = 0; textBlocksOnly && g < closed.size(); ++g)
                    if (!inText[g])
                        dropsSpace[g] = closed[g] = 1;
            }
        } else if (avoidLatinWords) {
            closeWordGaps(text, index, closed);
        }
        if (!textBlocksOnly)
            closed[0] = closed[static_cast<std::size_t>(d)] = 0;
        left.resize(closed.size());
        right.resize(closed.size());
        for (long g = 0, open = -1; g <= d; ++g)
            left[static_cast<std::size_t>(g)] = open = closed[static_cast<std::size_t>(g)] ? open : g;
        for (long g = d, open = -1; g >= 0; --g)
            right[static_cast<std::size_t>(g)] = open = closed[static_cast<std::size_t>(g)] ? open : g;
    }

private:
    static void closeWordGaps(std::string_view text, const CharIndex& index, std::vector<char>& closed)
    {
        for (long g = 1; g < index.count(); ++g)
            if (splitsWord(text, index, g))
                closed[static_cast<std::size_t>(g)] = 1;
    }
};

struct Insertion {
    long after; // insert after this character (0 = in front)
    std::string text;
};

// Where the last text of an HTML body (one with block elements) ends: the byte offset of the last gap
// outside markup where text stands in a block's text (the gaps insertIntoText would leave open,
// looked for from the end). None for a body without block elements or without such a gap.
std::optional<std::size_t> lastTextGap(std::string_view body)
{
    const std::vector<MarkupSpan> spans = TagMasker::markupSpans(body);
    const HtmlOutline outline(body, spans);
    if (!outline.hasBlocks())
        return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> markup; // spans, merged where they overlap
    for (const MarkupSpan& span : spans) {
        if (!markup.empty() && span.begin < markup.back().second)
            markup.back().second = std::max(markup.back().second, span.end);
        else
            markup.emplace_back(span.begin, span.end);
    }
    const CharIndex index(body);
    auto stretch = markup.rbegin();
    for (std::size_t g = index.starts.size(); g-- > 0;) {
        const std::size_t offset = index.starts[g];
        while (stretch != markup.rend() && stretch->first >= offset)
            ++stretch;
        if (stretch != markup.rend() && offset < stretch->second)
            continue; // strictly inside markup
        if (outline.takesText(offset))
            return offset;
    }
    return std::nullopt;
}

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

    std::optional<OpenGaps> gaps;
    if (avoidTags || avoidLatinWords)
        gaps.emplace(text, index, avoidLatinWords, avoidTags);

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
        if (gaps && gaps->left[static_cast<std::size_t>(h)] != h) {
            // Closed gap: out to the nearer open gap, measured from the characters around it as the
            // tag rule measures from "<" and ">" (ties go behind). Leaving markup, or a place outside
            // the text blocks, drops the space.
            const long before = gaps->left[static_cast<std::size_t>(h)];
            const long after = gaps->right[static_cast<std::size_t>(h)];
            if (gaps->dropsSpace[static_cast<std::size_t>(h)])
                trailingSpace = false;
            if (before < 0 || after < 0)
                h = before < 0 ? after : before;
            else
                h = (h - (before + 1) < after - h) ? before : after;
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
    if (site.keywordTagSync && !draft.tags.empty()) {
        for (std::string& tag : splitText(draft.tags, ","))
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
    if (collected.empty())
        return; // a drawn count of 0: nothing at all, not even the line break
    // A body with block elements is HTML: the tail must not stand between or after its blocks. Tail
    // keywords go, after their "<br>", at the end of the last text of a block (the end of the last
    // paragraph, list item or cell); tail blocks are paragraphs themselves and follow the body's last
    // block without the line break. A body without block elements takes the tail at its end as ever.
    if (blocks) {
        if (HtmlOutline(draft.body).hasBlocks()) {
            draft.body += collected;
            return;
        }
    } else if (const std::optional<std::size_t> at = lastTextGap(draft.body)) {
        draft.body.insert(*at, "<br>" + collected);
        return;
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
            // A piece that is HTML with blocks of its own stays as it is: wrapping it would put
            // blocks inside a paragraph.
            if (!text.empty())
                blocks.push_back(HtmlOutline(text).hasBlocks() ? std::string(text)
                                                               : "<p>　　" + std::string(text) + "</p>");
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
