/*
 * Splits a space-separated word list, linked into the program between sq_dictionary_words and
 * sq_dictionary_words_end, into entries, builds a character trie of them once, and picks the most
 * frequent dictionary words out of a text. The trie is first built with per-node child lists, then
 * packed into flat arrays numbered depth first, with a direct table for the root and a bit filter
 * of first-two-character pairs that rejects most starts early. extract strips tags and entities,
 * lowers ASCII, matches greedily, counts words through the scratch array m_wordAt under m_busy,
 * and returns the top n joined by commas.
 */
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

// Deletes every occurrence in one pass, sliding each kept stretch left over the gaps and erasing
// the tail once. Example: "a&lt;b&lt;c" with "&lt;" copies "b" to offset 1 and "c" to offset 2,
// then erases from 3, leaving "abc".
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
    // The copy keeps the input's length, so extract can map a match found in the lowered text back
    // to the same offsets in the original.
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

// The function-local static is constructed once, on first use, even when several threads ask at
// the same time.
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
        // Consecutive, leading or trailing spaces give empty pieces, which are skipped.
        if (end > pos)
            m_entries.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }

    build();
}

namespace {

// Code of the character at text[i] and its byte length; length 0 for a character no entry can hold
// (a GB18030 four-byte sequence).
inline std::size_t charCodeAt(std::string_view text, std::size_t i, std::uint32_t& code)
{
    // A two-byte character's code is lead byte times 256 plus trail byte, so every code fits the
    // 16 bits the trie stores and can index the 65536-entry root tables; code is left unchanged
    // when 0 is returned.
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

constexpr std::size_t kPairBits = std::size_t{1} << 20;

inline std::size_t pairBit(std::uint32_t first, std::uint32_t second)
{
    // first is below 65536, so first << 16 | second packs the pair into 32 bits; the product wraps
    // modulo 2^32 and its top 20 bits pick the bit. Different pairs may share a bit, so a set bit
    // only allows a pair while a clear bit rules it out.
    return static_cast<std::size_t>(((first << 16 | second) * 0x9E3779B1u) >> 12) & (kPairBits - 1);
}

} // namespace

void BuiltinDictionary::build()
{
    // First a plain trie with child lists per node (insertion numbering), then the compact one.
    struct Node {
        std::vector<std::pair<std::uint16_t, std::uint32_t>> children; // code, node
        bool terminal = false;
    };
    std::vector<Node> nodes(1);
    // Zero means no child, which works because the root is node 0 and is nobody's child.
    std::vector<std::uint32_t> rootChild(65536, 0); // the root has thousands of children: found directly
    for (std::string_view word : m_entries) {
        std::uint32_t node = 0;
        bool usable = true;
        for (std::size_t i = 0; i < word.size() && usable;) {
            std::uint32_t code = 0;
            const std::size_t len = charCodeAt(word, i, code);
            if (len == 0) {
                usable = false; // cannot occur in the generated list; such a word could never match
                break;
            }
            i += len;
            std::uint32_t found = 0;
            if (node == 0) {
                found = rootChild[code];
            } else {
                // Below the root, children are found by a linear scan of the still unsorted list.
                for (const auto& [c, n] : nodes[node].children)
                    if (c == code)
                        found = n;
            }
            if (found != 0) {
                node = found;
            } else {
                const auto added = static_cast<std::uint32_t>(nodes.size());
                nodes[node].children.emplace_back(static_cast<std::uint16_t>(code), added);
                if (node == 0)
                    rootChild[code] = added;
                nodes.emplace_back();
                node = added;
            }
        }
        // The root is never marked terminal, so an empty word matches nothing; a duplicate word
        // just marks its node again.
        if (usable && node != 0)
            nodes[node].terminal = true;
    }
    for (Node& n : nodes)
        std::sort(n.children.begin(), n.children.end());
    m_pairs.assign(kPairBits / 64, 0);
    // Each pair of a root child and one of its children is a two-character prefix of some entry;
    // only these pairs enter the filter.
    for (std::uint32_t code = 0; code < rootChild.size(); ++code)
        if (rootChild[code] != 0)
            for (const auto& [second, n] : nodes[rootChild[code]].children) {
                const std::size_t bit = pairBit(code, second);
                m_pairs[bit / 64] |= std::uint64_t{1} << (bit % 64);
            }

    // Depth-first numbering: each node right before its subtree.
    std::vector<std::uint32_t> number(nodes.size(), 0);
    std::vector<std::uint32_t> order; // old ids by new number
    order.reserve(nodes.size());
    order.push_back(0);
    std::vector<std::uint32_t> stack;
    // Children are pushed in reverse so the smallest code pops first, giving pre-order numbers in
    // ascending code order; the root keeps number 0.
    for (auto it = nodes[0].children.rbegin(); it != nodes[0].children.rend(); ++it)
        stack.push_back(it->second);
    while (!stack.empty()) {
        const std::uint32_t old = stack.back();
        stack.pop_back();
        number[old] = static_cast<std::uint32_t>(order.size());
        order.push_back(old);
        for (auto it = nodes[old].children.rbegin(); it != nodes[old].children.rend(); ++it)
            stack.push_back(it->second);
    }
    // Packs the new number with the kTerminal flag; numbers must stay below that bit, since users
    // of child() strip it with & ~kTerminal.
    auto valueOf = [&](std::uint32_t old) { return number[old] | (nodes[old].terminal ? kTerminal : 0u); };

    // 0 still marks a missing edge, because number 0 belongs only to the root.
    m_rootEdges.assign(65536, 0);
    for (const auto& [code, old] : nodes[0].children)
        m_rootEdges[code] = valueOf(old);
    // Node n's edges are m_codes and m_children over [m_first[n], m_first[n+1]); the root's range
    // is empty since its edges live in m_rootEdges, and the extra last slot closes the final
    // node's range.
    m_first.assign(order.size() + 1, 0);
    m_codes.reserve(nodes.size());
    m_children.reserve(nodes.size());
    for (std::size_t n = 0; n < order.size(); ++n) {
        m_first[n] = static_cast<std::uint32_t>(m_codes.size());
        if (n > 0)
            for (const auto& [code, old] : nodes[order[n]].children) {
                m_codes.push_back(code);
                m_children.push_back(valueOf(old));
            }
    }
    m_first[order.size()] = static_cast<std::uint32_t>(m_codes.size());
    m_wordAt.assign(nodeCount(), 0);
}

// Packed value (number plus kTerminal) of node's edge for code, or 0 when there is none.
std::uint32_t BuiltinDictionary::child(std::uint32_t node, std::uint32_t code) const
{
    if (node == 0)
        return m_rootEdges[code];
    const std::uint16_t* begin = m_codes.data() + m_first[node];
    const std::uint16_t* end = m_codes.data() + m_first[node + 1];
    const std::uint16_t* at = std::lower_bound(begin, end, static_cast<std::uint16_t>(code));
    return at != end && *at == code ? m_children[static_cast<std::size_t>(at - m_codes.data())] : 0;
}

std::size_t BuiltinDictionary::longestMatchAt(std::string_view text, std::size_t pos) const
{
    std::uint32_t end = 0;
    return longestMatchAt(text, pos, end);
}

// Walks the trie from pos and keeps the length of the last terminal passed, so the longest entry
// wins; matched gets that entry's node and stays untouched when nothing matches. Example with
// entries AB and ABC, each letter a two-byte character, in ABCD: after B best is 4, after C 6, D
// has no edge, so 6 is returned.
std::size_t BuiltinDictionary::longestMatchAt(std::string_view text, std::size_t pos, std::uint32_t& matched) const
{
    std::uint32_t node = 0;
    std::uint32_t first = 0;
    std::size_t best = 0;
    for (std::size_t j = pos, depth = 0; j < text.size(); ++depth) {
        std::uint32_t code = 0;
        const std::size_t len = charCodeAt(text, j, code);
        if (len == 0)
            break;
        if (depth == 0) {
            first = code;
        } else if (depth == 1) {
            // The pair filter rejects most second characters without a trie lookup; a set bit
            // still needs the trie to confirm.
            const std::size_t bit = pairBit(first, code);
            if (!(m_pairs[bit / 64] >> (bit % 64) & 1))
                break;
        }
        const std::uint32_t value = child(node, code);
        if (value == 0)
            break;
        j += len;
        node = value & ~kTerminal;
        if (value & kTerminal) {
            best = j - pos;
            matched = node;
        }
    }
    return best;
}

std::string BuiltinDictionary::extract(std::string_view text, int n)
{
    // m_wordAt is per-instance scratch written during the scan, so calls are serialized.
    const std::lock_guard<std::mutex> lock(m_busy);

    TagMasker masker;
    std::string cleaned = masker.mask(text, {}, true);
    // Entities are deleted rather than decoded, so the text on either side closes up: "a&nbsp;b"
    // becomes "ab".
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
    // A word is found by the trie node where it ends; the same letters in another case end at the same
    // node but are another word, counted through the map.
    std::vector<std::uint32_t> touched;
    std::unordered_map<std::string_view, std::size_t> caseVariants;
    for (std::size_t i = 0; i < lower.size();) {
        std::uint32_t node = 0;
        std::size_t len = lower[i] == ' ' ? 0 : longestMatchAt(lower, i, node);
        if (len > 0) {
            // The word is cut from cleaned at the offsets found in lower, so matching ignores
            // ASCII case while counting keeps the spelling as written.
            const std::string_view word = std::string_view(cleaned).substr(i, len);
            // Holds index + 1 into words of the first spelling that ended at this node; 0 means
            // not yet seen in this call.
            std::uint32_t& slot = m_wordAt[node];
            std::size_t at = 0;
            if (slot == 0) {
                slot = static_cast<std::uint32_t>(words.size()) + 1;
                touched.push_back(node);
                at = words.size();
                words.push_back({word, 0, words.size()});
            } else if (words[slot - 1].text == word) {
                at = slot - 1;
            } else {
                // Another spelling of the same entry, such as "apple" after "Apple", gets its own
                // Word, found again through caseVariants by its original-case text.
                const auto [it, added] = caseVariants.try_emplace(word, words.size());
                if (added)
                    words.push_back({word, 0, words.size()});
                at = it->second;
            }
            ++words[at].count;
        } else if (lower[i] == '\r' && i + 1 < lower.size() && lower[i + 1] == '\n') {
            len = 2;
        } else {
            len = charLengthAt(lower, i);
        }
        i += len;
    }

    // Clearing just the touched slots leaves m_wordAt all zero for the next call without refilling
    // the whole array.
    for (const std::uint32_t node : touched)
        m_wordAt[node] = 0;

    // Highest count first; among equal counts the word first seen later comes first. Only the words
    // taken need their places (the order is total: no two words share a first occurrence).
    const std::size_t take = std::min(words.size(), static_cast<std::size_t>(std::max(n, 1)));
    // n below 1 still takes one word, and no match gives an empty result. Example: counts a:2,
    // then b:1, then c:1 seen after b, give "a,c,b" for n = 3.
    std::partial_sort(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(take), words.end(),
                      [](const Word& a, const Word& b) { return a.count != b.count ? a.count > b.count : a.first > b.first; });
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
