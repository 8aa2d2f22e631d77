/*
 * Reproduces on the client side what the back end does to article texts, working on the internal
 * multi-byte text one whole character at a time through charLengthAt. trimAsPhp and stripTagsAsPhp
 * mirror the PHP functions. siteCannotStore decides, character by character, which four-byte
 * characters a site keeps; withoutUnstorable drops the others and bodyForSite turns them into
 * hexadecimal references. storedTitle, titleStoredFromRaw and tagsForSite chain these steps in the
 * back end's order, then cut to the column length and trim again, because a cut can leave spaces
 * at the new end.
 */
#include "cms/StoredText.h"

#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <cstdio>
#include <set>

namespace sq {

namespace {

// The six bytes PHP's trim removes by default; unlike isCSpace it includes NUL and leaves form
// feed alone.
bool isPhpTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0' || c == '\x0B';
}

// The C isspace set, used to decide whether a "<" opens a tag: "a < b" keeps its "<", "a <b" does
// not.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\x0B' || c == '\f';
}

// A GB18030 four-byte sequence whose lead byte is 0x90 or above encodes a character beyond U+FFFF.
bool isSupplementary(std::string_view text, std::size_t i)
{
    return charLengthAt(text, i) == 4 && static_cast<unsigned char>(text[i]) >= 0x90;
}

// The Unicode code point of the character at text[i], 0 when it does not convert.
std::uint32_t codePointAt(std::string_view text, std::size_t i)
{
    // Only this one character is converted, so a two-unit result can only be a single surrogate
    // pair.
    const std::u16string units = toUtf16(text.substr(i, charLengthAt(text, i)));
    // The pair is recombined: for U+1F3A1 the units D83C DFA1 give 0x10000 + (0x3C << 10) + 0x3A1
    // = 0x1F3A1.
    if (units.size() == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return 0x10000 + ((static_cast<std::uint32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
    // A lone '?' is taken as a failed conversion and, like any other length, gives 0.
    if (units.size() == 1 && units[0] != u'?')
        return units[0];
    return 0;
}

// The first n characters, CR and LF counted one each as the database counts them.
std::string firstChars(std::string_view text, long n)
{
    return leftChars(text, n, kEachBreak);
}

} // namespace

// Scans in from both ends; an empty or all-whitespace input gives an empty string.
std::string trimAsPhp(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isPhpTrimmed(text[begin]))
        ++begin;
    while (end > begin && isPhpTrimmed(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string stripTagsAsPhp(std::string_view text)
{
    // The states of PHP's tag stripper: text, inside a tag, inside "<?...?>", inside "<!...>",
    // inside "<!-- ... -->". Every special character is ASCII; a multi-byte character is text.
    enum State { Text, Tag, Php, Declaration, Comment };
    State state = Text;
    // Counts the "<" seen inside an open tag; each later ">" only lowers it until it is back to 0,
    // so "<a<b>c>d" gives "d".
    int depth = 0;
    char quote = 0;   // the quote a tag is inside of, 0 when none
    char phpLast = 0; // the open quote inside "<?...?>"
    std::string out;
    out.reserve(text.size());
    // Zeroing prev after a multi-byte character keeps "<?", "<!" and "--" from being recognised
    // across that character.
    char prev = 0;  // the previous character when it is one byte, else 0
    char prev2 = 0; // the one before it
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = charLengthAt(text, i);
        // Multi-byte characters are never markup: they are kept in text and swallowed in every tag
        // state.
        if (len > 1) {
            if (state == Text)
                out.append(text.substr(i, len));
            prev2 = prev;
            prev = 0;
            i += len;
            continue;
        }
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        bool regular = false;
        switch (c) {
        // NUL is dropped in every state.
        case '\0':
            break;
        case '<':
            // Inside a quoted attribute value a "<" neither opens nor nests a tag.
            if (quote)
                break;
            // Example: "1 < 2" keeps its "<" because a space follows it.
            if (isCSpace(next)) {
                regular = true;
                break;
            }
            if (state == Text)
                state = Tag;
            else if (state == Tag)
                ++depth;
            break;
        case '>':
            // Nesting is checked before quoting, so a ">" closes a nested "<" even inside a quoted
            // value.
            if (depth) {
                --depth;
                break;
            }
            if (quote)
                break;
            switch (state) {
            case Tag:
            case Declaration:
                state = Text;
                break;
            case Php:
                // A "<?...?>" block ends only at "?>" outside a double-quoted string; any other
                // ">" is dropped with the rest of the block.
                if (phpLast != '"' && prev == '?') {
                    state = Text;
                    phpLast = 0;
                }
                break;
            case Comment:
                // A comment ends only at "-->", so "<!-- a > b -->" goes whole.
                if (prev == '-' && prev2 == '-')
                    state = Text;
                break;
            case Text:
                regular = true;
                break;
            }
            break;
        case '"':
        case '\'':
            if (state == Comment)
                break;
            // Inside "<?...?>" an unescaped quote opens or closes a string; in text the quote is
            // kept as a character.
            if (state == Php && prev != '\\')
                phpLast = phpLast == c ? 0 : c;
            else if (state == Text)
                out += c;
            // In a tag state a matching quote toggles quoting; outside a plain tag a backslash
            // before the quote escapes it.
            if (state != Text && (state == Tag || prev != '\\') && (!quote || c == quote))
                quote = quote ? 0 : c;
            break;
        case '!':
            // "<!" turns the tag into a declaration, which the next unquoted ">" ends.
            if (state == Tag && prev == '<')
                state = Declaration;
            else
                regular = true;
            break;
        case '-':
            // The "-" that completes "<!--" switches to comment mode.
            if (state == Declaration && prev == '-' && prev2 == '!')
                state = Comment;
            else
                regular = true;
            break;
        case '?':
            if (state == Tag && prev == '<')
                state = Php;
            else
                regular = true;
            break;
        default:
            regular = true;
            break;
        }
        if (regular && state == Text)
            out += c;
        // Text is never quoted, so leaving a tag clears any quote it left open.
        if (state == Text)
            quote = 0;
        prev2 = prev;
        prev = c;
        ++i;
    }
    return out;
}

bool siteCannotStore(std::string_view text, std::size_t i, int siteEncoding)
{
    // Only four-byte characters can fail: one- and two-byte ones are storable on both UTF-8 and
    // GBK sites.
    if (charLengthAt(text, i) != 4)
        return false;
    // A GBK site (1) refuses every four-byte character, any other value only those beyond U+FFFF.
    return siteEncoding == 1 || isSupplementary(text, i);
}

std::string withoutUnstorable(std::string_view text, int siteEncoding, std::string* dropped)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = charLengthAt(text, i);
        // Dropped characters are appended to `dropped` in input order, after whatever it already
        // holds.
        if (siteCannotStore(text, i, siteEncoding)) {
            if (dropped)
                dropped->append(text.substr(i, len));
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string bodyForSite(std::string_view body, int siteEncoding)
{
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t len = charLengthAt(body, i);
        if (siteCannotStore(body, i, siteEncoding)) {
            const std::uint32_t cp = codePointAt(body, i);
            // A character whose code point cannot be found becomes a single "?" instead of a
            // reference.
            if (cp == 0) {
                out += '?';
            } else {
                char ref[16];
                // Upper-case hex without leading zeros: U+1F3A1 becomes "&#x1F3A1;"; 16 bytes hold
                // the longest form, "&#x10FFFF;".
                std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
                out += ref;
            }
        } else {
            out.append(body.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string storedTitle(std::string_view title, int siteEncoding, std::string* dropped)
{
    // Tags are stripped first so characters inside them are not reported as dropped; the trim
    // follows the drop because a dropped character can uncover spaces.
    const std::string kept = trimAsPhp(withoutUnstorable(stripTagsAsPhp(title), siteEncoding, dropped));
    // The second trim removes spaces that the cut leaves at the end, as when the 80th character of
    // a longer title is a space.
    return trimAsPhp(firstChars(kept, kMaxStoredTitleChars));
}

std::string titleStoredFromRaw(std::string_view title)
{
    const std::string stripped = trimAsPhp(stripTagsAsPhp(title));
    std::string marked;
    marked.reserve(stripped.size());
    for (std::size_t i = 0; i < stripped.size();) {
        const std::size_t len = charLengthAt(stripped, i);
        if (isSupplementary(stripped, i))
            marked += "????";
        else
            marked.append(stripped.substr(i, len));
        i += len;
    }
    std::string stored = firstChars(marked, kMaxStoredTitleChars);
    // A char column gives its value back without trailing spaces.
    while (!stored.empty() && stored.back() == ' ')
        stored.pop_back();
    return stored;
}

std::string tagsForSite(std::string_view tags, int siteEncoding, std::string* dropped)
{
    std::string out;
    std::set<std::string> seen;
    int count = 0;
    // Full-width commas become ASCII first, so "a，b,c" yields three items.
    for (const std::string& item : splitText(replaceAll(tags, "，", ","), ",")) {
        const std::string kept = trimAsPhp(withoutUnstorable(trimAsPhp(item), siteEncoding, dropped));
        const std::string tag = trimAsPhp(firstChars(kept, kMaxTagChars));
        // The duplicate check uses the lower-cased tag, so "Tag,tag" keeps only "Tag"; an item cut
        // to the same ten characters as an earlier one is dropped as well.
        if (tag.empty() || !seen.insert(toLowerAscii(tag)).second)
            continue;
        // Counted after the empty and duplicate checks, so only distinct tags use up the five
        // places; a sixth one ends the loop.
        if (count == kMaxTags)
            break;
        out += (count++ ? "," : "") + tag;
    }
    return out;
}

} // namespace sq
