/*
 * Checks the helpers that predict what a back end keeps of a title, a tag list and an article body
 * for a site encoding, where 1 is a GBK site and 0 the UTF-8 one. storedTitle drops characters the
 * encoding cannot hold, strips markup, trims, and cuts to kMaxStoredTitleChars. tagsForSite
 * splits, deduplicates, cuts and limits tags in the same spirit. bodyForSite keeps such characters
 * as numeric references instead of dropping them. Each check also confirms that passing the result
 * through again leaves it unchanged.
 */
#include "cms/StoredText.h"

#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

// Builds n copies of piece for the length cases.
std::string repeat(const std::string& piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

TEST(StoredTextTest, TitleAsTheBackEndStoresIt)
{
    const struct {
        std::string title;
        int encoding;
        std::string stored;
        std::string dropped;
    } cases[] = {
        {"亲子游乐园🎡周末人气火爆", 0, "亲子游乐园周末人气火爆", "🎡"},
        {"Rust & Go：<实战>对比 \"性能\" 测试", 0, "Rust & Go：对比 \"性能\" 测试", ""},
        {"  \t前后有空格的标题\r\n ", 0, "前后有空格的标题", ""},
        {"　全角空格不算空白　", 0, "　全角空格不算空白　", ""},
        {"<b>粗体</b>与<a title=\"x>y\">链接</a>", 0, "粗体与链接", ""},
        {"a < b 且 c>d", 0, "a < b 且 c>d", ""},            // "<" before a space is text
        {"<!-- 注释 -->标题<?php echo 1; ?>尾", 0, "标题尾", ""},
        {"标题<未闭合的标签", 0, "标题", ""},
        {"<实战>", 0, "", ""},
        {"🎡 游乐园", 0, "游乐园", "🎡"},                       // trimmed after the drop
        {repeat("长", 90), 0, repeat("长", 80), ""},
        {repeat("字", 79) + "🎡ab", 0, repeat("字", 79) + "a", "🎡"}, // dropped before the cut
        {repeat("字", 79) + " 尾巴", 0, repeat("字", 79), ""},      // no trailing space after the cut
        {"韩文한글标题", 0, "韩文한글标题", ""},                 // U+D55C fits a UTF-8 site
        {"韩文한글标题🎡", 1, "韩文标题", "한글🎡"},             // a GBK site holds neither
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.title));
        std::string dropped;
        const std::string stored = storedTitle(c.title, c.encoding, &dropped);
        EXPECT_EQ(toUtf8(stored), toUtf8(c.stored));
        EXPECT_EQ(toUtf8(dropped), toUtf8(c.dropped));
        // Length is counted in characters split with kEachBreak, not in bytes.
        EXPECT_LE(charCount(stored, kEachBreak), kMaxStoredTitleChars);
        // Sending the stored title gives the same title back.
        EXPECT_EQ(storedTitle(stored, c.encoding), stored);
    }
}

TEST(StoredTextTest, TitleSentUnchangedKeepsQuestionMarks)
{
    EXPECT_EQ(toUtf8(titleStoredFromRaw("亲子游乐园🎡周末人气火爆")), toUtf8("亲子游乐园????周末人气火爆"));
    EXPECT_EQ(toUtf8(titleStoredFromRaw(" <b>A</b>🎡")), "A????");
    // "????" counts four characters towards the 80.
    EXPECT_EQ(toUtf8(titleStoredFromRaw(repeat("字", 78) + "🎡")), toUtf8(repeat("字", 78) + "??"));
}

TEST(StoredTextTest, TagsAsTheTagTableKeepsThem)
{
    const struct {
        std::string tags;
        int encoding;
        std::string sent;
        std::string dropped;
    } cases[] = {
        {"人工智能大模型应用落地,AI", 0, "人工智能大模型应用落,AI", ""},
        {"网站，建设, 优化 ,,推广", 0, "网站,建设,优化,推广", ""},          // "，" separates too
        {"一,二,三,四,五,六", 0, "一,二,三,四,五", ""},
        {"a,a,A,b,c,d,e,f", 0, "a,b,c,d,e", ""},                          // duplicates do not count
        {"人工智能大模型应用落地,人工智能大模型应用落成", 0, "人工智能大模型应用落", ""}, // equal once cut
        {"一二三四五六七八九 十", 0, "一二三四五六七八九", ""},              // no space left at the cut
        {"🎡游乐,游乐,𠀀", 0, "游乐", "🎡𠀀"},
        {"한국,中国", 1, "中国", "한국"},
        {"", 0, "", ""},
    };
    // Worked limits from the cases: at most five tags and at most ten characters each. 人工智能大模型应用落地
    // has 11 characters and loses its last one. "一二三四五六七八九 十" cut to ten leaves a trailing space,
    // which is removed.
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.tags));
        std::string dropped;
        const std::string sent = tagsForSite(c.tags, c.encoding, &dropped);
        EXPECT_EQ(toUtf8(sent), toUtf8(c.sent));
        EXPECT_EQ(toUtf8(dropped), toUtf8(c.dropped));
        // Sending the result again must give the same tags back.
        EXPECT_EQ(tagsForSite(sent, c.encoding), sent);
    }
}

TEST(StoredTextTest, BodyCarriesUnstorableCharactersAsReferences)
{
    // Characters outside the basic plane become hexadecimal references on both sites. 한 passes on
    // encoding 0 but needs a reference on encoding 1.
    EXPECT_EQ(bodyForSite("<p>游乐园🎡开放</p>", 0), "<p>游乐园&#x1F3A1;开放</p>");
    EXPECT_EQ(bodyForSite("𠀀한", 0), "&#x20000;한");
    EXPECT_EQ(bodyForSite("𠀀한字", 1), "&#x20000;&#xD55C;字");
    // An existing "&" and real tags are left untouched.
    EXPECT_EQ(bodyForSite("普通正文 & <b>标签</b>", 0), "普通正文 & <b>标签</b>");
    // withoutUnstorable simply drops what the encoding cannot hold.
    EXPECT_EQ(toUtf8(withoutUnstorable("作者🎡名", 0)), toUtf8("作者名"));
}

} // namespace
} // namespace sq
