#include "support/TextModel.h"

#include <gtest/gtest.h>

namespace sq {

TEST(TextModel, Utf8RoundTripIsLosslessBeyondGbk)
{
    // 中 (GBK), the ideographic space, and U+20000 (a four-byte GB18030 sequence).
    const std::string utf8 = "\xE4\xB8\xAD\xE3\x80\x80\xF0\xA0\x80\x80 a";
    const std::string gb = fromUtf8(utf8);
    EXPECT_EQ(gb, "\xD6\xD0\xA1\xA1\x95\x32\x82\x36 a");
    EXPECT_EQ(toUtf8(gb), utf8);
}

TEST(TextModel, FileNamesThatAreNotUtf8KeepTheirBytes)
{
    const struct {
        std::string name;
        std::string reading; // fileNameReading of the listed text
    } cases[] = {
        {"\xE4\xB8\xAD.txt", "中.txt"},         // UTF-8: converted
        {"\xD6\xD0\xCE\xC4.txt", "中文.txt"},   // GBK bytes: read as GB18030
        {"a\xFF\x80" "b", "a\xFF\x80" "b"},   // neither
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        const std::string text = textFromFileName(c.name);
        EXPECT_EQ(toUtf8(text), c.name);
        EXPECT_EQ(fileNameReading(text), c.reading);
    }
    // Stand-ins do not disturb the text around them, and ordinary text is never taken for one.
    const std::string mixed = "目录/" + textFromFileName("\xB1\xEA\xCC\xE2") + "/中";
    EXPECT_EQ(toUtf8(mixed), toUtf8("目录/") + "\xB1\xEA\xCC\xE2" + toUtf8("/中"));
    EXPECT_EQ(toUtf8("\xE3\x32\x81\x30"), "\xF4\x8F\xBC\x80"); // U+10FF00, next to the stand-ins
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // a surrogate
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));     // an overlong form
    EXPECT_TRUE(isValidUtf8("\xF0\x9F\x98\x80 ok"));
}

TEST(TextModel, CoreLiteralsAreGb18030)
{
    EXPECT_EQ(std::string("中"), "\xD6\xD0");
}

TEST(TextModel, Utf16RoundTripAndSurrogates)
{
    const std::string gb = "\xD6\xD0\x95\x32\x82\x36x";
    const std::u16string u = toUtf16(gb);
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[0], 0x4E2D);
    EXPECT_EQ(u[1], 0xD840);
    EXPECT_EQ(u[2], 0xDC00);
    EXPECT_EQ(u[3], u'x');
    EXPECT_EQ(fromUtf16(u), gb);
}

TEST(TextModel, BadBytesBecomeQuestionMarksAndConversionGoesOn)
{
    EXPECT_EQ(fromUtf8("a\xFF" "b"), "a?b");
    EXPECT_EQ(toUtf8("a\xD6"), "a?");
}

TEST(TextModel, CharLengthAt)
{
    const std::string s = "a\xD6\xD0\x95\x32\x82\x36\xD6";
    EXPECT_EQ(charLengthAt(s, 0), 1u);
    EXPECT_EQ(charLengthAt(s, 1), 2u);
    EXPECT_EQ(charLengthAt(s, 3), 4u);
    EXPECT_EQ(charLengthAt(s, 7), 1u);
}

} // namespace sq
