/*
 * Decides whether a body sent without paragraph tags would lose its line breaks, and logs a hint
 * once. lineBreaksWillVanish walks the markup spans from TagMasker: the first tag whose lower-case
 * name is in the line-breaking list ends the check with false, and spans that hide text are masked
 * out. It then counts lines until two hold visible characters. hintVanishingLineBreaks runs that
 * check only while the site's flag is unset, and sets the flag before writing.
 */
#include "article/LineBreakHint.h"

#include "article/TextPieces.h"
#include "support/TagMasker.h"

#include <algorithm>
#include <cctype>

namespace sq {

namespace {

// The lower-case name of the tag that starts at text[0] ("<p ...>", "</DIV>", "<br/>").
std::string tagName(std::string_view tag)
{
    // Start after "<" and skip a closing slash, so "</DIV>" and "<div>" both give "div".
    std::size_t i = 1;
    if (i < tag.size() && tag[i] == '/')
        ++i;
    std::string name;
    // The name ends at the first non-alphanumeric byte, so "<br/>" gives "br" and "<h1 class=x>"
    // gives "h1".
    for (; i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])); ++i)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i])));
    return name;
}

bool breaksLines(const std::string& name)
{
    static const char* const names[] = {"p",       "br",     "div",    "h1",     "h2",      "h3",         "h4",
                                        "h5",      "h6",     "ul",     "ol",     "li",      "dl",         "dt",
                                        "dd",      "table",  "tr",     "pre",    "hr",      "blockquote", "section",
                                        "article", "header", "footer", "figure", "address", "textarea"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

} // namespace

bool lineBreaksWillVanish(const SiteProfile& site, std::string_view body)
{
    // With paragraph tags every text line becomes a paragraph, so no break vanishes.
    if (site.paragraphTags)
        return false;
    const std::vector<MarkupSpan> spans = TagMasker::markupSpans(body);
    std::vector<char> hidden(body.size(), 0);
    for (const MarkupSpan& span : spans) {
        if (span.kind == MarkupSpan::Tag && breaksLines(tagName(body.substr(span.begin, span.end - span.begin))))
            return false;
        // Bytes of spans that hide text are marked so their characters never count as visible
        // text.
        if (TagMasker::hidesText(span.kind))
            std::fill(hidden.begin() + static_cast<long>(span.begin), hidden.begin() + static_cast<long>(span.end), 1);
    }
    int linesWithText = 0;
    // Counting stops at two. For example, "a\r\n\r\nb" counts the "a" line, skips the blank one,
    // counts "b" and gives true.
    for (std::size_t pos = 0; pos < body.size() && linesWithText < 2;) {
        const LineSpan line = lineAt(body, pos);
        for (std::size_t i = pos; i < line.end; ++i) {
            const char c = body[i];
            if (!hidden[i] && c != ' ' && c != '\t') {
                ++linesWithText;
                break;
            }
        }
        pos = line.next;
    }
    return linesWithText >= 2;
}

void hintVanishingLineBreaks(const ArticleContext& ctx, const ArticleDraft& draft, bool& given)
{
    if (given || !lineBreaksWillVanish(ctx.site, draft.body))
        return;
    // The flag is set before writing, so later drafts of the same site return at the first check.
    given = true;
    const std::size_t slash = draft.path.rfind('/');
    const std::string name = slash == std::string::npos ? draft.path : draft.path.substr(slash + 1);
    ctx.write("提示：纯文本文章（如 " + name +
              "）的换行在网站上不会显示，整篇连成一段；勾选“加网页段落标签”即可按行分段（每次更新每个站点只提示一次）");
}

} // namespace sq
