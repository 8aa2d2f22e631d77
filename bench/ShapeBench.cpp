// Shaping of one real-looking 20 KB article page as the site worker prepares it: reading the UTF-8 file
// (so the conversion runs), body shaping, the first line as title, paragraph tags, built-in keyword
// extraction, body, tail and title keyword insertion and a pinyin alias. The page is the test fixture
// with a head, CSS, scripts, comments, entities, links and images.
#include "TestData.h"
#include "article/ArticlePipeline.h"
#include "article/RunPools.h"
#include "support/TextModel.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

int main()
{
    std::mt19937 rng(2024);
    std::string tmpl = (std::filesystem::temp_directory_path() / "sq-shape-bench-XXXXXX").string();
    const std::string dir = mkdtemp(tmpl.data());
    const std::string path = sq::fromUtf8(dir) + "/article.htm";
    std::filesystem::copy_file(SQ_TEST_DATA_DIR "/articles/page-20kb.htm", dir + "/article.htm");

    sq::SiteProfile site;
    sq::RunPools pools;
    site.keywordMode = 1;
    site.keywordCountMin = 3;
    site.keywordCountMax = 6;
    site.tagMode = 1;
    site.tagCountMin = 2;
    site.tagCountMax = 4;
    site.aliasMode = 1;
    site.firstLineTitle = true;
    site.paragraphTags = true;
    site.categoryIdList = {1, 2, 3};
    site.bodyKeywordInsert = site.bodyKeywordChangeEach = true;
    site.bodyInsertCountMin = 2;
    site.bodyInsertCountMax = 3;
    site.tailKeywordInsert = true;
    site.tailInsertCountMin = 2;
    site.tailInsertCountMax = 3;
    site.titleKeywordInsert = true;
    site.titleInsertProbability = 100;
    site.titleInsertPosition = 2;
    sq::loadListSetting("seo\r\nkeyword\r\ntest", site.bodyKeywordRun, pools);
    sq::loadListSetting("tail\r\nwords", site.tailKeywordRun, pools);
    sq::loadListSetting("title\r\nwords", site.titleKeywordRun, pools);
    sq::ArticleContext ctx{site, 0, rng, pools, nullptr, {}, nullptr, {}};

    sq::ArticleDraft draft;
    sq::prepareArticle(ctx, path, draft); // warm-up: builds the dictionary
    const int rounds = 200;
    const double start = cpuMs();
    std::size_t sink = 0;
    for (int i = 0; i < rounds; ++i) {
        if (sq::prepareArticle(ctx, path, draft) != sq::PrepareOutcome::Ready) {
            std::fprintf(stderr, "article not prepared\n");
            return 1;
        }
        sink += draft.body.size() + draft.alias.size();
    }
    const double perArticle = (cpuMs() - start) / rounds;
    std::filesystem::remove_all(dir);
    std::printf("BENCH shape.article20kb %.3f ms\n", perArticle);
    return sink > 0 ? 0 : 1;
}
