#pragma once
// Text and list helpers on GB18030 byte strings (see TextModel.h). Positions are 1-based byte
// positions, -1 means "not found". Searches only match at character boundaries, so a trail byte
// of a double-byte character is never taken for an ASCII character. Letter case is folded for
// ASCII letters only. No routine keeps state between calls; all are re-entrant.

#include <string>
#include <string_view>
#include <vector>

namespace sq {

// How CR and LF count in charCount, leftChars, rightChars and midChars.
enum BreakMode : int {
    kSkipBreaks = 0, // CR and LF are not counted
    kPairBreaks = 1, // CR LF counts as one character, a lone CR or LF as one
    kEachBreak = 2,  // every CR and every LF byte counts as one
};

// --- searching and splitting -------------------------------------------------------------------

// Position of the first occurrence of sub at or after byte position from (1-based), or -1.
// An empty sub is never found.
long findText(std::string_view text, std::string_view sub, long from = 1, bool caseInsensitive = false);
// Position of the last occurrence of sub that lies entirely within bytes 1..endAt (endAt < 1: the
// whole text), or -1.
long findTextRev(std::string_view text, std::string_view sub, long endAt = -1, bool caseInsensitive = false);
// Splits on separator (an empty separator gives the whole text as one item). "a||b" gives a, "", b.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);
// Lower-cases the ASCII letters (never a byte inside a double-byte character).
std::string toLowerAscii(std::string_view text);
// Replaces every occurrence of find (none when find is empty).
std::string replaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       bool caseInsensitive = false);

// --- list-driven replacement and matching ------------------------------------------------------

// Replaces each find item by the replace item at the same index, item by item on the result of the
// step before. An empty separator means "|". Missing replace items are empty; with emptyUsesFirst an
// empty replace item stands for replace item 1. maxCount >= 1 limits the replacements per item.
std::string replaceEach(std::string_view text, std::string_view findList, std::string_view replaceList = {},
                        bool caseSensitive = false, bool emptyUsesFirst = false, std::string_view separator = {},
                        long maxCount = 0);

// True when every non-empty item of list occurs in text (anyMode: when one does). matchedItem gets
// the item that matched (set when anyMode, or when the caller asks for it: then the first match
// ends the search). position gets its find position (exactMatch: 1 for a match, -1 for none).
// items: when given non-empty it is used instead of splitting list; when given empty it receives
// the split list. alsoTraditional retries each item in its traditional form.
bool matchListItems(std::string_view text, std::string_view list, bool anyMode = false,
                    std::string_view separator = "|", std::string* matchedItem = nullptr, long* position = nullptr,
                    bool alsoTraditional = false, std::vector<std::string>* items = nullptr,
                    bool caseInsensitive = true, bool exactMatch = false);

// Number of non-overlapping occurrences of sub (0 for an empty sub).
long countOccurrences(std::string_view text, std::string_view sub, bool caseInsensitive = true);

// Every "''" (two apostrophes) becomes one double quote.
std::string normalizeQuotes(std::string_view text);

// The page with charset=UTF-8 / charset="UTF-8" (any case) changed to charset="gb2312".
std::string forceGb2312Charset(std::string_view page);

// --- character counting and cutting -------------------------------------------------------------

long charCount(std::string_view text, int breakMode = kPairBreaks);
// First n characters; n < 0: all but the last -n. Never cuts a character or a CR LF pair.
std::string leftChars(std::string_view text, long n, int breakMode = kPairBreaks);
// Last n characters; n < 0: all but the first -n.
std::string rightChars(std::string_view text, long n, int breakMode = kPairBreaks);
// n characters beginning with character number start (1-based).
std::string midChars(std::string_view text, long start, long n, int breakMode = kPairBreaks);

// --- page parsing -------------------------------------------------------------------------------

// The text between startMarker and endMarker, searched from position (case-insensitive). On success
// position moves just behind the end marker, so a loop with the same variable collects every
// occurrence; when nothing is found it becomes -2 and every later call returns "" at once.
// An empty start marker means the beginning of the text, an empty end marker its end. Unless
// keepQuotes, "''" in a marker stands for a double quote; a second attempt drops the double quotes
// from both markers (so a quoted attribute marker also finds the unquoted attribute). reverse finds
// the end marker first and the start marker backwards from it; lowerBound (in/out) then holds the
// end of the previous match, and a start marker not behind it counts as a miss. skipStart drops
// bytes at the front of the result, trimEnd bytes at its end. Positions are byte positions in text.
std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        long& position, bool reverse = false, long skipStart = 0, long trimEnd = 0,
                        bool keepQuotes = false, long* lowerBound = nullptr);
// The first occurrence, searched from the beginning.
std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);

// --- file names ---------------------------------------------------------------------------------

// Last path component (after the last backslash, or "/" when forwardSlash) without its extension.
std::string fileStem(std::string_view path, bool forwardSlash = false);
// A text usable as a file name: \ / : * ? | < > become their full-width forms, double quotes,
// CR, LF and TAB go; cutTo200 keeps 200 characters, trim removes leading and trailing spaces.
// The result never names "." or ".." and never leaves its folder.
std::string safeFileName(std::string_view text, bool cutTo200 = false, bool trim = false);

} // namespace sq
