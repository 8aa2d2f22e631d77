#include "support/Decoder.h"

#include "TestData.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace sq {
namespace {

const std::string kDir = std::string(SQ_TEST_DATA_DIR) + "/decode/";
// The text every article fixture holds, here as internal (GB18030) text.
const std::string kArticle = "文章标题\r\n这是正文。\r\n";

std::string fileBytes(const std::string& name)
{
    std::ifstream in(kDir + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FileCase {
    const char* file;
    int setting;
    int code;
    std::string text;
};

TEST(DecoderTest, DecodesFixtureFiles)
{
    const std::string big5Page =
        "<html><head><meta charset=\"big5\"><title>文章標題</title></head><body>這是正文。</body></html>\r\n";
    const std::string hkscsPage =
        "<html><head><meta charset=Big5-HKSCS><title>文章標題</title></head><body>這是正文㗎</body></html>\r\n";
    const FileCase cases[] = {
        {"gbk.txt", 0, EncodingGbk, kArticle},
        {"utf8.txt", 0, EncodingUtf8, kArticle},
        {"utf8-bom.txt", 0, EncodingUtf8, kArticle},
        {"utf16le-bom.txt", 0, EncodingUtf16Le, kArticle},
        {"utf16be-bom.txt", 0, EncodingUtf16Be, kArticle},
        {"utf8.txt.gz", 0, EncodingUtf8, kArticle},
        {"ascii.txt", 0, EncodingGbk, "Plain ASCII article.\r\nSecond line.\r\n"},
        {"big5.htm", 0, EncodingBig5, big5Page},
        {"big5hkscs.htm", 0, EncodingBig5Hkscs, hkscsPage},
        // Explicit settings: the mark is skipped when present, the text converted as told.
        {"gbk.txt", 1, EncodingGbk, kArticle},
        {"utf8-bom.txt", 2, EncodingUtf8, kArticle},
        {"utf8.txt", 2, EncodingUtf8, kArticle},
        {"utf16le-bom.txt", 3, EncodingUtf16Le, kArticle},
        {"utf16be-bom.txt", 4, EncodingUtf16Be, kArticle},
        // Without a mark the first character is kept.
        {"utf16le-nomark.txt", 3, EncodingUtf16Le, kArticle},
        // A wrong explicit setting is not second-guessed: GBK takes the UTF-8 bytes as they are.
        {"utf8.txt", 1, EncodingGbk, fileBytes("utf8.txt")},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " setting " + std::to_string(c.setting));
        int code = -1;
        EXPECT_EQ(decodeText(kDir + c.file, c.setting, &code), c.text);
        EXPECT_EQ(code, c.code);
    }
}

TEST(DecoderTest, MetaDeclarationWinsOverTheBytes)
{
    // A GBK page whose head declares UTF-8 is converted as UTF-8: its Chinese text does not survive.
    int code = -1;
    const std::string text = decodeText(kDir + "gbk-declares-utf8.htm", 0, &code);
    EXPECT_EQ(code, EncodingUtf8);
    EXPECT_NE(text.find("<title>"), std::string::npos);
    EXPECT_EQ(text.find("标题"), std::string::npos);
    EXPECT_NE(text, fileBytes("gbk-declares-utf8.htm"));
}

TEST(DecoderTest, MissingFileGivesEmptyTextAndKeepsTheCode)
{
    int code = 42;
    EXPECT_EQ(decodeText(kDir + "no-such-file.txt", 0, &code), "");
    EXPECT_EQ(code, 42);
    EXPECT_EQ(decodeText(kDir, 0, &code), "");
    EXPECT_EQ(code, 42);
}

TEST(DecoderTest, DecodesBuffers)
{
    int code = -1;
    EXPECT_EQ(decodeBytes(fileBytes("utf8.txt.gz"), 0, &code), kArticle);
    EXPECT_EQ(code, EncodingUtf8);
    // With no bytes the given text is decoded.
    EXPECT_EQ(decodeText({}, 0, &code, {}, fileBytes("utf16le-bom.txt")), kArticle);
    EXPECT_EQ(code, EncodingUtf16Le);
    EXPECT_EQ(decodeBytes("", 0, &code), "");
    EXPECT_EQ(code, EncodingGbk);
}

TEST(DecoderTest, MarkWithoutTextGivesEmptyText)
{
    for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        int code = -1;
        EXPECT_EQ(decodeBytes(mark, 0, &code), "") << mark;
        EXPECT_NE(code, EncodingGbk);
    }
}

TEST(DecoderTest, BrokenGzipFallsBackOrKeepsWhatInflated)
{
    // Not inflatable at all: the bytes are taken as they are.
    const std::string junk = std::string("\x1F\x8B", 2) + "not really gzip";
    int code = -1;
    EXPECT_EQ(decodeBytes(junk, 0, &code), junk);
    EXPECT_EQ(code, EncodingGbk);

    // A stream cut short keeps the part inflated before the cut.
    std::string packed;
    ASSERT_TRUE(gunzip(fileBytes("utf8.txt.gz"), packed));
    EXPECT_EQ(packed, fileBytes("utf8.txt"));
    std::string cut = fileBytes("utf8.txt.gz");
    cut.resize(cut.size() - 8); // the trailer (CRC and length) is missing
    std::string partial;
    EXPECT_TRUE(gunzip(cut, partial));
    EXPECT_EQ(partial, fileBytes("utf8.txt"));
    EXPECT_FALSE(gunzip("plain", partial));
    EXPECT_EQ(partial, "");
}

// Gzip data of `members` concatenated members, each inflating to 1 MiB of "a" (about 1 KB packed).
std::string gzipBomb(int members)
{
    const std::string plain(std::size_t{1} << 20, 'a');
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string member(deflateBound(&zs, plain.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = reinterpret_cast<Bytef*>(member.data());
    zs.avail_out = static_cast<uInt>(member.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    member.resize(zs.total_out);
    deflateEnd(&zs);
    std::string all;
    for (int i = 0; i < members; ++i)
        all += member;
    return all;
}

// In a child process: reads the file with only 128 MiB of address space to spare and exits 0 when
// it was refused as too large, 1 when it was not, 2 when the limit could not be set.
[[noreturn]] void readWithLittleMemory(const std::string& path)
{
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{128} << 20);
    const rlimit limit{cap, cap};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    bool tooLarge = false;
    const bool refused = decodeFile(path, tooLarge).empty() && tooLarge;
    std::_Exit(refused ? 0 : 1);
}

class DecoderLimitTest : public testing::Test {
protected:
    void SetUp() override { m_path = testing::TempDir() + "decoder-limit-" + std::to_string(::getpid()) + ".htm"; }
    void TearDown() override { std::remove(m_path.c_str()); }
    void writeFile(const std::string& bytes)
    {
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    std::string m_path;
};

// Gzip data inflating up to the answer limit is read; past it the caller learns so and gets nothing.
TEST_F(DecoderLimitTest, GzipFileInflatesUpToTheLimitOnly)
{
    constexpr int kLimitMiB = static_cast<int>(kMaxAnswerBytes >> 20);
    writeFile(gzipBomb(kLimitMiB));
    bool tooLarge = true;
    int code = -1;
    const std::string whole = decodeFile(m_path, tooLarge, 0, &code);
    EXPECT_EQ(whole.size(), kMaxAnswerBytes); // sizes only: a failure must not print 32 MiB
    EXPECT_EQ(whole.find_first_not_of('a'), std::string::npos);
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(code, EncodingGbk);

    writeFile(gzipBomb(kLimitMiB + 1));
    code = -1;
    EXPECT_EQ(decodeFile(m_path, tooLarge, 0, &code).size(), 0u);
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(decodeText(m_path).size(), 0u);
    EXPECT_EQ(decodeBytes(gzipBomb(kLimitMiB + 1)).size(), 0u);
    EXPECT_EQ(inflatedTooLargeNote("/run/更新失败.htm"), "文件解压后超过 32 MiB 的上限，未读取：/run/更新失败.htm");

    // A missing file is no size problem.
    EXPECT_EQ(decodeFile(m_path + ".missing", tooLarge), "");
    EXPECT_FALSE(tooLarge);
}

// A 256 KB file that would inflate to 256 MiB is refused within the memory of the limit: a child
// process with only 128 MiB of address space to spare reads it.
TEST_F(DecoderLimitTest, GzipBombNeedsNoLargeAllocation)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer run-times reserve more address space than the limit allows";
#endif
    writeFile(gzipBomb(256));
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(readWithLittleMemory(m_path), testing::ExitedWithCode(0), "");
}

TEST(DecoderTest, Utf8Test)
{
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", false},
        {"pure ascii", false},
        {"\xE4\xB8\xAD", true},           // one three-byte character
        {"a\xC3\xA9z", true},             // two-byte sequence
        {"smile \xF0\x9F\x98\x80", true}, // a character beyond the BMP
        {"\xE4\xB8", false},              // cut by the end
        {"\x80", false},                  // lone continuation byte
        {"\xD6\xD0\xCE\xC4", false},      // GBK bytes of a Chinese word
        {"\xF8\x88\x80\x80\x80", false},  // five-byte form
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUtf8Text(c.bytes), c.utf8) << c.bytes;
}

// UTF-8 files with a few flaws stay UTF-8 (bad bytes become "?"); GBK files stay GBK.
TEST(DecoderTest, Utf8WithAFewBadBytes)
{
    const std::string utf8 = toUtf8("网站优化是一项长期的工作，需要耐心和坚持。");
    const struct {
        std::string bytes;
        int code;
        std::string text;
    } cases[] = {
        {utf8 + "\xFF" + utf8, 2, "网站优化是一项长期的工作，需要耐心和坚持。?网站优化是一项长期的工作，需要耐心和坚持。"},
        {utf8 + utf8.substr(0, 2), 2, "网站优化是一项长期的工作，需要耐心和坚持。??"}, // last character cut
        {"\xE4\xB8\xAD\xE6", 2, "中?"},
        {"中文网页\xFF", 1, "中文网页\xFF"},                       // GBK stays GBK
        {std::string("网站优化是一项长期的工作，需要耐心和坚持。"), 1, "网站优化是一项长期的工作，需要耐心和坚持。"},
        {"\xC3\xA9\xFF", 1, "\xC3\xA9\xFF"},                   // one good, one bad: not UTF-8
    };
    for (const auto& c : cases) {
        int code = -1;
        EXPECT_EQ(decodeBytes(c.bytes, 0, &code), c.text) << toUtf8(c.text);
        EXPECT_EQ(code, c.code) << toUtf8(c.text);
    }
    // A long real GBK text (the page's body, without its charset declaration): its accidental UTF-8
    // sequences never make it UTF-8.
    const std::string page = decodeText(SQ_TEST_DATA_DIR "/articles/page-20kb.htm");
    const std::string body = page.substr(page.find("<body>"));
    int code = -1;
    EXPECT_TRUE(decodeBytes(body, 0, &code) == body);
    EXPECT_EQ(code, 1);
}

TEST(DecoderTest, MetaCharset)
{
    const struct {
        const char* page;
        int code;
    } cases[] = {
        {"<html><body>no meta</body></html>", 0},
        {"<head><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>", 1},
        {"<head><meta charset='Big5'></head>", 2},
        {"<head><meta charset=Big5-HKSCS></head>", 3},
        {"<head><meta charset=\"BIG5-HKSCS\"></head>", 3},
        {"<head><meta charset=big5x></head>", 0},
        {"<head><meta charset=gb2312></head>", 0},
        // The first meta element that names one of them decides.
        {"<head><meta name=a><meta charset=big5><meta charset=utf-8></head>", 2},
        // Only the head is searched when there is one.
        {"<meta charset=utf-8><head><title>t</title></head>", 0},
        {"<p>no head</p><meta charset=\"utf-8\">", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(metaCharset(c.page), c.code) << c.page;
}

TEST(DecoderTest, ConvertCharset)
{
    // No byte-order mark in front of UTF-16 output; "?" for input that cannot be converted.
    EXPECT_EQ(convertCharset("中a", "GB18030", "UTF-16LE"), std::string("\x2D\x4E\x61\x00", 4));
    EXPECT_EQ(convertCharset("中a", "GB18030", "UTF-16"), std::string("\x2D\x4E\x61\x00", 4));
    EXPECT_EQ(convertCharset("a\xFF"
                             "b",
                             "UTF-8", "GB18030"),
              "a?b");
    EXPECT_EQ(convertCharset("\xE4\xB8\xAD", "utf-8", "GB18030"), "中");
    EXPECT_EQ(convertCharset("x", "NO-SUCH-CHARSET", "GB18030"), "");
    EXPECT_STREQ(charsetName(EncodingBig5Hkscs), "BIG5-HKSCS");
    EXPECT_STREQ(charsetName(EncodingGbk), "GB18030");
}

} // namespace
} // namespace sq
