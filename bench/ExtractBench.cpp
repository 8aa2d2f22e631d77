// Built-in keyword extraction on a 20 KB Chinese article, against a straightforward scan of the whole word list.
#include "support/BuiltinDictionary.h"
#include "support/RandomText.h"
#include "support/TextModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// CPU time of this thread: other work on a shared machine does not inflate the figures.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(static_cast<rep>(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

// Dictionary words mixed with filler characters and punctuation, about size bytes.
std::string makeArticle(std::size_t size, std::mt19937& rng)
{
    const auto& entries = sq::BuiltinDictionary::instance().entries();
    const std::string_view filler = sq::chineseCharTable(0);
    std::string text;
    while (text.size() < size) {
        const int pick = sq::randomBetween(0, 9, rng);
        if (pick < 6)
            text += entries[static_cast<std::size_t>(sq::randomBetween(0, static_cast<int>(entries.size()) - 1, rng))];
        else if (pick < 9)
            text += filler.substr(
                static_cast<std::size_t>(sq::randomBetween(0, static_cast<int>(filler.size() / 2) - 1, rng)) * 2, 2);
        else
            text += sq::randomBetween(0, 1, rng) ? "，" : "。\r\n";
    }
    return text;
}

// Forward maximum matching by comparing every entry, in list order, at every position; words ordered as the
// extractor orders them. The text holds no tags or entities, so no cleaning is needed.
std::string straightforwardExtract(const std::string& text, int n)
{
    const auto& entries = sq::BuiltinDictionary::instance().entries();
    std::vector<std::string> order;
    std::map<std::string, std::pair<int, std::size_t>> counts;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 0;
        for (std::string_view e : entries) {
            if (text.compare(i, e.size(), e) == 0) {
                len = e.size();
                break;
            }
        }
        if (len > 0) {
            const std::string word = text.substr(i, len);
            auto [it, added] = counts.try_emplace(word, 0, counts.size());
            ++it->second.first;
        } else {
            len = text.compare(i, 2, "\r\n") == 0 ? 2 : sq::charLengthAt(text, i);
        }
        i += len;
    }
    std::vector<std::pair<std::string, std::pair<int, std::size_t>>> words(counts.begin(), counts.end());
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        return a.second.first != b.second.first ? a.second.first > b.second.first : a.second.second > b.second.second;
    });
    std::string result;
    for (std::size_t k = 0; k < words.size() && k < static_cast<std::size_t>(std::max(n, 1)); ++k)
        result += (k ? "," : "") + words[k].first;
    return result;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main()
{
    std::mt19937 rng(20240501);
    sq::BuiltinDictionary::instance(); // load the list outside the timing
    const std::string article = makeArticle(20 * 1024, rng);

    const int runs = 200;
    std::string keywords;
    const auto fastStart = Clock::now();
    for (int i = 0; i < runs; ++i)
        keywords = sq::extractBuiltinKeywords(article, 10);
    const double fastMs = msSince(fastStart) / runs;

    // The straightforward scan is slow: it runs on the first 1/10 of the article and its time is scaled by 10.
    std::size_t cut = 0;
    while (cut < article.size() / 10)
        cut += sq::charLengthAt(article, cut);
    const std::string part = article.substr(0, cut);
    const auto slowStart = Clock::now();
    const std::string slowKeywords = straightforwardExtract(part, 10);
    const double slowMs = msSince(slowStart) * static_cast<double>(article.size()) / static_cast<double>(part.size());

    if (slowKeywords != sq::extractBuiltinKeywords(part, 10)) {
        std::fprintf(stderr, "extract: the indexed and the straightforward extraction disagree\n");
        return 1;
    }
    std::printf("# article %zu bytes, CPU time per extraction over %d runs; the straightforward scan of the whole list "
                "was timed on the first %zu bytes and scaled to the article\n",
                article.size(), runs, part.size());
    std::printf("BENCH extract.20kb %.3f ms\n", fastMs);
    std::printf("BENCH extract.speedup %.0f x\n", slowMs / fastMs);
    return 0;
}
