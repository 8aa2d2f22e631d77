#include "support/TagMasker.h"

#include <algorithm>
#include <cstring>

namespace sq {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[at + i]) != prefix[i])
            return false;
    return true;
}

// First position >= from where "</" + name follows (letter case ignored), or npos.
std::size_t findEndTag(std::string_view text, std::size_t from, std::string_view name)
{
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        const std::size_t after = at + 2 + name.size();
        if (startsWithNoCase(text, at + 2, name) &&
            (after >= text.size() || !(isAsciiLetter(text[after]) || isAsciiDigit(text[after]))))
            return at;
    }
    return std::string_view::npos;
}

// End (one past ">") of the tag that starts with "<" at open, or npos when no ">" closes it. A
// quote that starts an attribute value (after "=") runs to its partner; one without a partner
// counts as a plain byte. '<', '>', '&', '"', '\'' and '=' never occur inside a multi-byte character,
// so byte searches are safe.
std::size_t tagEnd(std::string_view text, std::size_t open)
{
    bool afterEquals = false;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '>')
            return i + 1;
        if ((c == '"' || c == '\'') && afterEquals) {
            const std::size_t close = text.find(c, i + 1);
            if (close != std::string_view::npos) {
                i = close;
                afterEquals = false;
                continue;
            }
        }
        if (c == '=')
            afterEquals = true;
        else if (!isSpace(c))
            afterEquals = false;
    }
    return std::string_view::npos;
}

// Length of a complete character reference at text[at] == '&', or 0.
std::size_t entityLength(std::string_view text, std::size_t at)
{
    constexpr std::size_t kLongest = 32;
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const std::size_t digits = i;
        const auto isDigit = [hex](char c) {
            return isAsciiDigit(c) || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        };
        while (i < text.size() && i - at < kLongest && isDigit(text[i]))
            ++i;
        if (i == digits)
            return 0;
    } else {
        if (i >= text.size() || !isAsciiLetter(text[i]))
            return 0;
        while (i < text.size() && i - at < kLongest && (isAsciiLetter(text[i]) || isAsciiDigit(text[i])))
            ++i;
    }
    return i < text.size() && text[i] == ';' ? i + 1 - at : 0;
}

} // namespace

std::vector<MarkupSpan> TagMasker::markupSpans(std::string_view text)
{
    std::vector<MarkupSpan> spans;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Only "<" and "&" start markup.
        const void* hit = nullptr;
        {
            const char* p = text.data() + i;
            const std::size_t left = n - i;
            const void* lt = std::memchr(p, '<', left);
            const void* amp = std::memchr(p, '&', lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - p) : left);
            hit = amp ? amp : lt;
        }
        if (!hit)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (text[i] == '&') {
            const std::size_t len = entityLength(text, i);
            if (len)
                spans.push_back({i, i + len, MarkupSpan::Entity});
            i += len ? len : 1;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            const std::size_t close = text.find("-->", i + 4);
            const std::size_t end = close == std::string_view::npos ? n : close + 3;
            spans.push_back({i, end, MarkupSpan::Comment});
            i = end;
            continue;
        }
        const std::size_t nameStart = i + 1 + (i + 1 < n && text[i + 1] == '/' ? 1 : 0);
        const bool opensTag = nameStart < n && (isAsciiLetter(text[nameStart]) ||
                                                (nameStart == i + 1 && (text[nameStart] == '!' || text[nameStart] == '?')));
        const std::size_t end = opensTag ? tagEnd(text, i) : std::string_view::npos;
        if (end == std::string_view::npos) {
            ++i; // a "<" that opens nothing is text
            continue;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < n && (isAsciiLetter(text[nameEnd]) || isAsciiDigit(text[nameEnd])))
            ++nameEnd;
        std::string name(text.substr(nameStart, nameEnd - nameStart));
        for (char& c : name)
            c = lowerAscii(c);
        const bool endTag = nameStart != i + 1;
        const bool selfClosed = text[end - 2] == '/';
        if (!endTag && !selfClosed && (name == "script" || name == "style")) {
            // Everything up to the end tag is the element's content, whatever it holds.
            const std::size_t close = findEndTag(text, end, name);
            const std::size_t closeEnd = close == std::string_view::npos ? n : tagEnd(text, close);
            const std::size_t elementEnd = closeEnd == std::string_view::npos ? n : closeEnd;
            spans.push_back({i, elementEnd, MarkupSpan::RawText});
            i = elementEnd;
            continue;
        }
        if (!endTag && !selfClosed && (name == "head" || name == "a")) {
            const std::size_t close = findEndTag(text, end, name);
            const std::size_t closeEnd = close == std::string_view::npos ? n : tagEnd(text, close);
            spans.push_back({i, closeEnd == std::string_view::npos ? n : closeEnd,
                             name == "a" ? MarkupSpan::Link : MarkupSpan::Head});
        }
        spans.push_back({i, end, MarkupSpan::Tag});
        i = end;
    }
    return spans;
}

std::string TagMasker::defaultPlaceholder()
{
    return std::string(10, '\xFF');
}

std::string TagMasker::mask(std::string_view text, std::string_view placeholder, bool discard)
{
    // With discard and no placeholder of the caller's, tags are removed outright.
    const bool remove = discard && placeholder.empty();
    const std::string mark = placeholder.empty() ? defaultPlaceholder() : std::string(placeholder);
    if (!discard) {
        m_tags.clear();
        m_placeholder = mark;
    }
    // Walk from the end: the last ">" before the current position and the last "<" before it make
    // a tag unless another ">" lies between them (then the later ">" belongs to no tag). The '<' and
    // '>' bytes never occur inside a multi-byte character, so a byte search is safe here.
    // Pieces are collected back to front and joined at the end.
    std::vector<std::string_view> pieces;
    std::size_t pos = text.size(); // everything before pos is still to be scanned
    std::size_t kept = text.size(); // text[kept..] has been emitted
    while (pos > 0) {
        std::size_t close = text.rfind('>', pos - 1);
        if (close == std::string_view::npos || close == 0)
            break;
        const std::size_t open = text.rfind('<', close - 1);
        if (open == std::string_view::npos)
            break;
        const std::size_t inner = text.find('>', open);
        if (inner < close) {
            // Continue from the innermost ">" that still lies between.
            pos = text.rfind('>', close - 1) + 1;
            continue;
        }
        const std::string_view tag = text.substr(open, close - open + 1);
        if (!discard)
            m_tags.emplace_back(tag);
        pieces.push_back(text.substr(close + 1, kept - close - 1));
        if (!remove)
            pieces.push_back(mark);
        kept = open;
        pos = open;
    }
    pieces.push_back(text.substr(0, kept));
    std::string out;
    out.reserve(text.size() + pieces.size() * mark.size() / 2);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        out.append(*it);
    return out;
}

std::string TagMasker::restore(std::string_view text, bool appendLeftovers) const
{
    std::string out;
    out.reserve(text.size() + 64 * m_tags.size());
    std::size_t next = m_tags.size(); // tags are used from the back of the list
    std::size_t pos = 0;
    if (!m_placeholder.empty()) {
        while (next > 0) {
            const std::size_t at = text.find(m_placeholder, pos);
            if (at == std::string_view::npos)
                break;
            out.append(text.substr(pos, at - pos));
            out += m_tags[--next];
            pos = at + m_placeholder.size();
        }
    }
    out.append(text.substr(pos));
    if (appendLeftovers) {
        while (next > 0)
            out += m_tags[--next];
    }
    return out;
}

} // namespace sq
