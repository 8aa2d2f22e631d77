#include "support/PageWeight.h"

#include "support/HtmlScanner.h"
#include "support/TextModel.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sq {
namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The lower-cased name of the tag opened at page[at] ("<" + name), as the scanner reads it: up to a
// space or ">".
std::string tagName(std::string_view page, std::size_t at)
{
    const std::size_t from = at + 1;
    std::size_t to = page.find_first_of(" \t\r\n>", from);
    if (to == std::string_view::npos)
        to = page.size();
    std::string name(page.substr(from, to - from));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// Elements that hold nothing, and those a following sibling closes: left unclosed they enclose
// nothing in the rich-text view.
bool enclosesNothingUnclosed(const std::string& name)
{
    static const std::unordered_set<std::string> names = {
        "area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "keygen", "link",
        "meta", "param", "source", "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th", "option",
        "optgroup", "thead", "tbody", "tfoot", "rb", "rt", "rp"};
    return names.count(name) != 0;
}

struct Nesting {
    long depth = 0;
    long tables = 0;
};

// Deepest nesting of the scanned elements, of all and of tables: each closed element encloses
// [start, end), each unclosed container [start, page end); the most intervals that overlap at one point.
Nesting deepestNesting(std::string_view page, const HtmlScanner& scanner)
{
    struct Edge {
        std::size_t at;
        int step; // +1 an opening, -1 an end
        bool table;
        bool operator<(const Edge& o) const { return at != o.at ? at < o.at : step < o.step; }
    };
    std::vector<Edge> edges;
    for (int i = 1; i <= scanner.elementCount(); ++i) {
        const auto start = static_cast<std::size_t>(scanner.elementStart(i) - 1);
        const auto end = static_cast<std::size_t>(scanner.elementEnd(i));
        const std::size_t gt = page.find('>', start);
        if (gt == std::string_view::npos)
            continue;
        const std::string name = tagName(page, start);
        const bool table = name == "table";
        if (end > gt + 1) {
            edges.push_back({start, 1, table});
            edges.push_back({end, -1, table});
        } else if (page[gt - 1] != '/' && !enclosesNothingUnclosed(name)) {
            edges.push_back({start, 1, table});
        }
    }
    // At one position ends come before openings: an element that ends where the next begins is its
    // sibling, not its parent.
    std::sort(edges.begin(), edges.end());
    Nesting now;
    Nesting deepest;
    for (const Edge& e : edges) {
        now.depth += e.step;
        if (e.table)
            now.tables += e.step;
        deepest.depth = std::max(deepest.depth, now.depth);
        deepest.tables = std::max(deepest.tables, now.tables);
    }
    return deepest;
}

// The longest run of ASCII characters other than spaces, outside tags when skipTags: text views
// break lines at spaces and between Chinese characters, and in the rich-text view a tag joins the
// text around it.
std::size_t longestRun(std::string_view page, bool skipTags)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    bool inTag = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const auto c = static_cast<unsigned char>(page[i]);
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        if (skipTags && c == '<' && i + 1 < page.size() &&
            (isAsciiLetter(page[i + 1]) || page[i + 1] == '/' || page[i + 1] == '!')) {
            inTag = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c >= 0x80) {
            run = 0;
            continue;
        }
        longest = std::max(longest, ++run);
    }
    return longest;
}

} // namespace

PageWeight weighPage(std::string_view page)
{
    PageWeight w;
    w.bytes = page.size();
    if (w.bytes > kMaxRenderedBytes)
        return w;
    // Openings and names first: they bound what the scanner costs.
    std::unordered_set<std::string> names;
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (at + 1 >= page.size() || !isAsciiLetter(page[at + 1]))
            continue;
        ++w.elements;
        if (static_cast<long>(names.size()) <= kMaxScannedNames)
            names.insert(tagName(page, at));
    }
    w.names = static_cast<long>(names.size());
    if (w.elements > kMaxRenderedElements || w.names > kMaxScannedNames)
        return w;

    HtmlScanner scanner;
    ElementQuery query;
    query.nth = -1;
    query.letterTagsOnly = true;
    query.keepSpacing = true;
    scanner.findElements(page, {}, query);
    w.elements = scanner.elementCount();
    const Nesting nesting = deepestNesting(page, scanner);
    w.depth = nesting.depth;
    w.tableDepth = nesting.tables;
    w.longestWord = longestRun(page, true);
    return w;
}

std::string textOnlyReason(const PageWeight& weight)
{
    const auto line = [](const char* what, long long value, const char* bound, long long limit, const char* unit,
                         const char* shown) {
        return std::string(what) + "（" + std::to_string(value) + " " + unit + "，" + bound + " " +
               std::to_string(limit) + " " + unit + "），" + shown + "。";
    };
    const char* textOnly = "只显示文本";
    if (weight.bytes > kMaxRenderedBytes)
        return line("页面过大", static_cast<long long>((weight.bytes + 1023) >> 10), "上限",
                    static_cast<long long>(kMaxRenderedBytes >> 10), "KB",
                    ("只显示文本的前 " + std::to_string(kMaxShownTextBytes >> 10) + " KB").c_str());
    if (weight.elements > kMaxRenderedElements)
        return line("页面元素过多", weight.elements, "上限", kMaxRenderedElements, "个", textOnly);
    if (weight.names > kMaxScannedNames)
        return line("页面标签种类过多", weight.names, "上限", kMaxScannedNames, "种", textOnly);
    if (weight.depth > kMaxRenderedDepth)
        return line("页面嵌套过深", weight.depth, "上限", kMaxRenderedDepth, "层", textOnly);
    // Each table level doubles the layout: the size shifted by the table depth stays within the size bound.
    long tables = 0;
    while (tables < 40 && std::max<std::size_t>(weight.bytes, 1) << (tables + 1) <= kMaxRenderedBytes)
        ++tables;
    if (weight.tableDepth > tables)
        return line("页面表格嵌套过深", weight.tableDepth, "此大小的页面上限", tables, "层", textOnly);
    if (weight.longestWord > kMaxRenderedWord)
        return line("页面有过长的不换行文字", static_cast<long long>(weight.longestWord), "上限",
                    static_cast<long long>(kMaxRenderedWord), "字节", textOnly);
    return {};
}

bool wrapsQuickly(std::string_view text)
{
    return longestRun(text, false) <= kMaxRenderedWord;
}

std::string_view shownText(std::string_view page)
{
    return wholeCharsPrefix(page, kMaxShownTextBytes);
}

} // namespace sq
