#include "support/RegexObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sq {
namespace {

// U+20000, a four-byte GB18030 character (two UTF-16 units).
const std::string kFourByte = "\x95\x32\x82\x36";

TEST(RegexObject, ReplaceWithGroupsGlobalAndFirstOnly)
{
    RegexObject all("(\\d+)-(\\d+)");
    EXPECT_EQ(all.replace("1-2, 30-40", "$2-$1"), "2-1, 40-30");
    RegexObject first("(\\d+)-(\\d+)", true, true, false);
    EXPECT_EQ(first.replace("1-2, 30-40", "$2-$1"), "2-1, 30-40");
    EXPECT_EQ(first.execute("1-2, 30-40"), 1);
}

TEST(RegexObject, ReplacementTokens)
{
    struct Case {
        const char* replacement;
        const char* expected;
    };
    // Pattern (b)(c) over "abcd": one match "bc" with groups b and c.
    const Case cases[] = {
        {"[$&]", "a[bc]d"},   {"$$1", "a$1d"},       {"<$`|$'>", "a<a|d>d"},
        {"$3", "a$3d"},       {"$10", "ab0d"},       {"$01$02", "abcd"},
        {"$", "a$d"},         {"$x", "a$xd"},        {"中$2", "a中cd"},
    };
    RegexObject re("(b)(c)");
    for (const Case& c : cases)
        EXPECT_EQ(re.replace("abcd", c.replacement), c.expected) << c.replacement;
}

TEST(RegexObject, TwoDigitGroupReference)
{
    RegexObject re("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)");
    EXPECT_EQ(re.replace("abcdefghijk", "$11$10$1"), "kja");
}

TEST(RegexObject, SwitchesIgnoreCaseAndMultiline)
{
    EXPECT_EQ(RegexObject("abc").execute("xABCx"), 1);
    EXPECT_EQ(RegexObject("abc", false).execute("xABCx"), 0);

    const std::string lines = "one\r\ntwo\r\nthree";
    EXPECT_EQ(RegexObject("^t\\w+$").execute(lines), 2);
    EXPECT_EQ(RegexObject("^t\\w+$", true, false).execute(lines), 0);
    // Without Multiline "$" is the very end only, not the place before a final line break.
    EXPECT_EQ(RegexObject("e$", true, false).execute("three\n"), 0);
    EXPECT_EQ(RegexObject("e$", true, false).execute("three"), 1);
    // "." stops at CR as well as LF.
    RegexObject dot("o.*");
    ASSERT_EQ(dot.execute("one\r\n"), 1);
    EXPECT_EQ(dot.matchText(1), "one");
}

TEST(RegexObject, MatchesAndSubMatches)
{
    RegexObject re("(\\w+)@(\\w+)(!)?");
    ASSERT_EQ(re.execute("a@b, cc@dd!"), 2);
    EXPECT_EQ(re.matchCount(), 2);
    EXPECT_EQ(re.matchText(1), "a@b");
    EXPECT_EQ(re.matchText(2), "cc@dd!");
    EXPECT_EQ(re.subMatchCount(), 3);
    EXPECT_EQ(re.subMatch(1, 1), "a");
    EXPECT_EQ(re.subMatch(2, 2), "dd");
    EXPECT_EQ(re.subMatch(1, 3), ""); // unset group
    EXPECT_EQ(re.subMatch(2, 3), "!");
    int index = 0;
    EXPECT_EQ(re.subMatchAt(2, 1, &index), "cc");
    EXPECT_EQ(index, 5);
    // Out of range.
    EXPECT_EQ(re.matchText(0), "");
    EXPECT_EQ(re.matchText(3), "");
    EXPECT_EQ(re.subMatch(1, 4), "");
    EXPECT_EQ(re.matchTextAt(3, &index), "");
    EXPECT_EQ(index, -1);

    // A new execute replaces the kept matches.
    EXPECT_EQ(re.execute("none"), 0);
    EXPECT_EQ(re.matchText(1), "");
    EXPECT_EQ(re.subMatchCount(), 0);
}

TEST(RegexObject, FirstIndexCountsUtf16Units)
{
    struct Case {
        std::string text;
        int expected;
    };
    const Case cases[] = {
        {"xa", 1},
        {"中a", 1},
        {"中文a", 2},
        {kFourByte + "a", 2},
        {"中" + kFourByte + "文a", 4},
    };
    RegexObject re("a");
    for (const Case& c : cases) {
        ASSERT_EQ(re.execute(c.text), 1);
        int index = -5;
        EXPECT_EQ(re.matchTextAt(1, &index), "a");
        EXPECT_EQ(index, c.expected) << c.text;
    }
}

TEST(RegexObject, ChineseTextInPatternsAndResults)
{
    RegexObject re("中+(文)");
    ASSERT_EQ(re.execute("a中中文b"), 1);
    EXPECT_EQ(re.matchText(1), "中中文");
    EXPECT_EQ(re.subMatch(1, 1), "文");
    // \uXXXX names a character; a class range over Chinese characters works per character.
    EXPECT_EQ(RegexObject("\\u4E2D").replace("中文", "x"), "x文");
    EXPECT_EQ(RegexObject("[\\u4E00-\\u9FA5]").replace("a中b文c", "-"), "a-b-c");
    EXPECT_EQ(RegexObject(".").replace(kFourByte + "x", "-"), "--");
    // \s is ASCII only: the full-width space is not white space.
    EXPECT_EQ(RegexObject("\\s").replace("a b\t\xA1\xA1", ""), "ab\xA1\xA1");
}

TEST(RegexObject, EmptyMatchesAdvanceOneCharacter)
{
    EXPECT_EQ(RegexObject("x*").replace("abc", "-"), "-a-b-c-");
    EXPECT_EQ(RegexObject("b*").replace("abc", "-"), "-a--c-");
    EXPECT_EQ(RegexObject("x*").replace("中文", "-"), "-中-文-");
    EXPECT_EQ(RegexObject("^").replace("a\r\nb", ">"), ">a\r\n>b");
}

TEST(RegexObject, BytesOutsideMatchesSurviveUnconvertible)
{
    // 0xFF is no GB18030 character: the text still matches and keeps the byte as it was.
    const std::string text = "ab\xFF" "cd\xFF";
    RegexObject re("c");
    EXPECT_EQ(re.replace(text, "X"), "ab\xFF" "Xd\xFF");
    ASSERT_EQ(re.execute(text), 1);
    int index = 0;
    re.matchTextAt(1, &index);
    EXPECT_EQ(index, 3);
}

TEST(RegexObject, InvalidPatternAndEmptyObject)
{
    RegexObject none;
    EXPECT_EQ(none.pattern(), "");
    EXPECT_EQ(none.execute("abc"), 0);
    EXPECT_EQ(none.replace("abc", "x"), "abc");

    RegexObject bad;
    EXPECT_FALSE(bad.create("(a"));
    EXPECT_FALSE(bad.isValid());
    EXPECT_FALSE(bad.errorText().empty());
    EXPECT_EQ(bad.pattern(), "(a");
    EXPECT_EQ(bad.execute("aaa"), 0);
    EXPECT_EQ(bad.replace("aaa", "x"), "aaa");

    EXPECT_TRUE(bad.create("a"));
    EXPECT_EQ(bad.execute("aaa"), 3);
}

TEST(RegexObject, CopiesAreIndependent)
{
    RegexObject a("\\d");
    a.execute("1 2");
    RegexObject b = a;
    EXPECT_EQ(b.matchCount(), 2);
    b.execute("x");
    EXPECT_EQ(b.matchCount(), 0);
    EXPECT_EQ(a.matchText(2), "2");
    b.create("x");
    EXPECT_EQ(a.pattern(), "\\d");
}

TEST(RegexObject, CompiledPatternsAreSharedSafely)
{
    // Objects made before and during heavy use of the pattern cache (more patterns than it keeps)
    // go on working, also from several threads at once.
    RegexObject early("(\\d)x");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 300; ++i) {
                const std::string n = std::to_string((i * 4 + t) % 700);
                RegexObject re("k" + n + "(\\d)");
                if (re.replace("ak" + n + "7b", "<$1>") != "a<7>b")
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(early.replace("1x2x", "$1"), "12");
}

TEST(RegexObject, Escapes)
{
    const std::string special = "\\^$+.{}[]=()?*|\"-";
    EXPECT_EQ(RegexObject::escapeAll(special), "\\\\\\^\\$\\+\\.\\{\\}\\[\\]\\=\\(\\)\\?\\*\\|\\\"-");
    EXPECT_EQ(RegexObject::escapeNoBar("a|b(c)"), "a|b\\(c\\)");
    EXPECT_EQ(RegexObject::escapeNoParenBar("(a|b)?"), "(a|b)\\?");
    EXPECT_EQ(RegexObject::escapeWildcard("*.txt?-(1)"), ".*\\.txt.?\\-\\(1\\)");

    // An escaped text used as a pattern matches itself literally.
    RegexObject literal(RegexObject::escapeAll(special));
    ASSERT_EQ(literal.execute("x" + special + "x"), 1);
    EXPECT_EQ(literal.matchText(1), special);
    RegexObject wild(RegexObject::escapeWildcard("a*.txt"));
    EXPECT_EQ(wild.execute("abc.txt"), 1);
    EXPECT_EQ(wild.execute("abcxtxt"), 0);

    // A trail byte that looks like "\\", "[" or "|" is part of its character and stays alone.
    const std::string trails = "\xD5\x5C\xD5\x5B\xD5\x7C";
    EXPECT_EQ(RegexObject::escapeAll(trails), trails);
}

} // namespace
} // namespace sq
