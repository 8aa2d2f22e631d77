/*
 * Checks the fixed GBK character tables and the random draws of the RandomText helpers.
 * chineseCharTable hands out a two-byte-per-character table by type number, and randomChineseText
 * draws characters from the table of its type using the caller's std::mt19937. Two engines seeded
 * alike therefore produce the same text. randomBetween accepts its bounds in either order and
 * includes both of them.
 */
#include "support/RandomText.h"
#include "support/TextModel.h"
#include "support/Traditional.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

using sq::chineseCharTable;
using sq::randomChineseText;
using sq::randomLetters;

// Splits a text of two-byte characters into its distinct characters, dropping a trailing odd byte.
// Because it returns a set, its size counts unique characters only.
std::set<std::string> charsOf(std::string_view gbk)
{
    std::set<std::string> out;
    for (std::size_t i = 0; i + 1 < gbk.size(); i += 2)
        out.insert(std::string(gbk.substr(i, 2)));
    return out;
}

TEST(RandomTextTest, TablesHaveTheirSizesBeginningsAndNoDuplicates)
{
    struct Case {
        int type;
        std::size_t size;
        const char* begins;
    } cases[] = {
        {0, 498, "的一是在不了有和人这中大"},      {1, 2500, "一乙二十丁厂七卜人入八九"},
        {2, 1000, "匕刁丐歹戈夭仑讥冗邓艾夯"},     {3, 3500, "一乙二十丁厂七卜人入八九"},
        {4, 400, "赵钱孙李周吴郑王冯陈褚卫"},      {5, 11, "零一二三四五六七八九十"},
        {6, 15, "零一二三四五六七八九十百千万亿"},
    };
    // Each table must be exactly the listed number of characters long, begin with the listed text
    // and keep every pair within the GBK lead and trail ranges. It must also hold no repeats,
    // since the distinct count must equal the table size.
    for (const Case& c : cases) {
        const std::string_view table = chineseCharTable(c.type);
        ASSERT_EQ(table.size(), c.size * 2) << c.type;
        EXPECT_EQ(table.substr(0, std::string_view(c.begins).size()), c.begins) << c.type;
        for (std::size_t i = 0; i < table.size(); i += 2) {
            const auto lead = static_cast<unsigned char>(table[i]);
            const auto trail = static_cast<unsigned char>(table[i + 1]);
            ASSERT_TRUE(lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                << c.type << " at " << i;
        }
        EXPECT_EQ(charsOf(table).size(), c.size) << c.type;
    }
    // Type 3 is types 1 and 2 joined, and types outside 0 to 6 give an empty table.
    EXPECT_EQ(std::string(chineseCharTable(3)), std::string(chineseCharTable(1)) + std::string(chineseCharTable(2)));
    EXPECT_TRUE(chineseCharTable(7).empty());
    EXPECT_TRUE(chineseCharTable(-1).empty());
}

TEST(RandomTextTest, DrawsAreUniformOverTheWholeTable)
{
    std::mt19937 rng(7);
    // Every character, the last one included, is drawn equally often.
    const std::string text = randomChineseText(110000, 5, false, rng);
    ASSERT_EQ(text.size(), 220000u);
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < text.size(); i += 2)
        ++counts[text.substr(i, 2)];
    ASSERT_EQ(counts.size(), 11u);
    for (const auto& [ch, n] : counts)
        EXPECT_NEAR(n, 10000, 600) << sq::toUtf8(ch);

    // 20000 draws over the 498-character table are expected to reach every character at least
    // once.
    const std::string wide = randomChineseText(20000, 0, false, rng);
    EXPECT_EQ(charsOf(wide), charsOf(chineseCharTable(0)));
}

TEST(RandomTextTest, LengthTypeAndTraditional)
{
    std::mt19937 rng(1);
    // A length of zero or below falls back to 8 characters, which is 16 bytes, and an unknown type
    // gives empty text.
    EXPECT_EQ(randomChineseText(0, 4, false, rng).size(), 16u);
    EXPECT_EQ(randomChineseText(-3, 4, false, rng).size(), 16u);
    EXPECT_EQ(randomChineseText(5, 6, false, rng).size(), 10u);
    EXPECT_EQ(randomChineseText(5, 9, false, rng), "");

    // Equal seeds make equal draws, so the traditional text must be the plain text converted.
    // EXPECT_NE checks that the conversion changed something in 300 characters.
    std::mt19937 a(42), b(42);
    const std::string plain = randomChineseText(300, 0, false, a);
    const std::string traditional = randomChineseText(300, 0, true, b);
    EXPECT_EQ(traditional, sq::toTraditional(plain));
    EXPECT_NE(traditional, plain);
}

TEST(RandomTextTest, LettersFollowTheExclusions)
{
    struct Case {
        bool noDigits, noLower, noUpper;
        const char* kinds; // d = digit, l = lower, u = upper
    } cases[] = {
        {true, true, false, "u"},     {true, false, true, "l"},   {false, true, true, "d"},
        {true, false, false, "lu"},   {false, true, false, "ud"}, {false, false, true, "ld"},
        {false, false, false, "dlu"},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        const std::string s = randomLetters(3000, false, c.noDigits, c.noLower, c.noUpper, rng);
        ASSERT_EQ(s.size(), 3000u);
        std::map<char, int> kinds;
        for (char ch : s)
            ++kinds[ch >= '0' && ch <= '9' ? 'd' : ch >= 'a' && ch <= 'z' ? 'l' : ch >= 'A' && ch <= 'Z' ? 'u' : '?'];
        const std::string allowed = c.kinds;
        // Equal sizes also prove that no '?' kind, meaning a character outside the three classes,
        // appeared. With two kinds each one expects 1500 ± 150.
        EXPECT_EQ(kinds.size(), allowed.size()) << allowed;
        // The kind is drawn first, so the allowed kinds come 1:1(:1) whatever their alphabet sizes.
        for (char k : allowed)
            EXPECT_NEAR(kinds[k], 3000.0 / static_cast<double>(allowed.size()), 150) << allowed << " " << k;
    }
}

TEST(RandomTextTest, LettersLengthAndFullWidth)
{
    std::mt19937 rng(5);
    EXPECT_EQ(randomLetters(0, false, false, false, false, rng).size(), 8u);
    // The single-argument call relies on the defaults and also falls back to 8 characters.
    EXPECT_EQ(randomLetters(-2).size(), 8u);
    const std::string wide = randomLetters(200, true, false, false, false, rng);
    ASSERT_EQ(wide.size(), 400u);
    std::set<char> seen;
    for (std::size_t i = 0; i < wide.size(); i += 2) {
        // Full-width characters sit in row 0xA3 with trail byte equal to ASCII plus 0x80, so
        // subtracting 0x80 recovers the digit or letter.
        ASSERT_EQ(static_cast<unsigned char>(wide[i]), 0xA3u);
        const char ascii = static_cast<char>(static_cast<unsigned char>(wide[i + 1]) - 0x80);
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ascii))) << i;
        seen.insert(ascii);
    }
    EXPECT_EQ(sq::toUtf8(wide.substr(0, 2)).size(), 3u); // a full-width form, not ASCII
    // Seeing more than 40 of the 62 possible characters in 200 draws shows that the draws span all
    // three alphabets.
    EXPECT_GT(seen.size(), 40u);
}

TEST(RandomTextTest, RandomBetweenIncludesBothEnds)
{
    std::mt19937 rng(9);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        // The bounds are given high first. Every value must stay within 3 to 7, and 400 draws must
        // reach all five values.
        const int v = sq::randomBetween(7, 3, rng);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 7);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 7}));
}

} // namespace
