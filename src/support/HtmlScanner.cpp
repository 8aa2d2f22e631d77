#include "support/HtmlScanner.h"

#include "support/TextHelpers.h"

#include <algorithm>
#include <map>
#include <utility>

namespace sq {
namespace {

constexpr std::size_t npos = std::string::npos;

// 0-based, character-aligned search (a trail byte is never taken for an ASCII character).
std::size_t findFrom(std::string_view hay, std::string_view needle, std::size_t from = 0)
{
    if (from > hay.size())
        return npos;
    const long p = findText(hay, needle, static_cast<long>(from) + 1);
    return p < 0 ? npos : static_cast<std::size_t>(p - 1);
}

bool isNameChar(char c, bool upperToo)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (upperToo && c >= 'A' && c <= 'Z');
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The next occurrence of an opening pattern ("<" + name) at or after from. With boundary, an
// occurrence directly followed by a letter or digit is passed over ("<b" is not "<br"), except at
// the very end of the page. '<' never occurs inside a multi-byte character, so a byte search is safe.
std::size_t findOpening(std::string_view hay, std::string_view pattern, std::size_t from, bool boundary,
                        bool upperToo)
{
    while (true) {
        const std::size_t p = hay.find(pattern, from);
        if (p == npos || !boundary)
            return p;
        const std::size_t after = p + pattern.size();
        if (after >= hay.size() || !isNameChar(hay[after], upperToo))
            return p;
        from = p + 1;
    }
}

// A stretch of a tag text.
struct Span {
    std::size_t at = npos;
    std::size_t length = 0;
    bool found() const { return at != npos; }
};

// The four readings of the value behind prefix (" name=") in a lower-cased tag: double-quoted,
// single-quoted (each from the first occurrence of prefix and quote up to the next quote),
// unquoted up to the next space and unquoted up to the next ">".
struct Readings {
    Span quoted[2];
    Span toSpace;
    Span toClose;
};

Readings readValue(std::string_view tag, const std::string& prefix)
{
    Readings r;
    const char quotes[2] = {'"', '\''};
    for (int k = 0; k < 2; ++k) {
        const std::size_t p = findFrom(tag, prefix + quotes[k]);
        if (p == npos)
            continue;
        const std::size_t from = p + prefix.size() + 1;
        const std::size_t q = tag.find(quotes[k], from);
        if (q != npos)
            r.quoted[k] = {from, q - from};
    }
    const std::size_t p = findFrom(tag, prefix);
    if (p != npos) {
        const std::size_t from = p + prefix.size();
        const std::size_t space = tag.find(' ', from);
        const std::size_t close = tag.find('>', from);
        if (space != npos)
            r.toSpace = {from, space - from};
        if (close != npos)
            r.toClose = {from, close - from};
    }
    return r;
}

// One attribute test on a lower-cased opening tag: the wanted value against each reading.
bool attributeMatches(std::string_view lowTag, const std::string& name, const std::string& wanted, bool contains)
{
    const std::string prefix = " " + name + "=";
    if (wanted.empty())
        return findFrom(lowTag, prefix) != npos;
    const Readings r = readValue(lowTag, prefix);
    for (const Span& span : {r.quoted[0], r.quoted[1], r.toSpace, r.toClose}) {
        if (!span.found())
            continue;
        const std::string_view form = lowTag.substr(span.at, span.length);
        if (contains ? findFrom(form, wanted) != npos : trimSpaces(form) == wanted)
            return true;
    }
    return false;
}

// Where an attribute's value stands in a tag text (not found: at == npos).
Span locateValue(std::string_view tag, std::string_view name)
{
    const std::string low = toLowerAscii(tag);
    const std::string lowName = toLowerAscii(name);
    // First " name=", then (only when that gave no value) "name=" at any place, which also finds a
    // name at the very start of the text.
    for (const bool spaced : {true, false}) {
        const Readings r = readValue(low, (spaced ? " " : "") + lowName + "=");
        // A quoted value wins; an empty pair of quotes is an empty value and ends the search.
        for (const Span& quoted : r.quoted) {
            if (quoted.found())
                return quoted;
        }
        // Unquoted: up to ">" when that is shorter than up to the next space (or there is no space).
        const std::size_t toSpace = r.toSpace.found() ? r.toSpace.length : 0;
        const std::size_t toClose = r.toClose.found() ? r.toClose.length : 0;
        if (toClose > 0 && (toClose < toSpace || toSpace == 0))
            return r.toClose;
        if (toSpace > 0)
            return r.toSpace;
    }
    return {};
}

// The openings and closings of one element name in a page, to find an element's end in
// logarithmic time: scanning forward from every opening would make a page of many unclosed
// elements quadratic (a 60 KB page of "<a>" took half a minute).
class ElementEnds {
public:
    ElementEnds(std::string_view hay, const std::string& name, bool upperToo) : m_closing("</" + name + ">")
    {
        const std::string nested = "<" + name;
        for (std::size_t p = findOpening(hay, nested, 0, true, upperToo); p != npos;
             p = findOpening(hay, nested, p + 1, true, upperToo))
            m_opens.push_back(p);
        for (std::size_t p = hay.find(m_closing); p != npos; p = hay.find(m_closing, p + 1))
            m_closes.push_back(p);
        // byBalance holds (openings before closing j) - j with j, sorted.
        std::size_t opened = 0;
        for (std::size_t j = 0; j < m_closes.size(); ++j) {
            while (opened < m_opens.size() && m_opens[opened] < m_closes[j])
                ++opened;
            m_byBalance.emplace_back(static_cast<long>(opened) - static_cast<long>(j), j);
        }
        std::sort(m_byBalance.begin(), m_byBalance.end());
    }

    // The closing of the element opened at start whose opening tag ends at gt: the first closing
    // behind gt at which as many openings (behind start) as closings (behind gt) lie between.
    // Where d(j) = openings before closing j minus j, that closing is the first j >= j0 (the first
    // closing behind gt) with d(j) = (openings up to start) - j0: d(j0) is at least that value and
    // d falls by at most one from one closing to the next, so it is met exactly, first there.
    std::size_t closingFor(std::size_t start, std::size_t gt) const
    {
        const auto j0 = static_cast<std::size_t>(std::lower_bound(m_closes.begin(), m_closes.end(), gt + 1) -
                                                  m_closes.begin());
        const long upToStart = std::upper_bound(m_opens.begin(), m_opens.end(), start) - m_opens.begin();
        const long wanted = upToStart - static_cast<long>(j0);
        const auto it = std::lower_bound(m_byBalance.begin(), m_byBalance.end(), std::make_pair(wanted, j0));
        if (it == m_byBalance.end() || it->first != wanted)
            return npos;
        return m_closes[it->second];
    }
    std::size_t closingSize() const { return m_closing.size(); }

private:
    std::string m_closing;
    std::vector<std::size_t> m_opens;
    std::vector<std::size_t> m_closes;
    std::vector<std::pair<long, std::size_t>> m_byBalance;
};

} // namespace

HtmlScanner::HtmlScanner() : m_spacing("[\\s\xA1\xA1]{0,10}=[\\s\xA1\xA1]{0,10}") {}

void HtmlScanner::clear()
{
    m_page.clear();
    m_lower.clear();
    m_lastText.clear();
}

std::string HtmlScanner::findElements(std::string_view html, std::string_view tag, const ElementQuery& query)
{
    const bool listMode = query.nth < 0;
    if (listMode && !query.append) {
        m_starts.clear();
        m_ends.clear();
    }
    m_page.assign(html);
    m_lower = query.caseInsensitive ? toLowerAscii(m_page) : m_page;
    const std::string_view hay = m_lower;
    const bool anyTag = tag.empty();
    const bool upperToo = !query.caseInsensitive;
    const std::string opening = "<" + (query.caseInsensitive ? toLowerAscii(tag) : std::string(tag));
    const int wanted = query.nth <= 0 ? 1 : query.nth;

    std::vector<std::string> names;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < query.attrNames.size(); ++i) {
        names.push_back(toLowerAscii(query.attrNames[i]));
        values.push_back(i < query.attrValues.size() ? toLowerAscii(query.attrValues[i]) : std::string());
    }
    std::vector<std::string> filterItems;

    int passed = 0;
    std::size_t pos = 0;
    std::size_t gt = npos;
    std::map<std::string, ElementEnds, std::less<>> ends; // per element name, built when first needed
    while (true) {
        const std::size_t start = findOpening(hay, opening, pos, !anyTag, upperToo);
        if (start == npos)
            break;
        // Openings only move forward, so the ">" found for an earlier one still serves while it lies behind.
        if (gt == npos || gt <= start)
            gt = hay.find('>', start + 1);
        if (gt == npos)
            break;
        pos = start + opening.size(); // the next search starts behind the opening pattern
        const std::string_view openTag = hay.substr(start, gt - start + 1);
        if (openTag.size() > 1 && openTag[1] == '/')
            continue;

        // The element's name: the tag asked for, or the one read from the opening tag.
        std::string name;
        if (anyTag) {
            if (query.letterTagsOnly && (openTag.size() < 2 || !isLetter(openTag[1])))
                continue;
            const std::size_t stop = openTag.find_first_of(" \t\r\n>", 1);
            name = std::string(openTag.substr(1, stop - 1));
        } else {
            name = opening.substr(1);
        }

        if (!names.empty()) {
            const std::string lowTag = query.caseInsensitive ? std::string(openTag) : toLowerAscii(openTag);
            bool accepted = false;
            for (std::size_t i = 0; i < names.size(); ++i) {
                accepted = attributeMatches(lowTag, names[i], values[i], query.valueContains);
                if (accepted != query.allAttributes)
                    break; // all: first failure rejects; any: first success accepts
            }
            if (!accepted)
                continue;
        }
        if (!query.contentFilter.empty() &&
            !matchListItems(std::string_view(m_page).substr(start, gt - start + 1), query.contentFilter,
                            !query.allAttributes, "|", nullptr, nullptr, false, &filterItems))
            continue;
        if (!listMode && ++passed < wanted)
            continue;

        // The element's end: "/>" closes it at once; else the first closing tag at which as many
        // nested openings as closings of the same name lie between; else the opening tag alone.
        std::size_t end = gt + 1;
        std::size_t innerStart = gt + 1;
        std::size_t innerEnd = gt + 1;
        const bool selfClosed = openTag.size() >= 2 && openTag[openTag.size() - 2] == '/';
        if (!selfClosed && !name.empty()) {
            auto it = ends.find(name);
            if (it == ends.end())
                it = ends.emplace(name, ElementEnds(hay, name, upperToo)).first;
            const std::size_t c = it->second.closingFor(start, gt);
            if (c != npos) {
                innerEnd = c;
                end = c + it->second.closingSize();
            }
        }

        const std::size_t from = query.innerOnly ? innerStart : start;
        const std::size_t to = query.innerOnly ? innerEnd : end;
        if (listMode) {
            m_starts.push_back(static_cast<long>(from));
            m_ends.push_back(static_cast<long>(to));
            continue;
        }
        const std::string_view text = std::string_view(m_page).substr(from, to - from);
        m_lastText = query.keepSpacing ? std::string(text) : normaliseSpacing(text);
        return m_lastText;
    }
    if (listMode)
        return std::to_string(elementCount());
    m_lastText.clear();
    return {};
}

int HtmlScanner::findElementsOfTags(std::string_view html, std::string_view tags, const ElementQuery& query)
{
    ElementQuery each = query;
    each.nth = -1;
    bool first = true;
    for (const std::string& tag : splitText(tags, "|")) {
        each.append = first ? query.append : true;
        findElements(html, tag, each);
        first = false;
    }
    return elementCount();
}

int HtmlScanner::elementCount() const
{
    return static_cast<int>(m_starts.size());
}

long HtmlScanner::elementStart(int i) const
{
    return i < 1 || i > elementCount() ? -1 : m_starts[static_cast<std::size_t>(i - 1)] + 1;
}

long HtmlScanner::elementEnd(int i) const
{
    return i < 1 || i > elementCount() ? -1 : m_ends[static_cast<std::size_t>(i - 1)];
}

std::string HtmlScanner::elementText(int i, bool raw) const
{
    if (i < 1 || i > elementCount())
        return {};
    const auto from = static_cast<std::size_t>(m_starts[static_cast<std::size_t>(i - 1)]);
    const auto to = static_cast<std::size_t>(m_ends[static_cast<std::size_t>(i - 1)]);
    if (to > m_page.size() || from > to)
        return {};
    const std::string_view text = std::string_view(m_page).substr(from, to - from);
    return raw ? std::string(text) : normaliseSpacing(text);
}

std::string HtmlScanner::attributeValue(std::string_view tagText, std::string_view name) const
{
    const Span spot = locateValue(tagText, name);
    if (spot.at == npos)
        return {};
    return std::string(trimSpaces(tagText.substr(spot.at, spot.length)));
}

std::string HtmlScanner::attributeValue(std::string& tagText, std::string_view name, std::string_view newValue,
                                        bool set) const
{
    if (!set)
        return attributeValue(std::string_view(tagText), name);
    if (name.empty())
        return tagText;
    const std::string lowName = toLowerAscii(name);
    if (findFrom(toLowerAscii(tagText), " " + lowName + "=") == npos) {
        // Add the attribute with an empty value before the tag's closing "/>" or ">".
        std::size_t at = tagText.find('>');
        if (at == npos)
            at = tagText.size();
        else if (at > 0 && tagText[at - 1] == '/')
            --at;
        tagText.insert(at, " " + std::string(name) + "=\"\"");
    }
    Span spot = locateValue(tagText, name);
    if (spot.at == npos)
        return tagText;
    const std::string_view old = std::string_view(tagText).substr(spot.at, spot.length);
    if (old == "\"\"" || old == "''") {
        // An empty pair of quotes is an empty value: the new value goes between them.
        spot.at += 1;
        spot.length = 0;
    }
    tagText.replace(spot.at, spot.length, newValue);
    return tagText;
}

std::string HtmlScanner::normaliseSpacing(std::string_view text) const
{
    return m_spacing.replace(text, "=");
}

} // namespace sq
