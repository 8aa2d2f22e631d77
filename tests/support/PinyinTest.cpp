#include "support/Pinyin.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sq::pinyinOf;
using sq::toPinyin;

TEST(PinyinTest, LooksUpFirstReadingWithoutTone)
{
    struct Case {
        const char* ch;
        const char* pinyin;
    } cases[] = {
        {"中", "zhong"}, {"啊", "a"},    {"齄", "zha"}, // first and last code of the block
        {"绿", "lv"},    {"女", "nv"},   {"略", "lve"}, // u-umlaut written as v
        {"路", "lu"},    {"行", "xing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pinyinOf(c.ch), c.pinyin) << sq::toUtf8(c.ch);
}

// Polyphonic characters take their most used reading; words read as words, by longest match first.
TEST(PinyinTest, CommonCharactersAndWordsReadAsTheyAreUsed)
{
    struct Case {
        const char* text;
        const char* pinyin;
    } cases[] = {
        {"长", "chang"},         {"行", "xing"},           {"地", "di"},          {"似", "si"},
        {"了", "le"},            {"都", "dou"},            {"还", "hai"},         {"么", "me"},
        {"调", "tiao"},          {"弹", "tan"},            {"重", "zhong"},       {"说", "shuo"},
        {"银行", "yin hang"},    {"重庆", "chong qing"},   {"行长", "hang zhang"}, {"长沙", "chang sha"},
        {"地图", "di tu"},       {"什么", "shen me"},      {"成长", "cheng zhang"}, {"长江", "chang jiang"},
        {"银行长", "yin hang chang"}, {"去银行取钱", "qu yin hang qu qian"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toPinyin(c.text, sq::PinyinLower, false, " "), c.pinyin) << sq::toUtf8(c.text);
    // The title alias takes initials from the same readings.
    EXPECT_EQ(toPinyin("长沙银行", sq::PinyinLower, true), "csyh");
    EXPECT_EQ(toPinyin("重庆\r\n行长", sq::PinyinEachCapital, true, " "), "C Q\r\nH Z");
}

TEST(PinyinTest, NoPinyinOutsideTheChineseBlock)
{
    // ASCII, full-width punctuation (A1/A3 rows), an extension character (GBK 8140), a 4-byte GB18030 character.
    for (const char* ch : {"a", "1", "，", "Ａ", "丂", "\x81\x30\x81\x30", ""})
        EXPECT_EQ(pinyinOf(ch), "") << sq::toUtf8(ch);
}

TEST(PinyinTest, EveryCharacterOfTheBlockHasASyllable)
{
    int characters = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string_view p = pinyinOf(ch);
            if (lead == 0xD7 && trail >= 0xFA) { // the five empty codes of the block
                EXPECT_EQ(p, "");
                continue;
            }
            ++characters;
            ASSERT_FALSE(p.empty()) << std::hex << lead << trail;
            for (char c : p)
                ASSERT_TRUE(c >= 'a' && c <= 'z') << std::hex << lead << trail << " " << p;
        }
    }
    EXPECT_EQ(characters, 6763);
}

TEST(PinyinTest, CaseModesInitialsAndSeparators)
{
    struct Case {
        int mode;
        bool initials;
        const char* separator;
        const char* expected;
    } cases[] = {
        {4, false, " ", "zhong guo"},
        {4, true, " ", "z g"},
        {4, true, "", "zg"},
        {4, false, "", "zhongguo"},
        {1, false, " ", "Zhong guo"},
        {1, true, "", "Zg"},
        {2, false, " ", "Zhong Guo"},
        {2, true, " ", "Z G"},
        {2, false, "-", "Zhong-Guo"},
        {3, false, " ", "ZHONG GUO"},
        {3, true, "", "ZG"},
        {0, false, " ", ""},
        {0, true, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toPinyin("中国", c.mode, c.initials, c.separator), c.expected)
            << c.mode << " " << c.initials << " '" << c.separator << "'";
}

TEST(PinyinTest, MixedTextPassesThroughAndIsSetOff)
{
    EXPECT_EQ(toPinyin("a中b", 4, false, " "), "a zhong b");
    EXPECT_EQ(toPinyin("中 国", 4, false, " "), "zhong   guo"); // separator, the space itself, separator
    EXPECT_EQ(toPinyin("SEO优化2024！", 4, true), "SEOyh2024！");
    EXPECT_EQ(toPinyin("丂中", 4, false, " "), "丂 zhong"); // extension character counts as not converted
    EXPECT_EQ(toPinyin("Ab,中", 2, false, "_"), "Ab,_Zhong");
    EXPECT_EQ(toPinyin("", 4, false, " "), "");
}

TEST(PinyinTest, LinesStayLinesAndFirstCapitalIsOncePerText)
{
    EXPECT_EQ(toPinyin("中国\r\n你好", 1, false, " "), "Zhong guo\r\nni hao");
    EXPECT_EQ(toPinyin("中国\r\n你好", 2, true, " "), "Z G\r\nN H");
    // No separator at a line's edges, a trailing line break is kept, a lone LF is an ordinary character.
    EXPECT_EQ(toPinyin("a中\r\n国b\r\n", 4, false, " "), "a zhong\r\nguo b\r\n");
    EXPECT_EQ(toPinyin("中\n国", 4, false, " "), "zhong \n guo");
    EXPECT_EQ(toPinyin("1\r\n中", 1, false, " "), "1\r\nZhong");
}

} // namespace
