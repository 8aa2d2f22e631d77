/*
 * Gives GB18030 text regular-expression matching and replacement on top of PCRE2. A pattern is
 * converted to UTF-8, compiled with the chosen options and stored in a process-wide cache keyed by
 * options and pattern. Each text to search is converted into a Subject that maps every UTF-8
 * offset back to a GB18030 byte offset and a UTF-16 offset. runPattern yields UTF-8 offsets, and
 * execute and replace use the Subject maps to slice the original GB18030 bytes. create must run
 * first: without a compiled pattern, execute finds nothing and replace returns its input.
 */
#include "support/RegexObject.h"

#include "support/TextModel.h"

// This must be defined before pcre2.h is included so that the 8-bit code-unit API is selected.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace sq {

// Owns the compiled code and frees it on destruction. Objects share it through a shared_ptr, so a
// copy of a RegexObject reuses the same compiled code. groups is the capture-group count reported
// by PCRE2.
struct RegexObject::Compiled {
    pcre2_code* code = nullptr;
    std::uint32_t groups = 0;
    ~Compiled() { pcre2_code_free(code); }
};

struct RegexObject::Match {
    std::string text;
    int firstIndex = 0;
    std::vector<std::string> groups; // group 1 at index 0; unset groups are empty
};

namespace {

// Options that give PCRE2 the script engines' reading of a pattern: \uXXXX, backreferences to
// unset groups match the empty string, [] matches nothing and [^] anything.
constexpr std::uint32_t kBaseOptions = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS;

// Compiled patterns shared by every object and thread (a pcre2_code is read-only once compiled).
class PatternCache {
public:
    std::shared_ptr<const RegexObject::Compiled> get(const std::string& utf8, std::uint32_t options,
                                                     std::string& error)
    {
        // The raw option bits go in front of the pattern, so the same pattern compiled with
        // different switches gets its own entry.
        std::string key(reinterpret_cast<const char*>(&options), sizeof options);
        key += utf8;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (auto it = m_map.find(key); it != m_map.end())
                return it->second;
        }
        // The lock is not held while compiling, so two threads may compile the same key at once.
        // emplace then keeps the entry already stored, and each caller still returns a usable
        // pattern.
        pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
        // CR, LF and CR LF end a line, for ".", "^" and "$" alike (texts here use CR LF).
        pcre2_set_newline(ctx, PCRE2_NEWLINE_ANYCRLF);
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), options, &errorCode,
                                         &errorOffset, ctx);
        pcre2_compile_context_free(ctx);
        if (!code) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(errorCode, buffer, sizeof buffer);
            error = reinterpret_cast<const char*>(buffer);
            error += " at offset " + std::to_string(errorOffset);
            // A failed compile is not cached, so the same bad pattern is compiled again on every
            // create.
            return nullptr;
        }
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // falls back to the interpreter when unavailable
        auto compiled = std::make_shared<RegexObject::Compiled>();
        compiled->code = code;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
        std::lock_guard<std::mutex> lock(m_mutex);
        // When the cache is full, it is emptied as a whole. Objects that already hold a pattern
        // keep it alive through their shared_ptr.
        if (m_map.size() >= kMaxEntries)
            m_map.clear();
        m_map.emplace(std::move(key), compiled);
        return compiled;
    }

private:
    static constexpr std::size_t kMaxEntries = 512;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<const RegexObject::Compiled>> m_map;
};

PatternCache& patternCache()
{
    static PatternCache cache;
    return cache;
}

// Byte count implied by a lead byte. Any byte from 0x80 to 0xDF gives 2, so callers clamp the
// result to the bytes that remain.
std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return 2;
}

// The UTF-8 form of a GB18030 text, with the GB18030 byte offset and the UTF-16 offset of every
// UTF-8 offset (exact at character starts and at the end).
struct Subject {
    std::string utf8;
    std::vector<std::uint32_t> gbAt;
    std::vector<std::uint32_t> u16At;

    explicit Subject(std::string_view gb)
    {
        utf8 = toUtf8(gb);
        // A text that converts back unchanged is made of whole valid characters, so the two forms
        // can be walked side by side; anything else is converted one character at a time.
        if (fromUtf8(utf8) == gb && mapSideBySide(gb))
            return;
        mapPerCharacter(gb);
    }

    std::size_t gbOffset(PCRE2_SIZE u) const { return gbAt[u]; }

private:
    // Walks one GB18030 character (charLengthAt) per UTF-8 character. Every byte of a UTF-8
    // character maps to that character's GB start and to the UTF-16 count before it. For example,
    // "a" followed by one two-byte GB character whose UTF-8 form has three bytes gives gbAt
    // [0,1,1,1,3] and u16At [0,1,1,1,2]. Returns false when the two walks do not end together.
    bool mapSideBySide(std::string_view gb)
    {
        // The extra entry holds the offsets of the end, which slice and u16At lookups need for a
        // match that ends at the end of the text.
        gbAt.assign(utf8.size() + 1, 0);
        u16At.assign(utf8.size() + 1, 0);
        std::size_t g = 0;
        std::size_t u = 0;
        std::uint32_t w = 0;
        while (u < utf8.size()) {
            if (g >= gb.size())
                return false;
            const std::size_t ul = std::min(utf8Length(static_cast<unsigned char>(utf8[u])), utf8.size() - u);
            for (std::size_t k = 0; k < ul; ++k) {
                gbAt[u + k] = static_cast<std::uint32_t>(g);
                u16At[u + k] = w;
            }
            g += charLengthAt(gb, g);
            u += ul;
            w += ul == 4 ? 2 : 1;
        }
        gbAt[u] = static_cast<std::uint32_t>(g);
        u16At[u] = w;
        return g == gb.size();
    }

    // Rebuilds the UTF-8 form from scratch, one GB18030 character at a time. Whatever cannot
    // convert as one whole character turns into a single "?" standing for one byte, so the maps
    // stay one-to-one with the rebuilt text.
    void mapPerCharacter(std::string_view gb)
    {
        utf8.clear();
        gbAt.clear();
        u16At.clear();
        std::uint32_t w = 0;
        for (std::size_t g = 0; g < gb.size();) {
            std::size_t gl = charLengthAt(gb, g);
            std::string piece = gl == 1 ? std::string(1, gb[g]) : toUtf8(gb.substr(g, gl));
            if (gl > 1 && (piece == "?" || piece.size() != utf8Length(static_cast<unsigned char>(piece[0])))) {
                // Not one whole character: like the converter, give up on this byte alone and
                // read the next byte afresh.
                gl = 1;
            }
            // A lone high byte becomes one "?" byte, which maps back to that GB byte.
            if (gl == 1 && static_cast<unsigned char>(gb[g]) >= 0x80)
                piece = "?";
            for (std::size_t p = 0; p < piece.size();) {
                const std::size_t ul = std::min(utf8Length(static_cast<unsigned char>(piece[p])), piece.size() - p);
                for (std::size_t k = 0; k < ul; ++k) {
                    gbAt.push_back(static_cast<std::uint32_t>(g));
                    u16At.push_back(w);
                }
                p += ul;
                w += ul == 4 ? 2 : 1;
            }
            utf8 += piece;
            g += gl;
        }
        // This is the end sentinel, as in mapSideBySide.
        gbAt.push_back(static_cast<std::uint32_t>(gb.size()));
        u16At.push_back(w);
    }
};

// One match as UTF-8 offsets: [0] and [1] the whole match, then a pair per group.
using Offsets = std::vector<PCRE2_SIZE>;

// Runs the pattern over the subject: every match when global, else the first. Like the script
// engines, an empty match moves the next search one character on (a CR LF pair counts as one).
std::vector<Offsets> runPattern(const RegexObject::Compiled& compiled, const std::string& subject, bool global)
{
    std::vector<Offsets> result;
    // The match data is sized from the pattern, so the ovector always has room for the whole match
    // plus every group.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled.code, nullptr);
    const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const PCRE2_SIZE length = subject.size();
    const std::size_t pairs = compiled.groups + 1;
    std::uint32_t options = 0;
    PCRE2_SIZE offset = 0;
    while (offset <= length) {
        int rc = pcre2_match(compiled.code, s, length, offset, options, data, nullptr);
        // When the JIT stack runs out, the same search is retried with the interpreter before the
        // run gives up.
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
            rc = pcre2_match(compiled.code, s, length, offset, options | PCRE2_NO_JIT, data, nullptr);
        if (rc < 0)
            break; // no further match, or a limit was hit: keep what was found
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        Offsets m(ov, ov + 2 * pairs);
        // Pairs past the count PCRE2 returned are forced to unset, so slice yields an empty string
        // for groups that did not take part.
        for (std::size_t k = static_cast<std::size_t>(rc) * 2; k < m.size(); ++k)
            m[k] = PCRE2_UNSET;
        const PCRE2_SIZE start = m[0];
        // \K inside a lookahead can put the end before the start; treat such a match as empty.
        const PCRE2_SIZE end = std::max(m[1], start);
        m[1] = end;
        result.push_back(std::move(m));
        if (!global)
            break;
        if (end > start) {
            offset = end;
        } else {
            if (end >= length)
                break;
            // An empty match before CR LF skips both bytes: an empty match at offset 5 with '\r'
            // at 5 and '\n' at 6 resumes the search at 7.
            if (subject[end] == '\r' && end + 1 < length && subject[end + 1] == '\n')
                offset = end + 2;
            else
                offset = end + std::min(utf8Length(static_cast<unsigned char>(subject[end])), length - end);
        }
        // The first pcre2_match call has already checked the subject's UTF-8, so later searches
        // skip that check.
        options = PCRE2_NO_UTF_CHECK;
    }
    pcre2_match_data_free(data);
    return result;
}

// Maps UTF-8 offsets through gbAt and cuts the original bytes. An unset or reversed pair gives an
// empty string.
std::string slice(std::string_view gb, const Subject& subject, PCRE2_SIZE from, PCRE2_SIZE to)
{
    if (from == PCRE2_UNSET || to == PCRE2_UNSET || to < from)
        return {};
    const std::size_t a = subject.gbOffset(from);
    const std::size_t b = subject.gbOffset(to);
    return std::string(gb.substr(a, b > a ? b - a : 0));
}

// Only single-byte characters are tested against the set, so bytes inside a multi-byte character
// pass untouched. With wildcard, "a*b?" becomes "a.*b.?".
std::string escapeSet(std::string_view text, std::string_view set, bool wildcard)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = charLengthAt(text, i);
        const char c = text[i];
        if (len == 1 && wildcard && (c == '*' || c == '?')) {
            out += '.';
            out += c;
        } else {
            if (len == 1 && set.find(c) != std::string_view::npos)
                out += '\\';
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

} // namespace

RegexObject::RegexObject() = default;

RegexObject::RegexObject(std::string_view pattern, bool ignoreCase, bool multiline, bool global)
{
    create(pattern, ignoreCase, multiline, global);
}

RegexObject::RegexObject(const RegexObject&) = default;
RegexObject& RegexObject::operator=(const RegexObject&) = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;
RegexObject::~RegexObject() = default;

// The old matches and error are dropped before compiling. m_created is set even when compiling
// fails, so pattern() still returns the rejected pattern.
bool RegexObject::create(std::string_view pattern, bool ignoreCase, bool multiline, bool global)
{
    m_pattern = std::string(pattern);
    m_created = true;
    m_global = global;
    m_error.clear();
    m_matches.clear();
    std::uint32_t options = kBaseOptions;
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    // Without Multiline, "$" matches only at the very end, not before a final line break.
    options |= multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    // On failure PatternCache fills m_error and returns null, which makes isValid false.
    m_code = patternCache().get(toUtf8(pattern), options, m_error);
    return m_code != nullptr;
}

bool RegexObject::isValid() const
{
    return m_code != nullptr;
}

std::string RegexObject::errorText() const
{
    return m_error;
}

int RegexObject::execute(std::string_view text)
{
    // Matches from an earlier run are cleared first, so an invalid pattern leaves matchCount at 0.
    m_matches.clear();
    if (!m_code)
        return 0;
    const Subject subject(text);
    for (const Offsets& m : runPattern(*m_code, subject.utf8, m_global)) {
        Match match;
        match.text = slice(text, subject, m[0], m[1]);
        // FirstIndex comes from the UTF-16 map at the match start, so a character beyond the BMP
        // earlier in the text counts two.
        match.firstIndex = static_cast<int>(subject.u16At[m[0]]);
        // Each match stores one entry per capture group, including groups that did not take part,
        // so group numbers index it directly.
        for (std::size_t g = 1; g <= m_code->groups; ++g)
            match.groups.push_back(slice(text, subject, m[2 * g], m[2 * g + 1]));
        m_matches.push_back(std::move(match));
    }
    return matchCount();
}

int RegexObject::matchCount() const
{
    return static_cast<int>(m_matches.size());
}

std::string RegexObject::matchText(int i) const
{
    return matchTextAt(i, nullptr);
}

std::string RegexObject::matchTextAt(int i, int* firstIndex) const
{
    if (i < 1 || i > matchCount()) {
        if (firstIndex)
            *firstIndex = -1;
        return {};
    }
    const Match& m = m_matches[static_cast<std::size_t>(i - 1)];
    if (firstIndex)
        *firstIndex = m.firstIndex;
    return m.text;
}

std::string RegexObject::subMatch(int i, int j) const
{
    return subMatchAt(i, j, nullptr);
}

std::string RegexObject::subMatchAt(int i, int j, int* firstIndex) const
{
    // This is called only to fill firstIndex, and its text is discarded.
    matchTextAt(i, firstIndex);
    if (i < 1 || i > matchCount())
        return {};
    const Match& m = m_matches[static_cast<std::size_t>(i - 1)];
    if (j < 1 || j > static_cast<int>(m.groups.size()))
        return {};
    return m.groups[static_cast<std::size_t>(j - 1)];
}

int RegexObject::subMatchCount() const
{
    // Every match of one pattern has the same group count, so reading the first match is enough.
    return m_matches.empty() ? 0 : static_cast<int>(m_matches.front().groups.size());
}

// Runs its own search, so the matches kept by execute are left untouched.
std::string RegexObject::replace(std::string_view text, std::string_view replacement) const
{
    if (!m_code)
        return std::string(text);
    const Subject subject(text);
    const std::vector<Offsets> matches = runPattern(*m_code, subject.utf8, m_global);
    if (matches.empty())
        return std::string(text);
    const int groups = static_cast<int>(m_code->groups);
    std::string out;
    out.reserve(text.size() + replacement.size() * matches.size());
    std::size_t done = 0;
    for (const Offsets& m : matches) {
        const std::size_t start = subject.gbOffset(m[0]);
        const std::size_t end = subject.gbOffset(m[1]);
        // Copies the untouched bytes between the previous match's end and this match's start.
        out.append(text.substr(done, start > done ? start - done : 0));
        for (std::size_t r = 0; r < replacement.size();) {
            const std::size_t len = charLengthAt(replacement, r);
            // Anything other than a '$' followed by another byte is copied as a whole character. A
            // '$' as the last byte is copied literally.
            if (replacement[r] != '$' || r + 1 >= replacement.size()) {
                out.append(replacement.substr(r, len));
                r += len;
                continue;
            }
            const char next = replacement[r + 1];
            auto digit = [&](std::size_t k) { return k < replacement.size() && replacement[k] >= '0' && replacement[k] <= '9'; };
            if (next == '$') {
                out += '$';
                r += 2;
            } else if (next == '&') {
                out.append(text.substr(start, end - start));
                r += 2;
            } else if (next == '`') {
                out.append(text.substr(0, start));
                r += 2;
            } else if (next == '\'') {
                out.append(text.substr(end));
                r += 2;
            } else if (digit(r + 1)) {
                // Two digits when they name a group, else one digit when that names a group.
                const int one = next - '0';
                // The two-digit reading wins only when it names an existing group. With 3 groups,
                // "$12" gives group 1 followed by a literal "2", while with 12 groups it gives
                // group 12.
                const int two = digit(r + 2) ? one * 10 + (replacement[r + 2] - '0') : 0;
                int group = 0;
                std::size_t used = 0;
                if (two >= 1 && two <= groups) {
                    group = two;
                    used = 3;
                } else if (one >= 1 && one <= groups) {
                    group = one;
                    used = 2;
                }
                if (group) {
                    const auto g = static_cast<std::size_t>(group);
                    out += slice(text, subject, m[2 * g], m[2 * g + 1]);
                    r += used;
                } else {
                    // "$0", or a number above the group count, emits only the '$', and the digits
                    // that follow are copied as plain text on later turns.
                    out += '$';
                    r += 1;
                }
            } else {
                out += '$';
                r += 1;
            }
        }
        // Taking the maximum keeps done from moving backwards, so no text is copied twice.
        done = std::max(done, end);
    }
    out.append(text.substr(done));
    return out;
}

std::string RegexObject::pattern() const
{
    // The pattern is empty until create has been called, even after default construction.
    return m_created ? m_pattern : std::string();
}

std::string RegexObject::escapeAll(std::string_view text)
{
    return escapeSet(text, "\\^$+.{}[]=()?*|\"", false);
}

std::string RegexObject::escapeNoBar(std::string_view text)
{
    return escapeSet(text, "\\^$+.{}[]=()?*\"", false);
}

std::string RegexObject::escapeNoParenBar(std::string_view text)
{
    return escapeSet(text, "\\^$+.{}[]=?*\"", false);
}

std::string RegexObject::escapeWildcard(std::string_view text)
{
    return escapeSet(text, "\\^$+.{}[]=()-\"", true);
}

} // namespace sq
