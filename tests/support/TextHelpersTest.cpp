/*
 * Checks the GB18030 text helpers through tables of cases. It covers character counting and
 * slicing that never cut a multi-byte character under three line-break modes, list-driven
 * replacement and matching, and 1-based byte searches. It also covers the textBetween cursor that
 * walks a page marker by marker, and file-name cleanup. Literals are GB18030 bytes, so 中 takes two
 * bytes, and each looped expectation streams its input so a failing row can be told apart.
 */
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sq {
namespace {

// U+20000, a four-byte GB18030 character.
const std::string kFour = "\x95\x32\x82\x36";

// In "中a\r\nb", kSkipBreaks counts 中, a and b for 3; the default mode pairs \r\n into one for 4;
// kEachBreak counts both bytes for 5. In "\r\r\n\n" only the middle \r\n pairs, giving 3, and the
// four-byte character always counts once.
TEST(TextHelpers, CharCountInTheThreeBreakModes)
{
    struct Case {
        std::string text;
        long skip, pair, each;
    };
    const std::vector<Case> cases = {
        {"中a\r\nb", 3, 4, 5},
        {"\r\r\n\n", 0, 3, 4},
        {"a" + kFour + "b", 3, 3, 3},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charCount(c.text, kSkipBreaks), c.skip) << c.text;
        EXPECT_EQ(charCount(c.text), c.pair) << c.text;
        EXPECT_EQ(charCount(c.text, kEachBreak), c.each) << c.text;
    }
}

// A negative n keeps all but |n| characters, so "中文ab" with -1 drops b on the left and 中 on the
// right. An n past the length returns everything, while 0 or anything down to minus the length
// returns nothing. kSkipBreaks does not count breaks but keeps them beside the counted character.
TEST(TextHelpers, LeftAndRightNeverCutACharacter)
{
    struct Case {
        std::string text;
        long n;
        int mode;
        std::string left, right;
    };
    const std::vector<Case> cases = {
        {"中文ab", 1, kPairBreaks, "中", "b"},
        {"中文ab", -1, kPairBreaks, "中文a", "文ab"},
        {"中文ab", 3, kPairBreaks, "中文a", "文ab"},
        {"中文ab", 9, kPairBreaks, "中文ab", "中文ab"},
        {"中文a", -5, kPairBreaks, "", ""},
        {"中", -1, kPairBreaks, "", ""},
        {"中", 0, kPairBreaks, "", ""},
        {"a" + kFour + "b", 2, kPairBreaks, "a" + kFour, kFour + "b"},
        {"a\r\nb", 2, kPairBreaks, "a\r\n", "\r\nb"},
        {"a\r\nb", 2, kEachBreak, "a\r", "\nb"},
        {"a\r\nb", 1, kSkipBreaks, "a", "b"},
        {"\r\na\r\n", 1, kSkipBreaks, "\r\na", "a\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leftChars(c.text, c.n, c.mode), c.left) << c.text << " n=" << c.n << " mode=" << c.mode;
        EXPECT_EQ(rightChars(c.text, c.n, c.mode), c.right) << c.text << " n=" << c.n << " mode=" << c.mode;
    }
}

// The start is 1-based, with 0 acting as 1. A length running past the end is clipped ("ab" from
// 3), and a start past the last character or a zero length gives an empty string.
TEST(TextHelpers, MidChars)
{
    EXPECT_EQ(midChars("中文ab", 2, 2), "文a");
    EXPECT_EQ(midChars("中文ab", 0, 1), "中");
    EXPECT_EQ(midChars("中文ab", 3, 10), "ab");
    EXPECT_EQ(midChars("中文ab", 5, 1), "");
    EXPECT_EQ(midChars("中文ab", 1, 0), "");
    EXPECT_EQ(midChars("a\r\nb", 2, 1, kSkipBreaks), "b");
    EXPECT_EQ(midChars("a" + kFour + "b", 2, 1), kFour);
}

// Finds pair with replaces by index. Missing replacements count as empty ("XX") unless
// emptyUsesFirst repeats the first one ("XXXXXX"), and surplus replacements are ignored. Matching
// ignores case unless caseSensitive is set, and maxCount 1 stops after one hit. The "," separator
// in the first row makes "|" a single find item.
TEST(TextHelpers, ReplaceEach)
{
    struct Case {
        std::string text, finds, replaces;
        bool caseSensitive, emptyUsesFirst;
        std::string separator;
        long maxCount;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a|b|c", "|", "", false, false, ",", 0, "abc"},
        {"abcabc", "a|b|c", "X", false, false, "", 0, "XX"},
        {"abcabc", "a|b|c", "X", false, true, "", 0, "XXXXXX"},
        {"abc", "a|b", "1|2|3", false, false, "", 0, "12c"},
        {"Abc", "a", "z", false, false, "", 0, "zbc"},
        {"Abc", "a", "z", true, false, "", 0, "Abc"},
        {"aaa", "a", "b", false, false, "", 1, "baa"},
        // Each item works on the result of the one before.
        {"ab", "a|bb", "b|c", false, false, "", 0, "c"},
        // Matches only at character boundaries: not across two characters, not on a trail byte.
        {"中中", "\xD0\xD6", "x", false, false, "", 0, "中中"},
        {"\x81\x40@", "@", "at", false, false, "", 0, "\x81\x40" "at"},
        {"\x81\x41", "a", "x", false, false, "", 0, "\x81\x41"},
        {"x中文y", "中文", "[]", false, false, "", 0, "x[]y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceEach(c.text, c.finds, c.replaces, c.caseSensitive, c.emptyUsesFirst, c.separator, c.maxCount),
                  c.expected)
            << c.text << " / " << c.finds;
}

// Positions are 1-based and count bytes, so 文 after the two-byte 中 is at 3. With the fourth
// argument true, case is ignored and c is found at 3; by default only C at 6 matches. An empty
// needle gives -1. findTextRev from 3 passes over the match starting at 3 and returns 1.
TEST(TextHelpers, FindAndSplit)
{
    EXPECT_EQ(findText("abcABC", "C", 1, true), 3);
    EXPECT_EQ(findText("abcABC", "C", 4, true), 6);
    EXPECT_EQ(findText("abcABC", "C"), 6);
    EXPECT_EQ(findText("abc", ""), -1);
    EXPECT_EQ(findText("中文", "文"), 3);
    EXPECT_EQ(findTextRev("abab", "ab"), 3);
    EXPECT_EQ(findTextRev("abab", "ab", 3), 1);
    EXPECT_EQ(splitText("a||b", "|"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitText("a::b", "::"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(toLowerAscii("AbC\x81\x41"), "abc\x81\x41");
}

// In these calls the third argument true accepts any one item, while false needs every item.
// Turning the ninth off stops "xAB" matching "a|b", and the tenth true needs the whole text to
// equal an item. A list of only empty items never matches. The item and its 1-based position come
// back through the pointers, with the position set to -1 on a miss.
TEST(TextHelpers, MatchListItems)
{
    EXPECT_FALSE(matchListItems("anything", "||"));
    EXPECT_FALSE(matchListItems("anything", "||", true));
    EXPECT_FALSE(matchListItems("abc", "x"));
    EXPECT_TRUE(matchListItems("xAB", "a|b"));
    EXPECT_FALSE(matchListItems("xa", "a|b"));
    EXPECT_FALSE(matchListItems("xAB", "a|b", false, "|", nullptr, nullptr, false, nullptr, false));

    std::string item;
    long position = 0;
    EXPECT_TRUE(matchListItems("xyb", "q|b", true, "|", &item, &position));
    EXPECT_EQ(item, "b");
    EXPECT_EQ(position, 3);
    EXPECT_FALSE(matchListItems("xyz", "q|b", true, "|", &item, &position));
    EXPECT_EQ(position, -1);

    EXPECT_TRUE(matchListItems("ABC", "x|abc", true, "|", nullptr, &position, false, nullptr, true, true));
    EXPECT_EQ(position, 1);
    EXPECT_FALSE(matchListItems("ABCD", "abc", true, "|", nullptr, nullptr, false, nullptr, true, true));

    // The traditional form of an item is tried when asked.
    EXPECT_FALSE(matchListItems("中國", "国", true));
    EXPECT_TRUE(matchListItems("中國", "国", true, "|", nullptr, nullptr, true));

    // The split list is handed back and, once given, used instead of the list text.
    std::vector<std::string> items;
    EXPECT_TRUE(matchListItems("ab", "a,b", false, ",", nullptr, nullptr, false, &items));
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));
    items = {"z"};
    EXPECT_FALSE(matchListItems("ab", "a,b", false, ",", nullptr, nullptr, false, &items));
}

// Counting ignores case by default and does not overlap, so "aaaa" holds "aa" twice; an empty
// needle counts 0. normalizeQuotes turns each pair of single quotes into one double quote and
// leaves a lone one as it is. The charset value is replaced whether quoted or not and in any case.
TEST(TextHelpers, CountQuotesAndCharset)
{
    EXPECT_EQ(countOccurrences("aAa", "a"), 3);
    EXPECT_EQ(countOccurrences("aAa", "a", false), 2);
    EXPECT_EQ(countOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(countOccurrences("abc", ""), 0);
    EXPECT_EQ(normalizeQuotes("a''b'c''''"), "a\"b'c\"\"");
    EXPECT_EQ(forceGb2312Charset("<meta charset=\"utf-8\"><x charset=UTF-8>"),
              "<meta charset=\"gb2312\"><x charset=\"gb2312\">");
}

// The cursor starts at 1 and moves past each match, and marker matching ignores case, so <A>
// counts. After the last match the next call returns empty and sets -2, which ends the loop; a
// further call stays at -2.
TEST(TextHelpers, TextBetweenLoopsOverOccurrencesThenReportsMinusTwo)
{
    const std::string page = "<a>1</a>中<A>文</a>";
    long position = 1;
    std::vector<std::string> found;
    for (std::string s = textBetween(page, "<a>", "</a>", position); position != -2;
         s = textBetween(page, "<a>", "</a>", position))
        found.push_back(s);
    EXPECT_EQ(found, (std::vector<std::string>{"1", "文"}));
    EXPECT_EQ(textBetween(page, "<a>", "</a>", position), "");
    EXPECT_EQ(position, -2);
}

// Afterwards the cursor sits one past the end marker, or one past the text when the end marker is
// empty ("key=value rest" has 14 bytes, giving 15). skipStart and trimEnd drop characters from the
// found text: "abcde" less one at each end is "bcd", and with 2 and 1 nothing of "ab" remains. A
// missing start or end marker sets -2.
TEST(TextHelpers, TextBetweenCases)
{
    struct Case {
        std::string text, start, end;
        long skipStart, trimEnd;
        std::string expected;
        long position; // afterwards
    };
    const std::vector<Case> cases = {
        {"key=value rest", "key=", "", 0, 0, "value rest", 15},
        {"abc;def", "", ";", 0, 0, "abc", 5},
        {"", "", "", 0, 0, "", 2},
        // A quoted attribute value in the marker also finds the unquoted attribute.
        {"<div class=title>Hi</div>", "<div class=''title''>", "</div>", 0, 0, "Hi", 26},
        {"<div class=\"title\">Hi</div>", "<div class=''title''>", "</div>", 0, 0, "Hi", 28},
        {"<DIV>x</div>", "<div>", "</DIV>", 0, 0, "x", 13},
        {"[abcde]", "[", "]", 1, 1, "bcd", 8},
        {"[ab]", "[", "]", 2, 1, "", 5},
        {"<b>x", "<b>", "</b>", 0, 0, "", -2},
        {"x</b>", "<b>", "</b>", 0, 0, "", -2},
    };
    for (const Case& c : cases) {
        long position = 1;
        EXPECT_EQ(textBetween(c.text, c.start, c.end, position, false, c.skipStart, c.trimEnd), c.expected)
            << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
    // keepQuotes leaves "''" in the marker as it is.
    long position = 1;
    EXPECT_EQ(textBetween("a''b''c", "''", "''", position, false, 0, 0, true), "b");
    // An empty start marker means the beginning of the text, so it is not found further on.
    position = 3;
    EXPECT_EQ(textBetween("abc;def", "", ";", position), "");
    EXPECT_EQ(position, -2);
}

// In the first text, the first </b> is at 10 and is handed back in bound; the nearest <b> before
// it, at 6, encloses "2". The next call finds </b> at 19 and "3", leaving the cursor at 23. In the
// second text, the <b> before the second </b> is the one already used, so that call misses.
TEST(TextHelpers, TextBetweenReverse)
{
    // Reverse mode finds the end marker, then the nearest start marker before it.
    const std::string text = "x<b>1<b>2</b>y<b>3</b>";
    long position = 1;
    long bound = 0;
    EXPECT_EQ(textBetween(text, "<b>", "</b>", position, true, 0, 0, false, &bound), "2");
    EXPECT_EQ(bound, 10);
    EXPECT_EQ(textBetween(text, "<b>", "</b>", position, true, 0, 0, false, &bound), "3");
    EXPECT_EQ(position, 23);
    EXPECT_EQ(textBetween(text, "<b>", "</b>", position, true, 0, 0, false, &bound), "");
    EXPECT_EQ(position, -2);

    // A start marker that is not beyond the previous match counts as a miss.
    const std::string twice = "<b>1</b></b>";
    position = 1;
    bound = 0;
    EXPECT_EQ(textBetween(twice, "<b>", "</b>", position, true, 0, 0, false, &bound), "1");
    EXPECT_EQ(textBetween(twice, "<b>", "</b>", position, true, 0, 0, false, &bound), "");
    EXPECT_EQ(position, -2);
    EXPECT_EQ(bound, 9); // the miss still moves the bound to the end marker
}

// fileStem cuts at the last backslash and then at the last dot; true also cuts at "/", while false
// leaves "/" inside the name. safeFileName swaps reserved characters for full-width forms and
// drops double quotes and breaks. It trims spaces only when asked, and with the second argument
// true it caps 250 two-byte characters (500 bytes) at 400 bytes.
TEST(TextHelpers, FileStemAndSafeFileName)
{
    EXPECT_EQ(fileStem("C:\\dir\\a.b.txt"), "a.b");
    EXPECT_EQ(fileStem("name"), "name");
    EXPECT_EQ(fileStem("dir\\.hidden"), "");
    EXPECT_EQ(fileStem("dir/x.txt", true), "x");
    EXPECT_EQ(fileStem("d.ir/x", false), "d");

    EXPECT_EQ(safeFileName("a:b?\"c\""), "a：b？c");
    EXPECT_EQ(safeFileName("\\/:*?|<>"), "＼／：＊？｜＜＞");
    EXPECT_EQ(safeFileName("a\r\nb\tc\rd\ne"), "abcde");
    EXPECT_EQ(safeFileName("  x  ", false, true), "x");
    EXPECT_EQ(safeFileName("  x  "), "  x  ");
    EXPECT_EQ(safeFileName("../up"), "..／up");
    EXPECT_EQ(safeFileName(".."), "．．");
    EXPECT_EQ(safeFileName(" . ", false, true), "．");

    std::string longTitle;
    for (int i = 0; i < 250; ++i)
        longTitle += "中";
    EXPECT_EQ(safeFileName(longTitle, true).size(), 400u);
    EXPECT_EQ(safeFileName(longTitle).size(), 500u);
}

} // namespace
} // namespace sq
