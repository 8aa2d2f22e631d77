#pragma once
// Whether a page received from a web site can be shown as rich text without stalling the window
// that shows it. Rich-text layout grows much faster than the page with nesting, with table nesting
// above all, with the number of elements and with long unbroken words, so a page past the bounds
// below is shown as text only (and a long page's text only in part). The page is measured with the
// HTML scanner; tag openings and names are counted first, so the scanner only ever sees pages that
// are cheap for it too.

#include <cstddef>
#include <string>
#include <string_view>

namespace sq {

// Bounds of a page shown rendered, chosen from the layout time (CPU) of a 760 x 280 view on this
// project's 2-core build machine, worst shapes at each bound:
//  - size: one 256 KB paragraph 300 ms (many paragraphs 55 ms; 512 KB 370 ms);
//  - elements: 4000 table cells 140 ms, 1330 rows of two cells 150 ms (16000 cells 550 ms);
//  - nesting: 200 levels of any element 2 ms, 1600 levels 30-130 ms, 10000 levels 1.3 s;
//  - tables: each level of table nesting doubles the layout of what it holds (64 KB inside 2
//    levels 210 ms, 4 levels 700 ms, 6 levels 2.3 s; 20 empty levels 11 s), so the size shifted
//    left by the table depth must stay within the size bound;
//  - one unbroken word: 16 KB 50 ms, 64 KB 410 ms, 512 KB 10 s.
// The text half shows at most kMaxShownTextBytes: a 256 KB text of lines takes 60 ms, one line of
// 256 KB 210 ms, while 1 MiB in lines takes 200 ms and 1 MiB in one line 1.3 s.
inline constexpr std::size_t kMaxRenderedBytes = std::size_t{256} << 10;
inline constexpr long kMaxRenderedElements = 4000;
inline constexpr long kMaxRenderedDepth = 200;
inline constexpr std::size_t kMaxRenderedWord = std::size_t{16} << 10;
inline constexpr std::size_t kMaxShownTextBytes = std::size_t{256} << 10;
// The scanner goes over the whole page once for every distinct element name it meets; real pages use
// a few dozen names.
inline constexpr long kMaxScannedNames = 200;

// What a page weighs: its size, its elements (openings of tags that begin with a letter), its
// deepest nesting of elements and of tables, and its longest word (a run of ASCII characters other
// than spaces outside tags; a tag does not end a word, a Chinese character does). An element closed
// by its own closing tag encloses what lies between; an unclosed one that can hold others (a <div>,
// <table>, <span>...) encloses the rest of the page, as the rich-text view nests it; empty elements
// (<br>, <img>...), self-closed ones and those a sibling closes (<p>, <li>, <td>...) enclose nothing.
struct PageWeight {
    std::size_t bytes = 0;
    long elements = 0;
    long names = 0; // distinct element names (letter case ignored)
    long depth = 0;
    long tableDepth = 0;
    std::size_t longestWord = 0;
};

// The page's weight. Only a page within kMaxRenderedBytes, kMaxRenderedElements and kMaxScannedNames
// is scanned: past the size nothing else is measured; past the other two, elements and names are what
// the count of openings found (names stop counting just past their bound) and the rest stays 0.
PageWeight weighPage(std::string_view page);

// "" when a page of this weight may be shown rendered; else the one line (internal text) that says
// why it is shown as text only, naming the measure and its bound, e.g.
// "页面嵌套过深（5002 层，上限 200 层），只显示文本。".
std::string textOnlyReason(const PageWeight& weight);

// The part of a page (internal text) the text half shows: all of it up to kMaxShownTextBytes, else its
// first kMaxShownTextBytes cut at a character boundary.
std::string_view shownText(std::string_view page);

// False when a plain-text view would wrap the text slowly: it holds a run of ASCII characters other
// than spaces (tags included) longer than kMaxRenderedWord. Wrapping one unbroken line of 256 KB takes
// 2.5 s, against 150 ms unwrapped.
bool wrapsQuickly(std::string_view text);

} // namespace sq
