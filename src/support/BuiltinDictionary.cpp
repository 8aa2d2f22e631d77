#include "support/BuiltinDictionary.h"

#include "support/TagMasker.h"
#include "support/TextModel.h"

#include <algorithm>
#include <unordered_map>

extern "C" const unsigned char sq_dictionary_words[];
extern "C" const unsigned char sq_dictionary_words_end[];

namespace sq {

namespace {

// Entities dropped from the text before matching, in this order.
constexpr std::string_view kEntities[] = {
    "&ndash;",  "&mdash;",  "&ldquo;", "&rdquo;", "&nbsp;",   "&lt;",    "&gt;",    "&quot;",  "&times;", "&divide;",
    "&middot;", "&hellip;", "&lsquo;", "&rsquo;", "&permil;", "&prime;", "&Prime;", "&larr;",  "&uarr;",  "&rarr;",
    "&darr;",   "&radic;",  "&prop;",  "&infin;", "&ang;",    "&and;",   "&or;",    "&cap;",   "&cup;",   "&int;",
    "&there4;", "&sim;",    "&asymp;", "&ne;",    "&equiv;",  "&le;",    "&ge;",    "&oplus;", "&perp;",  "&amp;",
};

void removeAll(std::string& text, std::string_view what)
{
    std::size_t pos = text.find(what);
    if (pos == std::string::npos)
        return;
    auto out = text.begin() + static_cast<std::ptrdiff_t>(pos);
    while (pos != std::string::npos) {
        const std::size_t from = pos + what.size();
        pos = text.find(what, from);
        const std::size_t to = pos == std::string::npos ? text.size() : pos;
        out = std::copy(text.begin() + static_cast<std::ptrdiff_t>(from),
                        text.begin() + static_cast<std::ptrdiff_t>(to), out);
    }
    text.erase(out, text.end());
}

// Copy with single-byte A-Z lowered; bytes inside double-byte characters stay as they are.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (std::size_t i = 0; i < lower.size();) {
        const std::size_t len = charLengthAt(lower, i);
        if (len == 1 && lower[i] >= 'A' && lower[i] <= 'Z')
            lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
        i += len;
    }
    return lower;
}

} // namespace

BuiltinDictionary& BuiltinDictionary::instance()
{
    static BuiltinDictionary dictionary;
    return dictionary;
}

BuiltinDictionary::BuiltinDictionary()
{
    const std::string_view data(reinterpret_cast<const char*>(sq_dictionary_words),
                                static_cast<std::size_t>(sq_dictionary_words_end - sq_dictionary_words));
    for (std::size_t pos = 0; pos < data.size();) {
        std::size_t end = data.find(' ', pos);
        if (end == std::string_view::npos)
            end = data.size();
        if (end > pos)
            m_entries.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }

    // Characters below the root: at most one edge per character of the list.
    std::size_t slots = 1;
    while (slots < data.size())
        slots <<= 1;
    m_edges.assign(slots, Edge{});
    m_mask = slots - 1;
    m_rootEdges.assign(65536, 0);
    std::uint32_t nodeCount = 1;
    for (std::string_view word : m_entries)
        addWord(word, nodeCount);
}

namespace {

// Code of the character at text[i] and its byte length; length 0 for a character no entry can hold
// (a GB18030 four-byte sequence).
inline std::size_t charCodeAt(std::string_view text, std::size_t i, std::uint32_t& code)
{
    const std::size_t len = charLengthAt(text, i);
    if (len == 1)
        code = static_cast<unsigned char>(text[i]);
    else if (len == 2)
        code = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 8 |
               static_cast<unsigned char>(text[i + 1]);
    else
        return 0;
    return len;
}

inline std::size_t slotOf(std::uint32_t node, std::uint32_t code, std::size_t mask)
{
    const std::uint64_t key = static_cast<std::uint64_t>(node) << 16 | code;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

} // namespace

std::uint32_t BuiltinDictionary::child(std::uint32_t node, std::uint32_t code) const
{
    if (node == 0)
        return m_rootEdges[code];
    for (std::size_t slot = slotOf(node, code, m_mask);; slot = (slot + 1) & m_mask) {
        const Edge& e = m_edges[slot];
        if (e.node == node && e.code == code)
            return e.value;
        if (e.node == UINT32_MAX)
            return 0;
    }
}

void BuiltinDictionary::addWord(std::string_view word, std::uint32_t& nodeCount)
{
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < word.size();) {
        std::uint32_t code = 0;
        const std::size_t len = charCodeAt(word, i, code);
        if (len == 0)
            return; // cannot occur in the generated list; such a word could never match
        i += len;
        const bool last = i == word.size();
        std::uint32_t* value = nullptr;
        if (node == 0) {
            value = &m_rootEdges[code];
        } else {
            std::size_t slot = slotOf(node, code, m_mask);
            while (m_edges[slot].node != UINT32_MAX && !(m_edges[slot].node == node && m_edges[slot].code == code))
                slot = (slot + 1) & m_mask;
            Edge& e = m_edges[slot];
            e.node = node;
            e.code = code;
            value = &e.value;
        }
        if (*value == 0)
            *value = nodeCount++;
        if (last)
            *value |= kTerminal;
        node = *value & ~kTerminal;
    }
}

std::size_t BuiltinDictionary::longestMatchAt(std::string_view text, std::size_t pos) const
{
    std::uint32_t node = 0;
    std::size_t best = 0;
    for (std::size_t j = pos; j < text.size();) {
        std::uint32_t code = 0;
        const std::size_t len = charCodeAt(text, j, code);
        if (len == 0)
            break;
        const std::uint32_t value = child(node, code);
        if (value == 0)
            break;
        j += len;
        if (value & kTerminal)
            best = j - pos;
        node = value & ~kTerminal;
    }
    return best;
}

std::string BuiltinDictionary::extract(std::string_view text, int n)
{
    const std::lock_guard<std::mutex> lock(m_busy);

    TagMasker masker;
    std::string cleaned = masker.mask(text, {}, true);
    for (std::string_view entity : kEntities)
        removeAll(cleaned, entity);
    const std::string lower = lowerAscii(cleaned);

    // Forward maximum matching over characters; count each distinct word, remembering its first occurrence.
    struct Word {
        std::string_view text;
        int count;
        std::size_t first;
    };
    std::vector<Word> words;
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < lower.size();) {
        std::size_t len = lower[i] == ' ' ? 0 : longestMatchAt(lower, i);
        if (len > 0) {
            const std::string_view word = std::string_view(cleaned).substr(i, len);
            const auto [it, added] = index.try_emplace(word, words.size());
            if (added)
                words.push_back({word, 0, words.size()});
            ++words[it->second].count;
        } else if (lower.compare(i, 2, "\r\n") == 0) {
            len = 2;
        } else {
            len = charLengthAt(lower, i);
        }
        i += len;
    }

    // Highest count first; among equal counts the word first seen later comes first.
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return a.count != b.count ? a.count > b.count : a.first > b.first; });
    const std::size_t take = std::min(words.size(), static_cast<std::size_t>(std::max(n, 1)));
    std::string result;
    for (std::size_t k = 0; k < take; ++k) {
        if (k > 0)
            result += ',';
        result += words[k].text;
    }
    return result;
}

std::string extractBuiltinKeywords(std::string_view text, int n)
{
    return BuiltinDictionary::instance().extract(text, n);
}

} // namespace sq
