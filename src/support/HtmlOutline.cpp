/*
 * Builds, from the tag spans of an HTML text, an outline of which element encloses each offset and
 * whether text at an offset sits where text is taken. build walks the tags once with a stack of
 * open elements, closes elements by their end tags or by the implicit rules browsers apply to p,
 * li, dt and dd, td and th, tr, table sections and option, and records the offset at each tag
 * where the innermost open element may change. It then cuts the text at block tags into runs and
 * marks the runs that hold visible, non-blank text. The queries find an offset's change and run by
 * binary search (or by a forward merge in takesTextAt), climb to the nearest non-inline element
 * and decide from its kind, or else from the run.
 */
#include "support/HtmlOutline.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

namespace sq {

namespace {

// A linear search; the lists passed are short literal lists.
bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Blank text: ASCII white space, the full-width space and "&nbsp;".
std::size_t blankLength(std::string_view text, std::size_t at)
{
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
        return 1;
    // compare clamps its count at the end of the text, so a shorter tail simply does not match; at
    // must lie inside the text, as holdsText ensures.
    if (text.compare(at, 2, "\xA1\xA1") == 0)
        return 2;
    if (text.compare(at, 6, "&nbsp;") == 0)
        return 6;
    return 0;
}

} // namespace

// Expects a lower-case name, and the lists are tried in order; any name in none of them, hr and
// custom names included, is Inline.
ElementKind elementKind(std::string_view lowerName)
{
    if (isOneOf(lowerName,
                {"p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "dt", "caption", "summary", "legend", "option"}))
        return ElementKind::TextBlock;
    if (isOneOf(lowerName, {"ul", "ol", "dl", "menu", "table", "thead", "tbody", "tfoot", "tr", "colgroup", "select",
                            "optgroup", "datalist", "head", "frameset"}))
        return ElementKind::NoText;
    if (isOneOf(lowerName, {"html", "body", "div",        "section", "article",    "aside",   "header", "footer",
                            "nav",  "main", "blockquote", "figure",  "figcaption", "li",      "dd",     "td",
                            "th",   "form", "fieldset",   "details", "center",     "address", "dialog"}))
        return ElementKind::FlowBlock;
    return ElementKind::Inline;
}

// Void elements are never pushed as open elements in build, so they never enclose text.
bool isVoidElement(std::string_view lowerName)
{
    return isOneOf(lowerName, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                               "source", "track", "wbr"});
}

bool isBlockElement(std::string_view lowerName)
{
    // hr is Inline by kind but still closes an open p and still cuts the text into runs.
    return lowerName == "hr" || elementKind(lowerName) != ElementKind::Inline;
}

HtmlOutline::HtmlOutline(std::string_view text, const std::vector<MarkupSpan>& spans)
{
    build(text, spans);
}

HtmlOutline::HtmlOutline(std::string_view text)
{
    // Computes the spans itself with TagMasker::markupSpans.
    build(text, TagMasker::markupSpans(text));
}

void HtmlOutline::build(std::string_view text, const std::vector<MarkupSpan>& spans)
{
    const std::size_t n = text.size();
    std::vector<int> open; // indices into m_elements, outermost first
    // How many elements of each name are open: end tags and implied ends that match nothing are
    // common in sloppy HTML and must not cost a walk over everything open.
    std::unordered_map<std::string, int> openCount;
    // -1 stands for no open element; it is what a change records before any element is open.
    const auto top = [&] { return open.empty() ? -1 : open.back(); };
    // Closes open[i] and everything inside it at offset at; byEndTag: open[i]'s own end tag did it.
    const auto closeFrom = [&](std::size_t i, std::size_t at, bool byEndTag) {
        for (std::size_t j = i; j < open.size(); ++j) {
            HtmlElement& e = m_elements[static_cast<std::size_t>(open[j])];
            e.contentEnd = at;
            // Only the element whose own end tag matched counts as closed by it; elements inside
            // it are closed implicitly at the same offset.
            e.closedByEndTag = byEndTag && j == i;
            // Keeps openCount in step with open, so isOpen answers without walking the stack.
            --openCount[e.name];
        }
        open.resize(i);
    };
    const auto isOpen = [&](std::string_view lowerName) {
        const auto it = openCount.find(std::string(lowerName));
        return it != openCount.end() && it->second > 0;
    };
    // The innermost open element named in targets, looking outwards past the elements skip accepts
    // and stopping at any other; -1 when there is none.
    const auto findOpen = [&](std::initializer_list<std::string_view> targets, auto skip) -> long {
        // When no target is open at all, the walk is skipped.
        if (std::none_of(targets.begin(), targets.end(), isOpen))
            return -1;
        // Walks from the innermost element outwards. For li, <ul><li><b>x<li> crosses the inline b
        // and closes the first li and b, while <ul><li><ul><li> stops at the inner ul, which is
        // NoText, so a nested li leaves the outer one open.
        for (std::size_t i = open.size(); i-- > 0;) {
            const HtmlElement& e = m_elements[static_cast<std::size_t>(open[i])];
            if (isOneOf(e.name, targets))
                return static_cast<long>(i);
            if (!skip(e))
                return -1;
        }
        return -1;
    };
    const auto isInline = [](const HtmlElement& e) { return e.kind == ElementKind::Inline; };

    std::vector<std::pair<std::size_t, std::size_t>> blockTagSpans;
    // Offset 0 has no enclosing element; this first entry makes sure elementAt always has an entry
    // at or before any offset.
    m_changes.push_back({0, -1});
    std::string name;
    for (const MarkupSpan& span : spans) {
        if (span.kind != MarkupSpan::Tag)
            continue;
        // span.begin is the "<"; the name is the letters and digits after an optional "/",
        // lower-cased, so <H1 ...> and </h1> match.
        std::size_t at = span.begin + 1;
        const bool endTag = at < span.end && text[at] == '/';
        if (endTag)
            ++at;
        name.clear();
        while (at < span.end && ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z') ||
                                 (text[at] >= '0' && text[at] <= '9')))
            name += lowerAscii(text[at++]);
        if (name.empty())
            continue; // <!DOCTYPE ...>, <?xml ...?>
        // End tags of block elements count too, so both tags of <div>...</div> cut the runs.
        if (isBlockElement(name)) {
            m_blockTags.push_back(span.begin);
            blockTagSpans.emplace_back(span.begin, span.end);
        }
        if (endTag) {
            // When no element of that name is open the loop starts at 0 and does nothing: a stray
            // end tag is ignored, though a change is still recorded.
            for (std::size_t i = isOpen(name) ? open.size() : 0; i-- > 0;) {
                if (m_elements[static_cast<std::size_t>(open[i])].name == name) {
                    closeFrom(i, span.begin, true);
                    break;
                }
            }
            // The change sits at the end of the tag, so the tag's own bytes still belong to the
            // element that was innermost before it.
            m_changes.push_back({span.end, top()});
            continue;
        }
        // What an opening tag closes implicitly, as browsers do.
        long closes = -1;
        // A block start tag closes an open p only across inline elements; in <p><b>x<div> both b
        // and p end where <div> begins.
        if (isBlockElement(name))
            closes = findOpen({"p"}, isInline);
        if (closes >= 0)
            closeFrom(static_cast<std::size_t>(closes), span.begin, false);
        closes = -1;
        if (name == "li")
            closes =
                findOpen({"li"}, [](const HtmlElement& e) { return e.kind == ElementKind::Inline || e.name == "div"; });
        else if (name == "dt" || name == "dd")
            closes = findOpen({"dt", "dd"},
                              [](const HtmlElement& e) { return e.kind == ElementKind::Inline || e.name == "div"; });
        else if (name == "td" || name == "th")
            closes = findOpen({"td", "th"}, [](const HtmlElement& e) { return e.kind != ElementKind::NoText; });
        else if (name == "tr")
            closes =
                findOpen({"tr"}, [](const HtmlElement& e) { return e.kind != ElementKind::NoText || e.name == "tr"; });
        else if (name == "thead" || name == "tbody" || name == "tfoot")
            closes = findOpen({"thead", "tbody", "tfoot"}, [](const HtmlElement& e) { return e.name != "table"; });
        else if (name == "option")
            closes = findOpen({"option"}, isInline);
        if (closes >= 0)
            closeFrom(static_cast<std::size_t>(closes), span.begin, false);
        // A tag whose next-to-last byte is "/", as in <div/>, opens nothing; the length test keeps
        // that index inside the span.
        const bool selfClosed = span.end - span.begin >= 2 && text[span.end - 2] == '/';
        if (!isVoidElement(name) && !selfClosed) {
            // Content starts after the start tag and runs to the end of the text until a close
            // sets contentEnd; the parent is whatever was innermost when the tag was met.
            m_elements.push_back({name, elementKind(name), top(), span.end, n, false});
            open.push_back(static_cast<int>(m_elements.size()) - 1);
            ++openCount[name];
        }
        // Recorded even when nothing was opened, repeating the current innermost element.
        m_changes.push_back({span.end, top()});
    }

    // Stretches between block tags, and whether each holds visible text (not markup, not blank).
    std::vector<char> hidden(n, 0);
    for (const MarkupSpan& span : spans)
        if (TagMasker::hidesText(span.kind))
            std::fill(hidden.begin() + static_cast<long>(span.begin), hidden.begin() + static_cast<long>(span.end), 1);
    // True at the first byte that is neither hidden nor blank; "&nbsp;" and the full-width space
    // count as blank.
    const auto holdsText = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to;) {
            if (hidden[i]) {
                ++i;
                continue;
            }
            const std::size_t blank = blankLength(text, i);
            if (!blank)
                return true;
            i += blank;
        }
        return false;
    };
    std::size_t from = 0;
    // Gives one run before each block tag and one after the last, in text order; "a<p>b" gives
    // [0,1) with text and [4,5) with text, and the tag's bytes lie in no run.
    for (const auto& [begin, end] : blockTagSpans) {
        m_runs.push_back({from, begin, holdsText(from, begin)});
        from = end;
    }
    m_runs.push_back({from, n, holdsText(from, n)});
}

bool HtmlOutline::hasBlockTagIn(std::size_t from, std::size_t to) const
{
    // m_blockTags is in ascending order because spans are walked in text order; the range is
    // half-open, so a tag at to does not count.
    const auto it = std::lower_bound(m_blockTags.begin(), m_blockTags.end(), from);
    return it != m_blockTags.end() && *it < to;
}

int HtmlOutline::elementAt(std::size_t offset) const
{
    // upper_bound finds the first change after offset, so the entry before it is the last change
    // at or before offset; an offset equal to a tag's end already takes that tag's change.
    const auto it = std::upper_bound(m_changes.begin(), m_changes.end(), offset,
                                     [](std::size_t o, const Change& c) { return o < c.offset; });
    return (it - 1)->element; // the first change is at offset 0
}

int HtmlOutline::blockAt(std::size_t offset) const
{
    return blockOf(elementAt(offset));
}

int HtmlOutline::blockOf(int element) const
{
    // Climbs through inline elements to the nearest enclosing non-inline one; -1 when there is
    // none.
    while (element >= 0 && m_elements[static_cast<std::size_t>(element)].kind == ElementKind::Inline)
        element = m_elements[static_cast<std::size_t>(element)].parent;
    return element;
}

bool HtmlOutline::takesText(std::size_t offset) const
{
    // The run taken is the last one that begins at or before offset.
    const auto run =
        std::upper_bound(m_runs.begin(), m_runs.end(), offset, [](std::size_t o, const Run& r) { return o < r.begin; });
    return takesText(blockAt(offset), run == m_runs.begin() ? nullptr : &*(run - 1), offset);
}

std::vector<char> HtmlOutline::takesTextAt(const std::vector<std::size_t>& offsets) const
{
    // offsets must be in ascending order, because both cursors only move forwards; the whole pass
    // is then linear in the offsets, changes and runs.
    std::vector<char> out(offsets.size(), 0);
    std::size_t change = 0; // m_changes[change] is the last change at or before the offset
    std::size_t run = 0;    // m_runs[run] is the last run beginning at or before it
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t offset = offsets[i];
        while (change + 1 < m_changes.size() && m_changes[change + 1].offset <= offset)
            ++change;
        while (run + 1 < m_runs.size() && m_runs[run + 1].begin <= offset)
            ++run;
        out[i] = takesText(blockOf(m_changes[change].element), &m_runs[run], offset);
    }
    return out;
}

// A NoText block never takes text and a TextBlock always does; a flow block or no block at all
// defers to the run.
bool HtmlOutline::takesText(int block, const Run* run, std::size_t offset) const
{
    if (block >= 0) {
        const ElementKind kind = m_elements[static_cast<std::size_t>(block)].kind;
        if (kind == ElementKind::NoText)
            return false;
        if (kind == ElementKind::TextBlock)
            return true;
    }
    // An offset inside a block tag lies past the end of the run before it and so gives false;
    // run->end itself still counts as part of the run.
    return run && run->begin <= offset && offset <= run->end && run->hasText;
}

} // namespace sq
