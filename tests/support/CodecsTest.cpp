/*
 * Checks the text codecs: HTML entity decoding in a full and a common-names form, HTML escaping,
 * JSON escaping in both directions, number parsing in a given base, MD5 hex digests and Unix-time
 * text. Most tests are tables of input and expected output, with the input printed on failure.
 */
#include "support/Codecs.h"

#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace sq {
namespace {

TEST(Codecs, DecodeHtmlEntities)
{
    const std::string emoji = fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
    // Unknown names, upper-case &AMP;, zero or malformed numbers, code points past U+10FFFF and a
    // missing semicolon all stay as written. &amp;lt; decodes one level only, giving &lt;.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a&nbsp;b", "a b"},
        {"&#20013;&#x4E2D;&#X4E2D;", "中中中"},
        {"&Alpha;&alpha;&euro;", "Αα€"},
        {"&bogus; &AMP; x", "&bogus; &AMP; x"},
        {"a & b", "a & b"},
        {"tail &", "tail &"},
        {"&amp;lt;", "&lt;"},
        {"&#0;&#;&#x;&#12a;", "&#0;&#;&#x;&#12a;"},
        {"& &lt;", "& <"},
        {"&#128512;&#x110000;", emoji + "&#x110000;"},
        {"&lt;&gt;&quot;&lt", "<>\"&lt"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(decodeHtmlEntities(in), out) << in;
}

TEST(Codecs, DecodeCommonEntities)
{
    EXPECT_EQ(decodeCommonEntities("&prime;&Prime;&sim;&perp;&ndash;"), "′″～⊥–");
    // The common form needs the semicolon on numeric references, so the third one stays. Passing
    // true leaves numeric references alone while names are still decoded.
    EXPECT_EQ(decodeCommonEntities("&#20013;&#x4E2D;&#20013"), "中中&#20013");
    EXPECT_EQ(decodeCommonEntities("&#20013;&lt;", true), "&#20013;<");
    // The names are replaced in list order, &amp; first.
    EXPECT_EQ(decodeCommonEntities("&amp;lt;&Alpha;&PRIME;"), "<&Alpha;&PRIME;");
    EXPECT_EQ(decodeCommonEntities("&nbsp;&quot;&hellip;"), " \"…");
}

TEST(Codecs, EscapeHtmlTextRoundTrips)
{
    // A GB18030 text with every character HTML gives a meaning, and an entity that must stay text.
    const std::string text = "<b>\"A&B\"</b> 标题 &nbsp;";
    // & is escaped along with < > and ", so the literal &nbsp; becomes &amp;nbsp; and decoding
    // restores the text exactly.
    const std::string escaped = escapeHtmlText(text);
    EXPECT_EQ(escaped, "&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; 标题 &amp;nbsp;");
    EXPECT_EQ(decodeHtmlEntities(escaped), text);
}

TEST(Codecs, JsonEscape)
{
    // CR LF, a lone CR and a lone LF all become \n; / is escaped too; non-ASCII text passes
    // unchanged.
    EXPECT_EQ(jsonEscape("a\r\nb\rc\nd"), "a\\nb\\nc\\nd");
    EXPECT_EQ(jsonEscape("\"q\"\t/x\\"), "\\\"q\\\"\\t\\/x\\");
    EXPECT_EQ(jsonEscape("中文"), "中文");
}

TEST(Codecs, JsonUnescape)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\u4e2d\\u6587", "中文"},
        {"x\\u4E2Dy", "x中y"},
        {"ab\\u4e", "ab\\u4e"},
        {"\\u0000\\uzzzz", "\\u0000\\uzzzz"},
        {"\\\"\\/\\n\\t", "\"/\r\n\t"},
        {"\\\\n\\\\u4e2d", "\\\\n\\\\u4e2d"},
        {"\\ud83d\\ude00", fromUtf8("\xF0\x9F\x98\x80")},
        {"\\x\\", "\\x\\"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(jsonUnescape(in), out) << in;
    EXPECT_EQ(jsonUnescape("\\u4e2d\\n\\\"", true), "中\\n\\\"");
}

TEST(Codecs, NumberParsing)
{
    // Digits are case-insensitive in any base, and empty input gives 0.
    EXPECT_EQ(parseIntBase("ff", 16), 255);
    EXPECT_EQ(parseIntBase("FF", 16), 255);
    EXPECT_EQ(parseIntBase("z", 36), 35);
    EXPECT_EQ(parseIntBase("101", 2), 5);
    EXPECT_EQ(parseIntBase("20013", 10), 20013);
    EXPECT_EQ(parseIntBase("", 16), 0);
    EXPECT_EQ(hexToInt("1a2B"), 0x1A2B);
    EXPECT_EQ(hexToInt("4E2D"), 20013);
}

TEST(Codecs, Md5Hex)
{
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    // The third argument gives the 16-digit form, the middle digits of the full digest starting at
    // offset 8.
    EXPECT_EQ(md5Hex("abc", false, true), "3cd24fb0d6963f7d");
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The bytes as they are: the GBK bytes of a Chinese text, not its UTF-8 form.
    EXPECT_NE(md5Hex("中"), md5Hex("\xE4\xB8\xAD"));
}

TEST(Codecs, EpochSecondsIsTheUnixTime)
{
    using namespace std::chrono;
    // The sub-second part is dropped, not rounded: 1700000000.999 s gives "1700000000".
    EXPECT_EQ(epochSecondsText(system_clock::time_point(seconds(1700000000) + milliseconds(999))), "1700000000");
    EXPECT_EQ(epochSecondsText(system_clock::time_point(seconds(0))), "0");
    const long long now = std::stoll(epochSecondsText());
    // The default call reads the current time, and the two-second allowance covers a second
    // boundary between the two reads.
    EXPECT_LE(std::llabs(now - static_cast<long long>(std::time(nullptr))), 2);
}

} // namespace
} // namespace sq
