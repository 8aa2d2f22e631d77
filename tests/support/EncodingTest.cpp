/*
 * Tests conversions between internal GBK text, UTF-16LE and UTF-8, code point to GBK, digit
 * strings in a given base, and the two URL encoders. The byte conversions can append terminating
 * zero units, so expected values use the s literal to keep embedded zeros.
 */
#include "support/Encoding.h"

#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sq {
namespace {

using namespace std::string_literals;

TEST(Encoding, TerminatingZerosOfTheByteConversions)
{
    // Without the second argument a terminator is appended, two zero bytes after UTF-16 and one
    // after UTF-8; true leaves it off. Empty input still yields the terminator.
    EXPECT_EQ(gbkToUtf16("中a"), "\x2D\x4E" "a\0\0\0"s);
    EXPECT_EQ(gbkToUtf16("中a", true), "\x2D\x4E" "a\0"s);
    EXPECT_EQ(gbkToUtf16(""), "\0\0"s);
    EXPECT_EQ(utf16ToUtf8(gbkToUtf16("中a")), "\xE4\xB8\xAD" "a\0"s);
    EXPECT_EQ(gbkToUtf8("中"), "\xE4\xB8\xAD\0"s);
    EXPECT_EQ(gbkToUtf8("中", true), "\xE4\xB8\xAD");
    // GBK text ends at the terminating zero unit.
    EXPECT_EQ(utf16ToGbk("\x2D\x4E" "a\0\0\0b\0"s), "中a");
}

TEST(Encoding, FourByteCharactersSurviveUtf16)
{
    // A four-byte GB18030 sequence becomes a surrogate pair in UTF-16 and a four-byte UTF-8
    // sequence, and it converts back to the same bytes.
    const std::string four = "\x95\x32\x82\x36"; // U+20000
    const std::string utf16 = gbkToUtf16(four, true);
    EXPECT_EQ(utf16, "\x40\xD8\x00\xDC"s);
    EXPECT_EQ(utf16ToUtf8(utf16), "\xF0\xA0\x80\x80");
    EXPECT_EQ(utf16ToGbk(utf16), four);
    // An unpaired surrogate has no form: it becomes "?".
    EXPECT_EQ(utf16ToUtf8("\x40\xD8" "a\0"s), "?a");
    EXPECT_EQ(utf16ToGbk("\x40\xD8" "a\0"s), "?a");
}

TEST(Encoding, CodePointToGbk)
{
    EXPECT_EQ(codePointToGbk(0x4E2D), "中");
    EXPECT_EQ(codePointToGbk('A'), "A");
    EXPECT_EQ(codePointToGbk(0x20000), "\x95\x32\x82\x36");
    // Surrogate values and anything past U+10FFFF give "?", while zero gives an empty string.
    EXPECT_EQ(codePointToGbk(0xDC00), "?");
    EXPECT_EQ(codePointToGbk(0x110000), "?");
    EXPECT_EQ(codePointToGbk(0), "");
}

TEST(Encoding, IntToDigits)
{
    EXPECT_EQ(intToDigits(0, 16), "0");
    EXPECT_EQ(intToDigits(255, 16), "FF");
    EXPECT_EQ(intToDigits(35, 36), "Z");
    EXPECT_EQ(intToDigits(5, 2), "101");
    // Digits come out upper case, the full 64-bit maximum converts, and base 1 gives an empty
    // string.
    EXPECT_EQ(intToDigits(18446744073709551615ull, 16), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(intToDigits(5, 1), "");
}

TEST(Encoding, UrlEncoders)
{
    // form and strict are the expected outputs of urlEncodeForm and urlEncodeStrict. They differ
    // only for * ! ( ), which the form encoder keeps. A space gives %20 in both, and with
    // keepAmpEquals the & and = pass through.
    struct Case {
        std::string text;
        bool asUtf8, keepAmpEquals;
        std::string form, strict;
    };
    const std::vector<Case> cases = {
        {" ", true, false, "%20", "%20"},
        {"*", true, false, "*", "%2A"},
        {".", true, false, ".", "."},
        {"a-b_c.d", false, false, "a-b_c.d", "a-b_c.d"},
        {"!()", false, false, "!()", "%21%28%29"},
        {"中文", false, false, "%D6%D0%CE%C4", "%D6%D0%CE%C4"},
        {"中文", true, false, "%E4%B8%AD%E6%96%87", "%E4%B8%AD%E6%96%87"},
        {"a&b=c", false, false, "a%26b%3Dc", "a%26b%3Dc"},
        {"a&b=c", true, true, "a&b=c", "a&b=c"},
        {"%+/\n", false, false, "%25%2B%2F%0A", "%25%2B%2F%0A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlEncodeForm(c.text, c.asUtf8, c.keepAmpEquals), c.form) << c.text;
        EXPECT_EQ(urlEncodeStrict(c.text, c.asUtf8, c.keepAmpEquals), c.strict) << c.text;
    }
    // The fourth argument encodes every byte, even letters, . and -, while keepAmpEquals still
    // keeps & and =.
    EXPECT_EQ(urlEncodeForm("a.", false, false, false), "%61%2E");
    EXPECT_EQ(urlEncodeForm("a&", false, true, false), "%61&");
    EXPECT_EQ(urlEncodeStrict("a.-", false, false, true), "%61%2E%2D");
    EXPECT_EQ(urlEncodeStrict("a=", true, true, true), "%61=");
}

} // namespace
} // namespace sq
