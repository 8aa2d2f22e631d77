// Speed of the text helpers on an article-sized page (about 20 KB), as the publisher calls them.
#include "support/Codecs.h"
#include "support/Encoding.h"
#include "support/TextHelpers.h"
#include "support/Traditional.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Runs job repeatedly for about 0.2 s and prints the mean time per run in microseconds.
void measure(const char* name, const std::function<std::size_t()>& job)
{
    using Clock = std::chrono::steady_clock;
    // Job results are summed into sink and compared with 42 below, so the work of each call is
    // used and cannot be dropped.
    std::size_t sink = 0;
    long runs = 0;
    const auto start = Clock::now();
    auto now = start;
    // The do-while runs the job at least once, so runs is never zero in the division below.
    do {
        sink += job();
        ++runs;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(200));
    // The mean uses the last time read inside the loop, so the span covers exactly the runs
    // counted.
    const double us = std::chrono::duration<double, std::micro>(now - start).count() / static_cast<double>(runs);
    std::printf("BENCH text.%s %.2f us\n", name, us);
    if (sink == 42)
        std::printf(" ");
}

} // namespace

int main()
{
    std::string page;
    // The list row is repeated until the page reaches at least 20 000 bytes.
    for (int i = 0; page.size() < 20000; ++i)
        page += "<li><a href=\"/a/" + std::to_string(i) + ".html\" title=\"中文标题\">发展国家的经济 &amp; 文化 &#20013;</a></li>\r\n";
    std::string keywords;
    // 100 keywords joined by '|' form the item list for the replace and match benchmarks.
    for (int i = 0; i < 100; ++i)
        keywords += (i ? "|" : "") + std::string("关键词") + std::to_string(i);

    measure("textBetween.loop20k", [&] {
        // The loop ends only when textBetween sets position to -2, so each call must move it
        // forward through the page.
        long position = 1;
        std::size_t n = 0;
        while (position != -2)
            n += sq::textBetween(page, "<a href=''", "''", position).size();
        return n;
    });
    measure("textBetween.reverseLoop20k", [&] {
        long position = 1;
        long bound = 0;
        std::size_t n = 0;
        // The reverse form also passes bound, which textBetween may update between calls.
        while (position != -2)
            n += sq::textBetween(page, "<li>", "</a>", position, true, 0, 0, false, &bound).size();
        return n;
    });
    measure("replaceEach.100items20k", [&] { return sq::replaceEach(page, keywords, "x").size(); });
    measure("matchListItems.any100", [&] {
        return static_cast<std::size_t>(sq::matchListItems(page, keywords, true));
    });
    measure("charCount20k", [&] { return static_cast<std::size_t>(sq::charCount(page)); });
    measure("leftChars.half20k", [&] { return sq::leftChars(page, -5000).size(); });
    measure("urlEncodeForm.utf8_20k", [&] { return sq::urlEncodeForm(page, true).size(); });
    measure("urlEncodeStrict.utf8_20k", [&] { return sq::urlEncodeStrict(page, true).size(); });
    measure("toTraditional20k", [&] { return sq::toTraditional(page).size(); });
    measure("decodeHtmlEntities20k", [&] { return sq::decodeHtmlEntities(page).size(); });
    measure("decodeCommonEntities20k", [&] { return sq::decodeCommonEntities(page).size(); });
    measure("countOccurrences20k", [&] { return static_cast<std::size_t>(sq::countOccurrences(page, "HREF")); });
    return 0;
}
