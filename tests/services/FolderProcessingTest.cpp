#include "ServiceFixture.h"
#include "app/TempDir.h"

#include "article/ArticleFiles.h"
#include "services/FolderProcessing.h"
#include "services/SelectedService.h"
#include "support/Decoder.h"

#include <fstream>
#include <sstream>

namespace sq {
namespace {

class FolderProcessingTest : public ServiceFixture {
protected:
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / toUtf8(name), std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string folder() const { return fromUtf8(dir.path().string()); }

    test::TempDir dir;
};

TEST_F(FolderProcessingTest, OutputsKeepTheEncodingOfTheirInput)
{
    const std::string text = "<p>文章发布</p>";
    write("gbk.txt", text);
    write("utf8.txt", "\xEF\xBB\xBF" + toUtf8(text));
    write("utf16.txt", "\xFF\xFE" + convertBytes(text, "GB18030", "UTF-16LE"));

    ServiceSelection rewrite;
    rewrite.choice = ServiceChoice::Rewrite;
    rewrite.rewriteType = 1;
    rewrite.rewriteKey = "k5118-rewrite";
    rewrite.values.rewriteTitleToo = false;
    std::vector<FolderProgress> progress;
    FolderJob job;
    job.files = listArticleFiles(folder(), "*.txt");
    job.serviceFolder = serviceFolderName(rewrite.choice);
    job.run = [&](std::string& title, std::string& body) { return runSelectedService(clients, rewrite, title, body); };
    job.progress = [&](const FolderProgress& p) { progress.push_back(p); };
    const FolderResult result = processFolder(job);
    EXPECT_EQ(result.written, 3);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[2].index, 3);
    EXPECT_EQ(progress[2].total, 3);
    EXPECT_EQ(progress[2].body, "<p>文稿公布</p>");

    const std::string rewritten = "<p>文稿公布</p>";
    const auto out = dir.path() / toUtf8("5118智能原创");
    EXPECT_EQ(read(out / "gbk.txt"), rewritten);
    EXPECT_EQ(read(out / "utf8.txt"), "\xEF\xBB\xBF" + toUtf8(rewritten));
    EXPECT_EQ(read(out / "utf16.txt"), "\xFF\xFE" + convertBytes(rewritten, "GB18030", "UTF-16LE"));
    EXPECT_EQ(result.lastWritten, folder() + "/5118智能原创/utf8.txt"); // listed in name order
}

TEST_F(FolderProcessingTest, EncodingsWithoutAMarkAndUnknownInputs)
{
    const std::string body = "繁體與简体";
    EXPECT_EQ(encodeOutput(body, EncodingUndetermined), body);
    EXPECT_EQ(encodeOutput(body, EncodingGbk), body);
    EXPECT_EQ(encodeOutput(body, EncodingUtf16Be), "\xFE\xFF" + convertBytes(body, "GB18030", "UTF-16BE"));
    EXPECT_EQ(encodeOutput("中文", EncodingBig5), convertBytes("中文", "GB18030", "BIG5"));
}

TEST_F(FolderProcessingTest, ATitleFromTheServiceNamesAFileInsideTheServiceFolder)
{
    struct Case {
        std::string title;
        std::string name;
    };
    for (const Case& c : {Case{"网站,建设", "网站,建设.htm"}, Case{"../../escape", "..／..／escape.htm"},
                          Case{"..", "．．.htm"}, Case{"a\\b:c*?", "a＼b：c＊？.htm"}}) {
        const std::string path = outputPath("/data/in/article.one.htm", "百度分词", c.title);
        EXPECT_EQ(path, "/data/in/百度分词/" + c.name) << c.title;
    }
}

TEST_F(FolderProcessingTest, FailedFilesAreNotWrittenAndAStopEndsAfterTheCurrentFile)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(name, "正文");
    int runs = 0;
    FolderJob job;
    job.files = listArticleFiles(folder(), "*.txt");
    job.serviceFolder = "out";
    job.run = [&](std::string& title, std::string&) {
        ++runs;
        return title == "a" ? std::string() : std::string("ok");
    };
    job.stopRequested = [&] { return runs == 2; };
    const FolderResult result = processFolder(job);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(result.done, 2);
    EXPECT_EQ(result.written, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "a.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "b.txt"));
}

} // namespace
} // namespace sq
