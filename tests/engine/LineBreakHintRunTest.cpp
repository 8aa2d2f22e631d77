// Plain-text articles sent without paragraph tags: one hint per run and site that their line breaks
// will not show, none for sites that add paragraph tags or articles that carry their own block tags.
#include "RunFixture.h"

namespace sq::testing {
namespace {

class LineBreakHintRunTest : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        options.update([](RunOptionValues& v) { v.noRepeat = false; }); // a second run sends them again
    }
    // count files "文章NN.txt" of two lines each.
    std::filesystem::path plainArticles(const std::string& name, int count)
    {
        const auto folder = dir / name;
        std::filesystem::create_directories(folder);
        for (int n = 1; n <= count; ++n)
            writeArticle(folder, numbered(n), "第一段 " + std::to_string(n) + "\n\n第二段");
        return folder;
    }
    int hints(int row) const { return countPrefix(messages(row), hintStart()); }
    static std::string hintStart() { return "提示：纯文本文章（如 文章0"; }
};

TEST_F(LineBreakHintRunTest, OncePerRunAndSiteForPlainTextWithoutParagraphTags)
{
    addSite(addFake(), plainArticles("plain", 3));
    SiteProfile& tagged = addSite(addFake(), plainArticles("tagged", 3));
    tagged.paragraphTags = true;
    const auto htmFolder = dir / "htm";
    std::filesystem::create_directories(htmFolder);
    for (int n = 1; n <= 3; ++n)
        writeFile(htmFolder / toUtf8(numbered(n) + ".htm"), "<p>第一段</p>\n<p>第二段</p>");
    SiteProfile& html = addSite(addFake(), htmFolder);
    html.fileFilter = "*.htm";

    for (const bool independent : {false, true}) {
        const int before = hints(0);
        runOnce(independent);
        EXPECT_EQ(hints(0) - before, 1) << (independent ? "independent" : "synchronous");
    }
    EXPECT_EQ(hints(0), 2); // one for each of the two runs
    EXPECT_EQ(hints(1), 0);
    EXPECT_EQ(hints(2), 0);
    const auto& lines = messages(0);
    const auto hint =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(hintStart(), 0) == 0; });
    ASSERT_NE(hint, lines.end());
    EXPECT_NE(hint->find("“加网页段落标签”"), std::string::npos) << *hint; // names the switch that fixes it

    // Each site published all its articles; the plain body went out as it was, the tagged one in <p>.
    ASSERT_EQ(fakes[0]->articles().size(), 6u);
    EXPECT_EQ(fromUtf8(fakes[0]->articles()[0].content).find("<p>"), std::string::npos);
    ASSERT_EQ(fakes[1]->articles().size(), 6u);
    EXPECT_NE(fromUtf8(fakes[1]->articles()[0].content).find("<p>第二段</p>"), std::string::npos);
    EXPECT_EQ(fakes[2]->articles().size(), 6u);
}

TEST_F(LineBreakHintRunTest, ADryRunGivesTheHintAndPreviewsTheBodyAsSent)
{
    auto& fake = addFake();
    addSite(fake, plainArticles("dry", 2));
    options.update([](RunOptionValues& v) {
        v.dryRun = true;
        v.readOrder = true;
    });
    const RunSummary summary = runOnce(true);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(hints(0), 1);
    // The page holds the body untouched, so a browser shows it as one block, as the site will.
    ASSERT_FALSE(summary.previewPath.empty());
    bool found = false;
    for (const auto& e :
         std::filesystem::directory_iterator(summary.previewPath.path().parent_path())) {
        const std::string page = fromUtf8(readFile(e.path()));
        if (page.find("第一段 1") != std::string::npos) {
            found = true;
            EXPECT_NE(page.find("<hr>\r\n第一段 1\n\n第二段\r\n"), std::string::npos) << page;
        }
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace sq::testing
