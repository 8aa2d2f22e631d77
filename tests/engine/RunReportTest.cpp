/*
 * Checks three run outputs written under the temp folder. The run report CSV has a fixed header,
 * quoting and a prefix on formula-like text. A second report started in the same second gets its
 * own file and is read back first. Preview pages come with an index that links them by escaped
 * file name.
 */
#include "EngineFixture.h"

#include "engine/PreviewWriter.h"
#include "engine/RunReport.h"
#include "engine/RunReports.h"

namespace sq::testing {
namespace {

class RunReportTest : public TempDirTest {};

TEST_F(RunReportTest, CsvIsUtf8WithBomAndQuotesWhatNeedsIt)
{
    RunReport report;
    report.started = "2024-05-06 07:08:09";
    report.ended = "2024-05-06 07:18:09";
    report.elapsed = "10 分";
    report.rows.push_back({"a.test(admin)", 3, 1, 2, 0, "更新失败：分类ID不能为空！"});
    // The embedded quotes, comma and CRLF force this field into quotes, with each inner quote
    // doubled.
    report.rows.push_back({"b.test(ed)", 0, 0, 0, 1, "他说\"不\",然后\r\n断开"});
    // A field starting with '=' is written with a leading apostrophe, inside quotes because of its
    // own quotes.
    report.rows.push_back({"c.test(x)", 0, 1, 0, 0, "=HYPERLINK(\"http://x\")"});

    const auto path = writeRunReport(dir, report);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, dir / toUtf8("更新报告") / "2024-05-06 07-08-09.csv");
    const std::string csv = readFile(path);
    EXPECT_EQ(csv, runReportCsv(report));
    // The file starts with the UTF-8 byte-order mark; every row ends in CRLF and repeats the run's
    // start, end and elapsed time.
    EXPECT_EQ(csv, "\xEF\xBB\xBF" + toUtf8("站点,已发布,失败,跳过,不明,最后错误,开始时间,结束时间,耗时\r\n"
                          "a.test(admin),3,1,2,0,更新失败：分类ID不能为空！,2024-05-06 07:08:09,2024-05-06 07:18:09,10 分\r\n"
                          "b.test(ed),0,0,0,1,\"他说\"\"不\"\",然后\r\n断开\",2024-05-06 07:08:09,2024-05-06 07:18:09,10 分\r\n"
                          "c.test(x),0,1,0,0,\"'=HYPERLINK(\"\"http://x\"\")\",2024-05-06 07:08:09,2024-05-06 07:18:09,"
                          "10 分\r\n"));
}

// Two runs started in the same second keep a report each, and the later one reads as the newest.
TEST_F(RunReportTest, ARunInTheSameSecondKeepsItsOwnReport)
{
    RunReport first;
    first.started = "2024-05-06 07:08:09";
    first.rows.push_back({"a.test(admin)", 1, 0, 0, 0, ""});
    RunReport second = first;
    second.rows[0].failed = 2;
    const auto a = writeRunReport(dir, first);
    const auto b = writeRunReport(dir, second);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // The same start time would give the same name, so the second file gets the suffix "_2".
    EXPECT_EQ(b.filename(), "2024-05-06 07-08-09_2.csv");
    EXPECT_EQ(readFile(a), runReportCsv(first));
    EXPECT_EQ(readFile(b), runReportCsv(second));
    // The newest report comes first: runs[0] is the second one (failed 2) and runs[1] the first.
    const std::vector<ReportedRun> runs = readRecentReports(dir, 2);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].sites.size(), 1u);
    EXPECT_EQ(runs[0].sites[0].failed, 2);
    EXPECT_EQ(runs[1].path, a);
}

TEST_F(RunReportTest, PreviewPagesAndTheirIndex)
{
    PreviewWriter writer(dir, "2024-05-06 07-08-09");
    PreviewArticle a;
    a.site = "a.test(admin)";
    a.file = "/x/A&B.txt";
    a.title = "A&B <标题>";
    a.category = 7;
    a.keywords = "关键词";
    a.tags = "标签";
    a.author = "作者";
    a.alias = "ab";
    a.body = "<p>正文</p>";
    ASSERT_TRUE(writer.add(a));
    a.title = "第二篇 50%#";
    ASSERT_TRUE(writer.add(a));
    const auto index = writer.writeIndex();
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(writer.pageCount(), 2);
    EXPECT_EQ(writer.folder(), dir / toUtf8("发布预览") / "2024-05-06 07-08-09");

    std::vector<std::filesystem::path> pages;
    for (const auto& e : std::filesystem::directory_iterator(writer.folder()))
        if (e.path().filename() != "index.html")
            pages.push_back(e.path());
    ASSERT_EQ(pages.size(), 2u);
    // Page names begin with their sequence number ("1 a.test(admin) A&B ..."), so after sorting
    // pages[0] is the first article added.
    std::sort(pages.begin(), pages.end());
    const std::string first = readFile(pages[0]);
    // The title is HTML-escaped while the body is inserted as given.
    for (const char* part : {"<title>A&amp;B &lt;标题&gt;</title>", "<td>7</td>", "<td>关键词</td>", "<td>标签</td>",
                             "<td>作者</td>", "<td>ab</td>", "<p>正文</p>", "<meta charset=\"UTF-8\">"})
        EXPECT_NE(first.find(toUtf8(part)), std::string::npos) << part;
    // The index links every page by its file name, escaped for an address.
    const std::string list = readFile(index);
    EXPECT_NE(list.find(toUtf8("共 2 篇")), std::string::npos);
    // Spaces become %20 and '&' becomes %26 in the link.
    EXPECT_NE(list.find("href=\"1%20a.test(admin)%20A%26B%20"), std::string::npos) << list;
    EXPECT_NE(list.find(toUtf8("第二篇 50%#")), std::string::npos);
    // '%' and '#' are escaped as %25 and %23 so the link is not cut at a fragment.
    EXPECT_NE(list.find("50%25%23.html\""), std::string::npos) << list;
}

} // namespace
} // namespace sq::testing
