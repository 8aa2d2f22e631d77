/*
 * Tests the built-in word list and the keyword extraction built on it. The list's shape is checked
 * first: its size, no duplicates, 2 to 8 characters per entry, no spaces and non-increasing byte
 * length. Then longestMatchAt is compared with a plain first-hit scan of that list. After that
 * come the ranking and tag cleaning of extractBuiltinKeywords, and finally a check that parallel
 * calls reproduce the single-thread results.
 */
#include "support/BuiltinDictionary.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using sq::BuiltinDictionary;
using sq::extractBuiltinKeywords;

// Counts characters rather than bytes by stepping over each character's byte length as
// sq::charLengthAt reports it, so a multi-byte character counts once.
std::size_t characters(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += sq::charLengthAt(s, i))
        ++n;
    return n;
}

TEST(BuiltinDictionaryTest, ShipsTheWordListLongestFirst)
{
    const auto& entries = BuiltinDictionary::instance().entries();
    // The exact entry count pins the shipped list, so any change to the list must update this
    // number.
    ASSERT_EQ(entries.size(), 40554u);
    std::set<std::string_view> distinct(entries.begin(), entries.end());
    EXPECT_EQ(distinct.size(), entries.size());
    // Byte length never grows from one entry to the next. Because of that order, the first prefix
    // hit in a front-to-back scan is the longest, which the next test relies on.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_GE(characters(entries[i]), 2u) << i;
        ASSERT_LE(characters(entries[i]), 8u) << i;
        ASSERT_EQ(entries[i].find(' '), std::string_view::npos) << i;
        if (i > 0) {
            ASSERT_LE(entries[i].size(), entries[i - 1].size()) << i;
        }
    }
    for (const char* word : {"网站", "优化", "技巧", "中国", "中华人民共和国"})
        EXPECT_TRUE(distinct.count(word)) << sq::toUtf8(word);
    // Only the two parts are entries, not their join, so text holding "网站优化" yields two words.
    EXPECT_FALSE(distinct.count("网站优化"));
}

// The trie must find exactly what a scan of the whole list in its order finds first.
TEST(BuiltinDictionaryTest, LongestMatchAgreesWithAScanOfTheList)
{
    const BuiltinDictionary& dict = BuiltinDictionary::instance();
    const std::string text = "中华人民共和国成立于一九四九年，网站优化技巧：网站优化。朱镕基总理在北京说abc";
    // Steps one character at a time so every start offset is a character boundary. At each offset,
    // expected is the byte length of the first list entry that is a prefix there, or 0 when none
    // is.
    for (std::size_t i = 0; i < text.size(); i += sq::charLengthAt(text, i)) {
        std::size_t expected = 0;
        for (std::string_view e : dict.entries()) {
            // compare clamps the substring at the text's end, so an entry longer than the
            // remaining text can never match.
            if (text.compare(i, e.size(), e) == 0) {
                expected = e.size();
                break;
            }
        }
        EXPECT_EQ(dict.longestMatchAt(text, i), expected) << i;
    }
}

TEST(BuiltinDictionaryTest, OrdersByCountThenLaterFirstOccurrence)
{
    // Each case gives a text, how many words are wanted and the expected comma-joined result. In
    // the first text 优化 and 网站 both occur twice and 技巧 once; 优化 first occurs later than 网站, so it
    // ranks ahead. In the fourth text 中国 would count 3 if the longest match did not consume the 中国
    // inside 中华人民共和国, so 中华人民共和国 (2) wins only because it does.
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"网站优化技巧：网站优化", 2, "优化,网站"},
        {"网站优化技巧：网站优化", 10, "优化,网站,技巧"},
        {"网站优化技巧：网站优化", 0, "优化"}, // at least one word
        {"中国，中华人民共和国。中华人民共和国", 1, "中华人民共和国"},
        {"中华人民共和国，中国，中华人民共和国", 2, "中华人民共和国,中国"},
        {"", 3, ""},
        {"abc ,.!", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractBuiltinKeywords(c.text, c.n), c.expected) << sq::toUtf8(c.text) << " " << c.n;
}

// After cleaning, 网站 and 技巧 each occur once, and 技巧 first occurs after 网站, so it leads the result.
TEST(BuiltinDictionaryTest, CleansTagsAndEntitiesBeforeMatching)
{
    // A tag or entity inside a word no longer splits it; words inside tag attributes are not counted.
    EXPECT_EQ(extractBuiltinKeywords("<p title=\"技巧\">网<b>站</b>&nbsp;技&amp;巧</p>", 5), "技巧,网站");
    // Lower-casing the copy must leave double-byte characters whole (a trail byte of 镕 lies in A-Z).
    EXPECT_EQ(extractBuiltinKeywords("朱镕基", 1), "朱镕基");
}

TEST(BuiltinDictionaryTest, ConcurrentCallsGiveTheSameResults)
{
    const std::vector<std::string> texts = {
        "网站优化技巧：网站优化",
        "中华人民共和国成立以来，中国经济发展迅速，中华人民共和国的人民生活水平不断提高。",
        "<div>搜索引擎优化是一种技巧，网站的内容很重要，内容质量决定排名。</div>",
        "北京是中国的首都，上海是中国的经济中心，北京和上海都是大城市。",
    };
    // Expected results come from the calling thread before any worker starts.
    std::vector<std::string> expected;
    for (const std::string& t : texts)
        expected.push_back(extractBuiltinKeywords(t, 5));

    std::vector<std::vector<std::string>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < results.size(); ++k) {
        // Captures k by value because the loop variable moves on. Each thread writes only
        // results[k], and results is sized before the threads start, so the vector never
        // reallocates under them.
        threads.emplace_back([&, k] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t t = 0; t < texts.size(); ++t)
                    results[k].push_back(extractBuiltinKeywords(texts[(t + k) % texts.size()], 5));
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (std::size_t k = 0; k < results.size(); ++k) {
        ASSERT_EQ(results[k].size(), 50 * texts.size());
        for (std::size_t i = 0; i < results[k].size(); ++i)
            EXPECT_EQ(results[k][i], expected[(i % texts.size() + k) % texts.size()]) << k << " " << i;
    }
}

} // namespace
