#include "support/PageWeight.h"

#include <gtest/gtest.h>

#include <string>

namespace sq {
namespace {

std::string repeat(const std::string& s, long n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string nested(const std::string& open, const std::string& close, long levels, const std::string& inside = "x")
{
    return "<html><body>" + repeat(open, levels) + inside + repeat(close, levels) + "</body></html>";
}

const std::string kTableOpen = "<table><tr><td>";
const std::string kTableClose = "</td></tr></table>";

// Depth as the rich-text view nests: closed elements around a point, unclosed containers to the end,
// nothing for empty, self-closed and sibling-closed elements.
TEST(PageWeight, MeasuresNestingAsTheViewNests)
{
    const struct {
        std::string page;
        long elements;
        long depth;
        long tables;
    } cases[] = {
        {"<html><head><title>t</title></head><body><p>登录失败</p><br><img src=a.png></body></html>", 7, 3, 0},
        {nested("<div>", "</div>", 50), 52, 52, 0},
        {nested("<DIV class=a>", "</div>", 50), 52, 52, 0},
        {nested(kTableOpen, kTableClose, 3), 11, 11, 3},
        {"<body>" + repeat("<table><tr><td>x</td></tr></table>", 20) + "</body>", 61, 4, 1},
        {"<body>" + repeat("<div>x</div>", 100) + "</body>", 101, 2, 0},
        {"<body>" + repeat("<div>", 100) + "x</body>", 101, 101, 0}, // unclosed containers
        {"<body>" + repeat("<table>", 5) + "x</body>", 6, 6, 5},
        {"<body>" + repeat("<span>", 30) + repeat("<b>", 30) + "</body>", 61, 61, 0},
        {"<body>" + repeat("<p>x<br><img src=a><li>y<td>z<hr/>", 100) + "</body>", 601, 1, 0},
        {"<body>" + repeat("<div/>", 100) + "</body>", 101, 1, 0},
        {"<b><i>crossed</b></i>", 2, 2, 0},
        {"a < b, <1>, <!-- <div> -->, </div>", 1, 1, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const PageWeight w = weighPage(c.page);
        EXPECT_EQ(w.bytes, c.page.size());
        EXPECT_EQ(w.elements, c.elements) << c.page.substr(0, 80);
        EXPECT_EQ(w.depth, c.depth) << c.page.substr(0, 80);
        EXPECT_EQ(w.tableDepth, c.tables) << c.page.substr(0, 80);
        EXPECT_EQ(textOnlyReason(w), "") << c.page.substr(0, 80);
    }

    // Words: runs of ASCII other than spaces outside tags; a tag joins, a Chinese character breaks.
    const struct {
        std::string page;
        std::size_t word;
    } words[] = {
        {"<p>abc def</p>", 3},
        {"<b>ab</b>cd efg", 4},
        {"x中文xyz", 3},
        {"<img src=\"" + std::string(20000, 'a') + "\">x", 1},
        {"a\tb\r\nc <!-- d -->", 1},
    };
    for (const auto& c : words)
        EXPECT_EQ(weighPage(c.page).longestWord, c.word) << c.page.substr(0, 80);

    // The text view counts tags as text: a long picture address is one long unbroken line there.
    EXPECT_TRUE(wrapsQuickly("<p>" + std::string(kMaxRenderedWord - 3, 'x')));
    EXPECT_FALSE(wrapsQuickly("<p>" + std::string(kMaxRenderedWord - 2, 'x')));
    EXPECT_TRUE(wrapsQuickly(repeat("<div>x</div> 中文", 20000)));
}

// Each bound, just within and just past; the line names the measure and its bound.
TEST(PageWeight, PastABoundTheReasonSaysWhich)
{
    const long aroundNesting = 2; // <html> and <body>
    const std::string filler = repeat("abcd ", static_cast<long>(kMaxRenderedBytes / 5)) + "abcd";
    ASSERT_EQ(filler.size(), kMaxRenderedBytes);
    const struct {
        std::string page;
        std::string reason;
    } cases[] = {
        {nested("<div>", "</div>", kMaxRenderedDepth - aroundNesting), ""},
        {nested("<div>", "</div>", kMaxRenderedDepth - aroundNesting + 1),
         "页面嵌套过深（201 层，上限 200 层），只显示文本。"},
        {"<body>" + repeat("<font>", kMaxRenderedDepth) + "x</body>", "页面嵌套过深（201 层，上限 200 层），只显示文本。"},
        {repeat("<br>", kMaxRenderedElements), ""},
        {repeat("<br>", kMaxRenderedElements + 1), "页面元素过多（4001 个，上限 4000 个），只显示文本。"},
        {repeat("<p>", kMaxRenderedElements * 2), "页面元素过多（8000 个，上限 4000 个），只显示文本。"},
        {filler, ""},
        {filler + " ", "页面过大（257 KB，上限 256 KB），只显示文本的前 256 KB。"},
        {nested("<div>", "</div>", 100000), "页面过大（1075 KB，上限 256 KB），只显示文本的前 256 KB。"},
        {"<p>" + std::string(kMaxRenderedWord, 'x') + "</p>", ""},
        {"<p>" + std::string(kMaxRenderedWord + 1, 'x') + "</p>",
         "页面有过长的不换行文字（16385 字节，上限 16384 字节），只显示文本。"},
        // Each table level doubles the layout: a small page may nest 9 tables, a 64 KB one 2.
        {nested(kTableOpen, kTableClose, 9), ""},
        {nested(kTableOpen, kTableClose, 10), "页面表格嵌套过深（10 层，此大小的页面上限 9 层），只显示文本。"},
        {nested(kTableOpen, kTableClose, 2, filler.substr(0, 65000)), ""},
        {nested(kTableOpen, kTableClose, 3, filler.substr(0, 65000)),
         "页面表格嵌套过深（3 层，此大小的页面上限 2 层），只显示文本。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOnlyReason(weighPage(c.page)), c.reason) << c.page.substr(0, 80);

    // Every tag name costs the scanner a pass over the page: past a few hundred distinct names the
    // page is not scanned.
    std::string names;
    for (long i = 0; i <= kMaxScannedNames; ++i)
        names += "<n" + std::to_string(i) + ">x";
    const PageWeight w = weighPage(names);
    EXPECT_EQ(w.names, kMaxScannedNames + 1);
    EXPECT_EQ(w.depth, 0);
    EXPECT_EQ(textOnlyReason(w), "页面标签种类过多（201 种，上限 200 种），只显示文本。");
    names.erase(names.rfind('<'));
    EXPECT_EQ(weighPage(names).depth, kMaxScannedNames); // scanned: each unclosed name nests the rest
    EXPECT_EQ(textOnlyReason(weighPage(names)), "");
}

// The text half's part of a long page ends on a whole character within the bound.
TEST(PageWeight, ShownTextIsAWholeCharacterPrefix)
{
    const std::string chinese = repeat("中", static_cast<long>(kMaxShownTextBytes)); // two bytes each
    EXPECT_EQ(shownText(chinese.substr(0, kMaxShownTextBytes)).size(), kMaxShownTextBytes);
    EXPECT_EQ(shownText("a" + chinese).size(), kMaxShownTextBytes - 1);
    EXPECT_EQ(shownText(chinese).size(), kMaxShownTextBytes);
    EXPECT_EQ(shownText("short"), "short");
}

} // namespace
} // namespace sq
