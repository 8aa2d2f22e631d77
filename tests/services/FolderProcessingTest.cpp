/*
 * Checks folder processing: listArticleFiles picks the inputs, processFolder hands each file's
 * title and body to the job's run callback and writes each successful result into a service folder
 * beside the inputs, reporting progress, counts and the last failure. encodeOutput puts each
 * result back into its input's encoding, and outputPath with numberedOutputPath turn a title into
 * a file name that cannot leave the folder or replace an existing file. The fixture's fake service
 * and clients serve the rewrite run.
 */
#include "ServiceFixture.h"
#include "app/TempDir.h"

#include "article/ArticleFiles.h"
#include "services/FolderProcessing.h"
#include "services/SelectedService.h"
#include "support/Decoder.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace sq {
namespace {

class FolderProcessingTest : public ServiceFixture {
protected:
    // The name is a GB18030 literal, so it is converted to UTF-8 before it reaches the filesystem.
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
    // The temp folder in the core's encoding, the form listArticleFiles takes and the results
    // report.
    std::string folder() const { return fromUtf8(dir.path().string()); }

    test::TempDir dir;
};

TEST_F(FolderProcessingTest, OutputsKeepTheEncodingOfTheirInput)
{
    // The same text goes in three ways: plain GBK, UTF-8 with its mark and UTF-16LE with its mark.
    const std::string text = "<p>文章发布</p>";
    write("gbk.txt", text);
    write("utf8.txt", "\xEF\xBB\xBF" + toUtf8(text));
    write("utf16.txt", "\xFF\xFE" + convertBytes(text, "GB18030", "UTF-16LE"));

    ServiceSelection rewrite;
    rewrite.choice = ServiceChoice::Rewrite;
    rewrite.rewriteType = 1;
    rewrite.rewriteKey = "k5118-rewrite";
    rewrite.values.rewriteTitleToo = false;
    rewrite.values.hosts = hostsAt(fake.baseUrl());
    std::vector<FolderProgress> progress;
    FolderJob job;
    job.files = listArticleFiles(folder(), "*.txt");
    job.serviceFolder = serviceFolderName(rewrite.choice);
    // Whatever runSelectedService returns becomes the new body; a failure text comes back through
    // failure.
    job.run = [&](std::string& title, std::string& body, std::string& failure) {
        return runSelectedService(clients, rewrite, title, body, {}, &failure);
    };
    job.progress = [&](const FolderProgress& p) { progress.push_back(p); };
    const FolderResult result = processFolder(job);
    EXPECT_EQ(result.written, 3);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[2].index, 3);
    EXPECT_EQ(progress[2].total, 3);
    // The fake rewrite service changes the words; the progress index counts from 1 and total is
    // the number of files.
    EXPECT_EQ(progress[2].body, "<p>文稿公布</p>");

    const std::string rewritten = "<p>文稿公布</p>";
    const auto out = dir.path() / toUtf8("5118智能原创");
    EXPECT_EQ(read(out / "gbk.txt"), rewritten);
    EXPECT_EQ(read(out / "utf8.txt"), "\xEF\xBB\xBF" + toUtf8(rewritten));
    EXPECT_EQ(read(out / "utf16.txt"), "\xFF\xFE" + convertBytes(rewritten, "GB18030", "UTF-16LE"));
    // Name order puts gbk, utf16, utf8, since '1' sorts before '8', so utf8.txt is written last.
    EXPECT_EQ(result.lastWritten, folder() + "/5118智能原创/utf8.txt"); // listed in name order
}

TEST_F(FolderProcessingTest, EncodingsWithoutAMarkAndUnknownInputs)
{
    const std::string body = "繁體與简体";
    // Undetermined and GBK output is the body as it is; UTF-16BE gets the FE FF mark, while Big5
    // is converted with no mark.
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
        // The output keeps the input's last extension, ".htm" from "article.one.htm", and sits in
        // the service folder beside it; slashes, backslashes, colons, asterisks, question marks
        // and an all-dots title become full-width forms, while a comma stays.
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
    // The title seen here is the input's stem, so "a" from a.txt fails and the others return "ok".
    job.run = [&](std::string& title, std::string&, std::string& failure) {
        ++runs;
        if (title == "a")
            failure = "没有设置好key";
        return title == "a" ? std::string() : std::string("ok");
    };
    // The stop is looked at after each file, so c.txt is never run once two have been.
    job.stopRequested = [&] { return runs == 2; };
    const FolderResult result = processFolder(job);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(result.done, 2);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(result.failed, 1);
    // The failure note is the file name and the service's text joined by a full-width colon.
    EXPECT_EQ(result.lastFailure, "a.txt：没有设置好key");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "a.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "b.txt"));

    // An output that cannot be written counts as a failure and says why.
    write("blocked", "a file where the service folder should be");
    job.serviceFolder = "blocked";
    job.stopRequested = {};
    const FolderResult blocked = processFolder(job);
    EXPECT_EQ(blocked.written, 0); // a fails in the service, b and c on writing
    EXPECT_EQ(blocked.failed, 3);
    // rfind from position 0 returning 0 checks that the note starts with this text.
    EXPECT_EQ(blocked.lastFailure.rfind("c.txt：写不进文件（Not a directory）：", 0), 0u) << blocked.lastFailure;
}

TEST_F(FolderProcessingTest, OutputsNeverReplaceAFileAndOnlyWrittenFilesCount)
{
    // Titles the service gives back: two inputs share one, two have none (a name of its own would be
    // the hidden ".txt"), one names a file an earlier run left.
    const std::map<std::string, std::string> titles = {
        {"！！！", ""}, {"？？", ""}, {"甲", "同名"}, {"乙", "同名"}, {"丙", "旧结果"}};
    const std::string bom = "\xEF\xBB\xBF";
    for (const auto& [input, title] : titles)
        write(input + ".txt", bom + toUtf8("正文" + input));
    std::filesystem::create_directories(dir.path() / "out");
    std::ofstream(dir.path() / "out" / toUtf8("旧结果.txt"), std::ios::binary) << "earlier";

    FolderJob job;
    job.files = listArticleFiles(folder(), "*.txt");
    job.serviceFolder = "out";
    job.run = [&](std::string& title, std::string& body, std::string&) {
        title = titles.at(title);
        return body;
    };
    const FolderResult result = processFolder(job);
    EXPECT_EQ(result.written, 5);
    EXPECT_EQ(result.failed, 0);

    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out"))
        files[fromUtf8(e.path().filename().string())] = read(e.path());
    std::set<std::string> bodies;
    for (const auto& [name, body] : files)
        bodies.insert(body);
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(files["旧结果.txt"], "earlier");
    std::set<std::string> inputs = {"earlier"};
    for (const auto& [input, title] : titles)
        inputs.insert(bom + toUtf8("正文" + input));
    // Every input's body must appear once beside the untouched earlier file, so no result
    // overwrote another.
    EXPECT_EQ(bodies, inputs); // every input's result, none lost
    for (const char* name : {"1.txt", "2.txt", "同名.txt", "同名(2).txt", "旧结果(2).txt"})
        EXPECT_EQ(files.count(name), 1u) << name;
    EXPECT_EQ(files.count(".txt"), 0u);
}

TEST_F(FolderProcessingTest, NumberedChoicesOfAnOutputName)
{
    struct Case {
        OutputName name;
        int n;
        std::string path;
    };
    // n of 1 gives the plain name and a larger n appends "(n)" before the extension; an empty stem
    // uses the number alone, an empty extension adds no dot, and with no extension "a.b" gets its
    // suffix at the end.
    for (const Case& c : {Case{{"/d/out", "标题", "txt"}, 1, "/d/out/标题.txt"},
                          Case{{"/d/out", "标题", "txt"}, 3, "/d/out/标题(3).txt"},
                          Case{{"/d/out", "", "txt"}, 1, "/d/out/1.txt"}, Case{{"/d/out", "", ""}, 2, "/d/out/2"},
                          Case{{"/d/out", "a.b", ""}, 2, "/d/out/a.b(2)"}})
        EXPECT_EQ(numberedOutputPath(c.name, c.n), c.path) << c.path;
}

} // namespace
} // namespace sq
