/*
 * Implements the searches, list replacements, character cutting, page-marker extraction and
 * file-name cleaning declared in TextHelpers.h, on byte strings whose character lengths come from
 * charLengthAt. The searches go through findFrom, which finds candidate bytes quickly and then
 * accepts only those that lie on a character boundary and that matchesAt confirms. findLastBefore,
 * replaceImpl, splitText, countOccurrences and textBetween are loops over findFrom. Counting and
 * cutting by characters go through unitAt, which decides per break mode how many bytes one step
 * takes and how many characters it adds.
 */
#include "support/TextHelpers.h"

#include "support/TextModel.h"
#include "support/Traditional.h"

#include <algorithm>
#include <cstring>

namespace sq {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Folds ASCII A-Z only and returns every other byte unchanged, so a caller that folds must still
// make sure the byte is a whole character.
inline unsigned char lowerByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool isBreak(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// True when sub occurs at byte offset i of text (i is a character boundary) and the match ends on
// a character boundary. With caseInsensitive only single-byte characters are folded.
bool matchesAt(std::string_view text, std::size_t i, std::string_view sub, bool caseInsensitive)
{
    // i must not exceed text.size(), or the unsigned subtraction wraps.
    if (text.size() - i < sub.size())
        return false;
    if (!caseInsensitive) {
        if (std::memcmp(text.data() + i, sub.data(), sub.size()) != 0)
            return false;
    } else {
        // Lengths come from sub, so only its single-byte characters are folded and a multi-byte
        // character is compared byte for byte; the boundary walk below confirms that text lines up
        // with it.
        for (std::size_t k = 0; k < sub.size();) {
            const std::size_t len = charLengthAt(sub, k);
            if (len == 1) {
                if (lowerByte(static_cast<unsigned char>(text[i + k])) != lowerByte(static_cast<unsigned char>(sub[k])))
                    return false;
            } else if (std::memcmp(text.data() + i + k, sub.data() + k, len) != 0) {
                return false;
            }
            k += len;
        }
    }
    // The last character of the match must not run on beyond it (a lead byte at the end of sub).
    std::size_t j = i;
    const std::size_t end = i + sub.size();
    // j steps from i by whole characters of text; if one straddles end, j jumps past end and the
    // match is refused.
    while (j < end)
        j += charLengthAt(text, j);
    return j == end;
}

// Lets findFrom skip folding when it cannot change anything; it steps by characters, so a trail
// byte that looks like a letter is not counted.
bool hasSingleByteLetter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); i += charLengthAt(text, i)) {
        const auto c = lowerByte(static_cast<unsigned char>(text[i]));
        if (c >= 'a' && c <= 'z')
            return true;
    }
    return false;
}

// Offset of the first character-aligned occurrence of sub at or after offset from (a character
// boundary), or npos.
std::size_t findFrom(std::string_view text, std::string_view sub, std::size_t from, bool caseInsensitive)
{
    // Each of these cases returns npos at once; the last one also keeps the subtraction for last
    // from wrapping.
    if (sub.empty() || from >= text.size() || text.size() - from < sub.size())
        return npos;
    // Without a single-byte letter in sub, folding changes nothing: a plain substring search finds
    // the candidates, and the boundary walk runs only up to a real match.
    const bool fold = caseInsensitive && hasSingleByteLetter(sub);
    // When the folded first byte is a letter, std::string::find cannot fold it, so the candidates
    // are scanned byte by byte.
    const auto first = lowerByte(static_cast<unsigned char>(sub[0]));
    const bool firstIsLetter = fold && first >= 'a' && first <= 'z';
    std::size_t boundary = from; // walks character boundaries, never backwards
    std::size_t scan = from;     // where the next candidate search begins
    const std::size_t last = text.size() - sub.size();
    while (scan <= last) {
        std::size_t c;
        if (!fold) {
            c = text.find(sub, scan);
        } else if (!firstIsLetter) {
            c = text.find(static_cast<char>(sub[0]), scan);
        } else {
            c = npos;
            for (std::size_t k = scan; k <= last; ++k) {
                if (lowerByte(static_cast<unsigned char>(text[k])) == first) {
                    c = k;
                    break;
                }
            }
        }
        if (c == npos || c > last)
            return npos;
        // Candidates only increase, so boundary only moves forward and the whole walk stays linear
        // in the text.
        while (boundary < c)
            boundary += charLengthAt(text, boundary);
        // A candidate inside a multi-byte character (boundary overshot c) or one that fails the
        // full comparison is skipped, and the next search begins one byte later.
        if (boundary == c && matchesAt(text, c, sub, fold))
            return c;
        scan = c + 1;
    }
    return npos;
}

// Offset of the last character-aligned occurrence of sub that ends at or before offset end, or npos.
std::size_t findLastBefore(std::string_view text, std::string_view sub, std::size_t end, bool caseInsensitive)
{
    // Clipping text at end makes every match found lie wholly before end.
    const std::string_view head = text.substr(0, std::min(end, text.size()));
    std::size_t found = npos;
    // Each new search starts one character after the previous start, so overlapping matches count
    // and the last start wins: "aa" in "aaa" gives offset 1.
    for (std::size_t p = findFrom(head, sub, 0, caseInsensitive); p != npos;
         p = findFrom(head, sub, p + charLengthAt(head, p), caseInsensitive))
        found = p;
    return found;
}

std::string replaceImpl(std::string_view text, std::string_view find, std::string_view replacement,
                        bool caseInsensitive, long maxCount)
{
    if (find.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    long count = 0;
    // Searching resumes just past the last match, so replacements never overlap or rescan inserted
    // text: "aa" to "a" in "aaaa" gives "aa".
    for (std::size_t p = findFrom(text, find, 0, caseInsensitive); p != npos;
         p = findFrom(text, find, done, caseInsensitive)) {
        out.append(text.substr(done, p - done));
        out.append(replacement);
        done = p + find.size();
        // A maxCount of 0 or below means no limit; with 2 the loop stops after the second
        // replacement and the rest is copied unchanged.
        if (maxCount >= 1 && ++count >= maxCount)
            break;
    }
    out.append(text.substr(std::min(done, text.size())));
    return out;
}

// One step of the character walk: the bytes of the unit starting at i and how many characters it
// counts in the given line-break mode. A CR LF pair is one unit in mode 1.
struct Unit {
    std::size_t bytes;
    long counts;
};

inline Unit unitAt(std::string_view text, std::size_t i, int breakMode)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (isBreak(b)) {
        if (breakMode == kSkipBreaks)
            return {1, 0};
        if (breakMode == kEachBreak)
            return {1, 1};
        // Only kPairBreaks gets here; it turns a CR directly followed by LF into one two-byte
        // unit.
        if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            return {2, 1};
        return {1, 1};
    }
    if (b < 0x80)
        return {1, 1};
    // A lead byte followed by a line break is a stray byte: never swallow the break.
    if (i + 1 < text.size() && isBreak(static_cast<unsigned char>(text[i + 1])))
        return {1, 1};
    // Every other byte takes its length from charLengthAt and counts as one character, whatever
    // that length is.
    return {charLengthAt(text, i), 1};
}

// Byte offset where the unit that brings the running count to `target` begins (target >= 1), or npos.
std::size_t offsetOfChar(std::string_view text, long target, int breakMode)
{
    long count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Unit u = unitAt(text, i, breakMode);
        // Units that count nothing (breaks in kSkipBreaks) are passed over, so the offset always
        // starts a counted character; a target beyond the count gives npos.
        if (u.counts > 0 && count + u.counts >= target)
            return i;
        count += u.counts;
        i += u.bytes;
    }
    return npos;
}

// Parallel to kUnsafeChars: kFullWidthFor[k] replaces kUnsafeChars[k], so both must keep the same
// order and the same eight entries.
const char* const kFullWidthFor[] = {
    // \ / : * ? | < >
    "＼", "／", "：", "＊", "？", "｜", "＜", "＞",
};
constexpr char kUnsafeChars[] = "\\/:*?|<>";

} // namespace

long findText(std::string_view text, std::string_view sub, long from, bool caseInsensitive)
{
    // Positions below 1 start at the beginning; a hit at offset 4 is reported as 5.
    const std::size_t start = from < 1 ? 0 : static_cast<std::size_t>(from - 1);
    const std::size_t p = findFrom(text, sub, start, caseInsensitive);
    return p == npos ? -1 : static_cast<long>(p + 1);
}

long findTextRev(std::string_view text, std::string_view sub, long endAt, bool caseInsensitive)
{
    // The match must end by byte endAt: "bc" in "abcabc" with endAt 5 gives 2.
    const std::size_t end = endAt < 1 ? text.size() : static_cast<std::size_t>(endAt);
    const std::size_t p = findLastBefore(text, sub, end, caseInsensitive);
    return p == npos ? -1 : static_cast<long>(p + 1);
}

std::vector<std::string> splitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> items;
    if (separator.empty()) {
        items.emplace_back(text);
        return items;
    }
    std::size_t done = 0;
    for (std::size_t p = findFrom(text, separator, 0, false); p != npos;
         p = findFrom(text, separator, done, false)) {
        items.emplace_back(text.substr(done, p - done));
        done = p + separator.size();
    }
    // The part after the last separator is always added, so a trailing separator gives a last
    // empty item and an empty text gives one empty item.
    items.emplace_back(text.substr(std::min(done, text.size())));
    return items;
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    // Stepping by characters leaves the bytes of multi-byte characters alone even when one lies in
    // A-Z.
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t len = charLengthAt(out, i);
        if (len == 1)
            out[i] = static_cast<char>(lowerByte(static_cast<unsigned char>(out[i])));
        i += len;
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       bool caseInsensitive)
{
    return replaceImpl(text, find, replacement, caseInsensitive, 0);
}

std::string replaceEach(std::string_view text, std::string_view findList, std::string_view replaceList,
                        bool caseSensitive, bool emptyUsesFirst, std::string_view separator, long maxCount)
{
    // splitText always yields at least one item, so replaces[0] exists for emptyUsesFirst after
    // the resize.
    const std::string_view sep = separator.empty() ? std::string_view("|") : separator;
    const std::vector<std::string> finds = splitText(findList, sep);
    std::vector<std::string> replaces = splitText(replaceList, sep);
    // Missing replace items become empty strings, which delete their finds; surplus replace items
    // are cut off.
    replaces.resize(finds.size());

    std::string work(text);
    for (std::size_t i = 0; i < finds.size(); ++i) {
        const std::string& replacement = (emptyUsesFirst && replaces[i].empty()) ? replaces[0] : replaces[i];
        // Each item works on the previous result, so a later find can match text an earlier
        // replacement produced.
        work = replaceImpl(work, finds[i], replacement, !caseSensitive, maxCount);
    }
    return work;
}

bool matchListItems(std::string_view text, std::string_view list, bool anyMode, std::string_view separator,
                    std::string* matchedItem, long* position, bool alsoTraditional, std::vector<std::string>* items,
                    bool caseInsensitive, bool exactMatch)
{
    std::vector<std::string> split;
    const std::vector<std::string>* use = items;
    // A non-empty items vector is read and never re-split; an empty one is filled once so later
    // calls can reuse the split.
    if (!items || items->empty()) {
        split = splitText(list, separator.empty() ? std::string_view("|") : separator);
        if (items) {
            *items = std::move(split);
        } else {
            use = &split;
        }
    }

    // The text is folded once here rather than for every item.
    const std::string foldedText = (exactMatch && caseInsensitive) ? toLowerAscii(text) : std::string();
    auto find = [&](std::string_view item) -> long {
        if (!exactMatch)
            return findText(text, item, 1, caseInsensitive);
        const bool same = caseInsensitive ? foldedText == toLowerAscii(item) : text == item;
        return same ? 1 : -1;
    };

    bool any = false;
    for (const std::string& item : *use) {
        if (item.empty())
            continue;
        any = true;
        long pos = find(item);
        // The traditional form is tried only after the item itself missed.
        if (pos < 0 && alsoTraditional)
            pos = find(toTraditional(item));
        // position is overwritten for every non-empty item tried, so at the end it holds the last
        // item examined.
        if (position)
            *position = pos;
        if (pos > 0) {
            // In all-mode, asking for matchedItem makes the first match a success on its own.
            if (anyMode || matchedItem) {
                if (matchedItem)
                    *matchedItem = item;
                return true;
            }
        } else if (!anyMode) {
            return false;
        }
    }
    // All-mode gets here only when every non-empty item matched; any-mode only without a match.
    return any && !anyMode;
}

long countOccurrences(std::string_view text, std::string_view sub, bool caseInsensitive)
{
    long count = 0;
    // Each search resumes after the whole match, so "aa" in "aaaa" counts 2, not 3.
    for (std::size_t p = findFrom(text, sub, 0, caseInsensitive); p != npos;
         p = findFrom(text, sub, p + sub.size(), caseInsensitive))
        ++count;
    return count;
}

std::string normalizeQuotes(std::string_view text)
{
    // Pairs are taken left to right without overlap: three apostrophes become a double quote
    // followed by one apostrophe.
    return replaceImpl(text, "''", "\"", false, 0);
}

std::string forceGb2312Charset(std::string_view page)
{
    // The second find item has no replace text, so emptyUsesFirst gives it charset="gb2312" as
    // well; caseSensitive false folds ASCII case in both searches.
    return replaceEach(page, normalizeQuotes("charset=''UTF-8''|charset=UTF-8"), normalizeQuotes("charset=''gb2312''"),
                       false, true);
}

// Example: "a\r\nb" counts 3 in kPairBreaks, 4 in kEachBreak and 2 in kSkipBreaks.
long charCount(std::string_view text, int breakMode)
{
    long count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Unit u = unitAt(text, i, breakMode);
        count += u.counts;
        i += u.bytes;
    }
    return count;
}

std::string leftChars(std::string_view text, long n, int breakMode)
{
    // A negative n counts from the end: for "abcd", -1 becomes 3.
    if (n < 0)
        n += charCount(text, breakMode);
    if (n <= 0)
        return {};
    long count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Unit u = unitAt(text, i, breakMode);
        count += u.counts;
        i += u.bytes;
        // The unit that reaches n is kept. Breaks that count nothing never end the cut, so in
        // kSkipBreaks "ab\ncd" cut to 2 gives "ab".
        if (u.counts > 0 && count >= n)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

std::string rightChars(std::string_view text, long n, int breakMode)
{
    const long total = charCount(text, breakMode);
    if (n < 0)
        n += total;
    if (n <= 0)
        return {};
    if (n > total)
        return std::string(text);
    // With total 5 and n 2 the cut starts at character 4; since n <= total, the target is at least
    // 1 and is always found.
    return std::string(text.substr(offsetOfChar(text, total - n + 1, breakMode)));
}

std::string midChars(std::string_view text, long start, long n, int breakMode)
{
    if (start < 1)
        start = 1;
    if (n <= 0)
        return {};
    // A start beyond the last character gives npos and an empty result.
    const std::size_t from = offsetOfChar(text, start, breakMode);
    if (from == npos)
        return {};
    // n counts from the start character: "abcdef" with start 2 and n 3 gives "bcd".
    return leftChars(text.substr(from), n, breakMode);
}

std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        long& position, bool reverse, long skipStart, long trimEnd, bool keepQuotes, long* lowerBound)
{
    // -2 is what an earlier miss left behind; returning at once lets a collecting loop stop.
    if (position == -2)
        return {};
    std::string startText = keepQuotes ? std::string(startMarker) : normalizeQuotes(startMarker);
    std::string endText = keepQuotes ? std::string(endMarker) : normalizeQuotes(endMarker);
    // An empty start marker stands for the beginning of the text, an empty end marker for its end.
    const bool fromBeginning = startText.empty();
    const bool toEnd = endText.empty();
    const std::size_t from = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
    long ownBound = 0;
    // Without a caller's lowerBound a local bound of 0 is used, so a single reverse call accepts
    // any start marker.
    long& bound = lowerBound ? *lowerBound : ownBound;

    auto findStart = [&](std::size_t at) -> std::size_t {
        // An empty start marker matches only when the search itself begins at offset 0, so a later
        // pass from a further position fails.
        if (fromBeginning)
            return at == 0 ? 0 : npos;
        return findFrom(text, startText, at, true);
    };
    auto findEnd = [&](std::size_t at) -> std::size_t {
        if (toEnd)
            return at <= text.size() ? text.size() : npos;
        return findFrom(text, endText, at, true);
    };

    std::size_t s = npos;
    std::size_t e = npos;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            // Second attempt: the markers without double quotes, so a quoted attribute value in a
            // marker also finds the attribute written without quotes.
            const auto noQuotes = [](std::string& m) {
                const std::size_t before = m.size();
                m.erase(std::remove(m.begin(), m.end(), '"'), m.end());
                return m.size() != before;
            };
            const bool changedStart = noQuotes(startText);
            const bool changedEnd = noQuotes(endText);
            // The second attempt is skipped when no quote was removed, or when removing them
            // empties a marker that was not empty.
            if ((!changedStart && !changedEnd) || (!fromBeginning && startText.empty()) ||
                (!toEnd && endText.empty()))
                break;
        }
        if (!reverse) {
            s = findStart(from);
            e = s == npos ? npos : findEnd(s + startText.size());
            if (s != npos && e != npos)
                break;
        } else {
            e = findEnd(from);
            s = npos;
            if (e != npos && fromBeginning) {
                s = 0;
            } else if (e != npos) {
                // Only a start marker behind the bound can succeed, so the backward search begins
                // there (a loop over a page stays linear); one before it still moves the bound.
                const std::size_t floor = bound > 1 ? std::min(static_cast<std::size_t>(bound - 1), e) : 0;
                s = findLastBefore(text.substr(floor), startText, e - floor, true);
                // Offsets from the clipped view are shifted back by floor. When none lies past the
                // floor but one exists before it, s = 0 only serves to move the bound: floor > 0
                // means the bound exceeds 1, so the beyond test rejects it.
                if (s != npos)
                    s += floor;
                else if (floor > 0 && findFrom(text.substr(0, e), startText, 0, true) != npos)
                    s = 0;
            }
            if (s != npos) {
                // beyond holds when the start marker's 1-based position lies after the bound; the
                // bound moves past the end marker either way, so a rejected pair is not tried
                // again.
                const bool beyond = bound < static_cast<long>(s + 1);
                bound = static_cast<long>(e + 1);
                if (beyond)
                    break;
                s = npos;
            }
        }
        s = npos;
        e = npos;
    }
    if (s == npos || e == npos) {
        position = -2;
        return {};
    }
    const std::size_t endLength = toEnd ? 0 : endText.size();
    const long incoming = position;
    // Example: "<b>x</b>" with "<b>" and "</b>" from position 1 gives s 0, e 4, new position 9 and
    // the result "x".
    position = static_cast<long>(e + endLength + 1);
    // Two empty markers on an empty text match nothing at all: move behind the end anyway, so a loop
    // over the occurrences ends.
    if (position <= incoming)
        position = static_cast<long>(text.size()) + 2;
    // startText is the form that matched, so after the quote-free attempt its shorter length
    // counts; a negative, empty or out-of-range window gives "" while position still advances.
    const long begin = static_cast<long>(s + startText.size()) + skipStart;
    const long stop = static_cast<long>(e) - trimEnd;
    if (begin < 0 || stop <= begin || static_cast<std::size_t>(begin) >= text.size())
        return {};
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(stop - begin)));
}

std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker)
{
    long position = 1;
    return textBetween(text, startMarker, endMarker, position);
}

std::string fileStem(std::string_view path, bool forwardSlash)
{
    // Only the chosen separator is looked for; with forwardSlash false a "/" stays in the stem.
    const std::size_t slash = path.rfind(forwardSlash ? '/' : '\\');
    std::string_view name = slash == npos ? path : path.substr(slash + 1);
    // The last dot ends the stem: "a/b.tar.gz" with forwardSlash gives "b.tar", and ".profile"
    // gives an empty stem.
    const std::size_t dot = name.rfind('.');
    if (dot != npos)
        name = name.substr(0, dot);
    return std::string(name);
}

std::string safeFileName(std::string_view text, bool cutTo200, bool trim)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = charLengthAt(text, i);
        const char c = text[i];
        i += len;
        // Multi-byte characters are copied whole, so none of their bytes is checked against the
        // ASCII tables.
        if (len > 1) {
            out.append(text.substr(i - len, len));
            continue;
        }
        if (c == '"' || c == '\r' || c == '\n' || c == '\t')
            continue;
        // std::strchr also finds the terminating NUL, so the c != '\0' test keeps a NUL byte from
        // being mapped; the offset of the hit indexes kFullWidthFor.
        if (const char* hit = std::strchr(kUnsafeChars, c); hit && c != '\0')
            out.append(kFullWidthFor[hit - kUnsafeChars]);
        else
            out.push_back(c);
    }
    if (cutTo200)
        out = leftChars(out, 200, kSkipBreaks);
    if (trim) {
        // Only spaces are trimmed; a name made only of spaces becomes empty.
        const std::size_t first = out.find_first_not_of(' ');
        out = first == npos ? std::string() : out.substr(first, out.find_last_not_of(' ') - first + 1);
    }
    // "." and ".." would name the folder itself or its parent: write such a name in full-width dots.
    if (!out.empty() && out.find_first_not_of('.') == npos)
        out = replaceImpl(out, ".", "．", false, 0);
    return out;
}

} // namespace sq
