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
