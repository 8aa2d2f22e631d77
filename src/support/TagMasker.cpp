#include "support/TagMasker.h"

#include <algorithm>

namespace sq {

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
