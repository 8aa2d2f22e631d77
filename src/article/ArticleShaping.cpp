#include "article/ArticleShaping.h"

#include "article/ArticleFiles.h"
#include "article/TextPieces.h"
#include "support/HtmlOutline.h"
#include "support/HtmlScanner.h"
#include "support/TagMasker.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <optional>

namespace sq {

namespace {

constexpr std::string_view kUsedMark = "{#}";

bool isMarkedUsed(std::string_view title)
{
    return title.substr(0, kUsedMark.size()) == kUsedMark;
}

TitlePool* sitePool(ArticleContext& ctx)
{
    const int i = ctx.site.titlePoolIndex;
    if (i < 1 || static_cast<std::size_t>(i) > ctx.pools.titlePools.size())
        return nullptr;
    return &ctx.pools.titlePools[static_cast<std::size_t>(i) - 1];
}

} // namespace

CustomTitleResult takeCustomTitle(ArticleContext& ctx, ArticleDraft& draft)
{
    SiteProfile& site = ctx.site;
    TitlePool* pool = sitePool(ctx);
    for (;;) {
        site.titleCursor += 1;
        const bool usedUp = site.titleCursor > site.titleCount || !pool;
        if (usedUp || ctx.stopping()) {
            if (usedUp)
                ctx.write("自定义标题使用完了");
            return usedUp ? CustomTitleResult::UsedUp : CustomTitleResult::Stopped;
        }
        const int k = site.customTitlesInOrder ? site.titleCursor : site.titleBag.pick(1, site.titleCount);
        // Reading the entry and marking it are one step under the lock: pools are shared between sites.
        const bool taken = withSharedLock(ctx, [&] {
            if (k < 1 || static_cast<std::size_t>(k) > pool->titles.size())
                return false;
            std::string& entry = pool->titles[static_cast<std::size_t>(k) - 1];
            if (isMarkedUsed(entry))
                return false;
            draft.customTitle = entry;
            if (site.customTitlesDeleteUsed)
                entry.insert(0, kUsedMark);
            return true;
        });
        if (taken) {
            draft.customTitleEntry = k;
            draft.title = draft.customTitle;
            return CustomTitleResult::Taken;
        }
    }
}

void giveBackCustomTitle(ArticleContext& ctx, const ArticleDraft& draft, bool lockHeld)
{
    if (!ctx.site.customTitles || !ctx.site.customTitlesDeleteUsed || draft.customTitleEntry < 1)
        return;
    TitlePool* pool = sitePool(ctx);
    if (!pool)
        return;
    const auto giveBack = [&] {
        const auto k = static_cast<std::size_t>(draft.customTitleEntry);
        if (k <= pool->titles.size())
            pool->titles[k - 1] = draft.customTitle;
    };
    if (lockHeld)
        giveBack();
    else
        withSharedLock(ctx, giveBack);
}

std::string unusedTitles(const TitlePool& pool)
{
    std::string out;
    for (const std::string& title : pool.titles) {
        if (isMarkedUsed(title))
            continue;
        if (!out.empty())
            out += "\r\n";
        out += title;
    }
    return out;
}

std::string untitledTitle()
{
    return "未命名标题";
}

std::string shapeBody(std::string_view text)
{
    const std::string styleInner = textBetween(text, "<style", "</style>");
    const std::string style = styleInner.empty() ? std::string() : "<style" + styleInner + "</style>";
    HtmlScanner scanner;
    ElementQuery query;
    query.innerOnly = true;
    std::string inner = scanner.findElements(text, "body", query);
    if (inner.empty())
        return style + std::string(text);
    return style + inner;
}

std::string readArticleBody(std::string_view path, int fileEncoding)
{
    return shapeBody(readArticleFile(path, fileEncoding));
}

namespace {

// text without the blanks of the first-line rules at both ends: spaces, tabs, full-width spaces and
// "&nbsp;".
std::string_view trimmedBlank(std::string_view text)
{
    static const std::string fullWidthSpace = "　";
    const auto blankAt = [&](std::string_view t, bool front) -> std::size_t {
        for (std::string_view b : {std::string_view(" "), std::string_view("\t"), std::string_view(fullWidthSpace),
                                   std::string_view("&nbsp;")}) {
            if (t.size() >= b.size() && (front ? t.substr(0, b.size()) : t.substr(t.size() - b.size())) == b)
                return b.size();
        }
        return 0;
    };
    for (std::size_t n; (n = blankAt(text, true)) != 0;)
        text.remove_prefix(n);
    for (std::size_t n; (n = blankAt(text, false)) != 0;)
        text.remove_suffix(n);
    return text;
}

} // namespace

FirstLineSplit splitFirstLine(std::string_view body)
{
    // Bytes that are not visible text: tags, comments, script and style elements, the head.
    const std::vector<MarkupSpan> spans = TagMasker::markupSpans(body);
    std::vector<char> hidden(body.size() + 1, 0);
    for (const MarkupSpan& span : spans)
        if (TagMasker::hidesText(span.kind))
            std::fill(hidden.begin() + static_cast<long>(span.begin), hidden.begin() + static_cast<long>(span.end), 1);
    std::string visible;
    for (std::size_t pos = 0; pos < body.size();) {
        const LineSpan line = lineAt(body, pos);
        visible.clear();
        for (std::size_t i = pos; i < line.end; ++i)
            if (!hidden[i])
                visible += body[i];
        const std::string_view text = trimmedBlank(visible);
        if (text.empty()) {
            pos = line.next;
            continue;
        }
        // The cut never splits markup: a line that ends inside an element or a comment takes it whole.
        std::size_t cut = std::min(line.next, body.size());
        for (const MarkupSpan& span : spans)
            if (span.begin < cut && cut < span.end && TagMasker::hidesText(span.kind))
                cut = span.end;
        // Style and script elements before the cut are not text: they stay in front of the rest.
        std::string rest;
        for (const MarkupSpan& span : spans)
            if (span.kind == MarkupSpan::RawText && span.end <= cut)
                rest.append(body.substr(span.begin, span.end - span.begin));
        rest.append(body.substr(cut));
        return {std::string(text), std::move(rest)};
    }
    return {};
}

namespace {

// The stretches of markup that hide text, disjoint and ascending (a head element takes in its tags).
std::vector<std::pair<std::size_t, std::size_t>> hidingStretches(const std::vector<MarkupSpan>& spans)
{
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const MarkupSpan& span : spans) {
        if (!TagMasker::hidesText(span.kind))
            continue;
        if (!out.empty() && span.begin < out.back().second)
            out.back().second = std::max(out.back().second, span.end);
        else
            out.emplace_back(span.begin, span.end);
    }
    return out;
}

// How the paragraph step reads the lines of a body that holds markup.
class ParagraphLines {
public:
    ParagraphLines(std::string_view body, const std::vector<MarkupSpan>& spans)
        : m_body(body), m_outline(body, spans), m_hiding(hidingStretches(spans))
    {
    }

    // A line [from, to) is text that gets its own paragraph when all of these hold:
    // - it holds no block element's tag, opening or end tag, in any letter case (a line such as
    //   "<h2>..</h2>", "</div>" or "<p>a</p><p>b</p>" already is, or belongs to, a block; a one-line
    //   HTML body thus stays as it is);
    // - it starts and ends outside tags, comments, script and style elements, and starts and ends in
    //   the same element, which is the top level or a block for paragraphs (div, section, blockquote,
    //   ...) outside any list or table: lines inside a p, a heading, a pre, an inline element that
    //   spans lines, or anywhere in a list or table (their cells and items keep their layout) stay as
    //   they are. Inline elements never closed by their own end tag (stray "<font>") count as not there;
    // - it holds visible text; a line of markup alone (an image, "<br>", a comment) stays as it is.
    //   A line without any markup is text as before, even when blank, except in a body with block
    //   elements, where a blank line is spacing between blocks and stays.
    bool isText(std::size_t from, std::size_t to) const
    {
        if (m_outline.hasBlockTagIn(from, to) || insideHiding(from) || insideHiding(to))
            return false;
        const int context = effectiveElement(from);
        if (context != effectiveElement(to) || !holdsParagraphs(context))
            return false;
        bool markup = false;
        auto stretch = std::upper_bound(m_hiding.begin(), m_hiding.end(), from,
                                        [](std::size_t o, const auto& h) { return o < h.second; });
        for (std::size_t i = from; i < to;) {
            const std::size_t stop = stretch == m_hiding.end() ? to : std::min(to, stretch->first);
            if (stop > i && !trimmedBlank(m_body.substr(i, stop - i)).empty())
                return true;
            if (stretch == m_hiding.end() || stretch->first >= to)
                break;
            markup = true;
            i = std::max(stop, stretch->second);
            ++stretch;
        }
        return !markup && !m_outline.hasBlocks();
    }

    // Empty lines are dropped, except where line breaks are content (pre, textarea).
    bool keepsEmptyLine(std::size_t at) const
    {
        for (int e = m_outline.elementAt(at); e >= 0; e = m_outline.elements()[static_cast<std::size_t>(e)].parent) {
            const std::string& name = m_outline.elements()[static_cast<std::size_t>(e)].name;
            if (name == "pre" || name == "textarea")
                return true;
        }
        return false;
    }

private:
    using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;

    bool insideHiding(std::size_t at) const
    {
        auto it = std::lower_bound(m_hiding.begin(), m_hiding.end(), std::make_pair(at, std::size_t{0}));
        return it != m_hiding.begin() && (it - 1)->first < at && at < (it - 1)->second;
    }

    // The top level, or a flow block outside lists and tables.
    bool holdsParagraphs(int context) const
    {
        for (int e = context; e >= 0; e = m_outline.elements()[static_cast<std::size_t>(e)].parent) {
            const HtmlElement& element = m_outline.elements()[static_cast<std::size_t>(e)];
            if (element.kind == ElementKind::NoText || element.name == "li" || element.name == "dd" ||
                element.name == "td" || element.name == "th" ||
                (e == context && element.kind != ElementKind::FlowBlock))
                return false;
        }
        return true;
    }

    int effectiveElement(std::size_t at) const
    {
        int e = m_outline.elementAt(at);
        while (e >= 0) {
            const HtmlElement& element = m_outline.elements()[static_cast<std::size_t>(e)];
            if (element.kind != ElementKind::Inline || element.closedByEndTag)
                break;
            e = element.parent;
        }
        return e;
    }

    std::string_view m_body;
    HtmlOutline m_outline;
    Stretches m_hiding;
};

} // namespace

std::string addParagraphTags(std::string_view body)
{
    const std::vector<MarkupSpan> spans = TagMasker::markupSpans(body);
    std::optional<ParagraphLines> lines;
    if (!spans.empty())
        lines.emplace(body, spans);
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    for (std::size_t pos = 0; pos < body.size();) {
        const LineSpan line = lineAt(body, pos);
        const std::size_t next = std::min(line.next, body.size());
        if (line.end == pos) {
            if (lines && lines->keepsEmptyLine(pos))
                out.append(body.substr(pos, next - pos));
        } else if (!lines || lines->isText(pos, line.end)) {
            out += "<p>";
            out.append(body.substr(pos, line.end - pos));
            out += "</p>\r\n";
        } else {
            out.append(body.substr(pos, next - pos)); // with its own line end
        }
        pos = line.next;
    }
    return out;
}

void applyFirstLineAndParagraphs(ArticleContext& ctx, ArticleDraft& draft)
{
    const SiteProfile& site = ctx.site;
    if (site.keywordMode == 4 || site.tagMode == 4 || site.firstLineTitle) {
        FirstLineSplit split = splitFirstLine(draft.body);
        draft.firstLine = std::move(split.firstLine);
        draft.body = std::move(split.rest);
        if (site.firstLineTitle)
            draft.title = draft.firstLine;
    }
    if (site.paragraphTags)
        draft.body = addParagraphTags(draft.body);
}

bool rewriteArticle(ArticleContext& ctx, ArticleDraft& draft)
{
    const int type = ctx.site.rewriteType;
    if (type < 1 || type > 3)
        return true;
    if (!ctx.services) {
        ctx.write("伪原创接口不可用，文章按原文更新");
        return true;
    }
    const TextServiceCall call = ctx.serviceCall();
    const std::string result = type == 3 ? ctx.services->rewriteQuenby(draft.title, draft.body, call)
                                         : ctx.services->rewrite5118(draft.title, draft.body, type - 1, call);
    if (!result.empty() || !ctx.services->skipOnRewriteFailure())
        return true;
    ctx.write("跳过更新：" + draft.title);
    ctx.write("跳过原因：伪原创字数超出，导致失败，并且没有启用截断或保留功能，又启用了失败跳过更新。");
    return false;
}

} // namespace sq
