/*
 * Tests how article files are listed, read and titled: listArticleFiles takes a folder and a
 * "|"-separated list of wildcard patterns and returns full paths in internal text, which then feed
 * readArticleFile and titleFromFileName. ScratchFolder makes a fresh folder under the system temp
 * directory and writes names converted from internal GB18030 text to UTF-8, or as raw bytes.
 * names() strips the folder prefix so results compare as bare names.
 */
#include "article/ArticleFiles.h"

#include "support/TextModel.h"

#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sq {
namespace {

namespace fs = std::filesystem;

using List = std::vector<std::string>;

// A scratch folder with files named by internal (GB18030) text, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable buffer
        // ending in exactly those six characters.
        std::string tmpl = (fs::temp_directory_path() / "sq-articles-XXXXXX").string();
        m_path = mkdtemp(tmpl.data());
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    void file(const std::string& name, const std::string& content = "x") const
    {
        // Names reach the file system in UTF-8, so internal text is converted first.
        std::ofstream(fs::path(m_path) / toUtf8(name), std::ios::binary) << content;
    }
    // A file whose name is these exact bytes (not necessarily UTF-8).
    void rawFile(const std::string& bytes, const std::string& content) const
    {
        std::ofstream(fs::path(m_path) / bytes, std::ios::binary) << content;
    }
    fs::path fsPath() const { return m_path; }
    void folder(const std::string& name) const { fs::create_directory(fs::path(m_path) / toUtf8(name)); }
    std::string path() const { return fromUtf8(m_path); }

private:
    std::string m_path;
};

List names(const List& paths, const std::string& folder)
{
    List out;
    for (const std::string& p : paths) {
        // Each path must be the folder, one "/", then the name, so a doubled separator fails here.
        EXPECT_EQ(p.substr(0, folder.size() + 1), folder + "/");
        out.push_back(p.substr(folder.size() + 1));
    }
    return out;
}

TEST(ArticleFilesTest, FiltersOfTheFixtureFolder)
{
    // a.txt, b.htm, c.html, d.doc and a folder e.txt
    const std::string dir = std::string(SQ_TEST_DATA_DIR) + "/articles/filter";
    EXPECT_EQ(names(listArticleFiles(dir, "*.txt|*.htm"), dir), (List{"a.txt", "b.htm"}));
    // Each pattern lists its own matches in turn and the results are joined without removing
    // duplicates, so a.txt comes twice.
    EXPECT_EQ(names(listArticleFiles(dir, "*.*|*.txt"), dir), (List{"a.txt", "b.htm", "c.html", "d.doc", "a.txt"}));
    EXPECT_EQ(names(listArticleFiles(dir, ""), dir), (List{"a.txt", "b.htm", "c.html", "d.doc"}));
    // With the third argument true, folders are listed instead of files.
    EXPECT_EQ(names(listArticleFiles(dir, "*.*", true), dir), (List{"e.txt"}));
    // A folder given with its separator is not doubled.
    EXPECT_EQ(listArticleFiles(dir + "/", "a.*"), (List{dir + "/a.txt"}));
    EXPECT_EQ(listArticleFiles(dir + "/missing", "*.*"), List{});
    EXPECT_EQ(listArticleFiles("", "*.*", true), List{});
    EXPECT_EQ(listArticleFiles(dir, "*.pdf"), List{});
}

TEST(ArticleFilesTest, OrderAndMatchIgnoreLetterCase)
{
    ScratchFolder dir;
    for (const char* n : {"gamma.txt", "Zeta.txt", "beta.TXT", "Alpha.txt", "[#3#]标题.txt", "noext", "x.txt.bak",
                          "p.htm", "q.html", "r.HTM", "Ärger.txt"})
        dir.file(n);
    dir.folder("sub.txt");
    const std::string d = dir.path();
    // Order ignores letter case, so Zeta sorts after gamma; the name starting with "[" and the one
    // starting with a non-ASCII letter follow the ASCII-lettered names.
    EXPECT_EQ(names(listArticleFiles(d, "*.txt"), d),
              (List{"Alpha.txt", "beta.TXT", "gamma.txt", "Zeta.txt", "[#3#]标题.txt", "Ärger.txt"}));
    EXPECT_EQ(names(listArticleFiles(d, "*.HTM"), d), (List{"p.htm", "r.HTM"}));
    // "?" stands for one character and matching ignores case, so beta.TXT and Zeta.txt both fit
    // "?ETA.*".
    EXPECT_EQ(names(listArticleFiles(d, "?ETA.*|n*"), d), (List{"beta.TXT", "Zeta.txt", "noext"}));
    EXPECT_EQ(names(listArticleFiles(d, "är*"), d), (List{"Ärger.txt"}));
    EXPECT_EQ(listArticleFiles(d, "*.*").size(), 11u);
    EXPECT_EQ(names(listArticleFiles(d, "*", true), d), (List{"sub.txt"}));
}

TEST(ArticleFilesTest, ListedNamesReadBack)
{
    // Names go through the internal text and back to the file system unchanged.
    ScratchFolder dir;
    dir.file("[#7#]文章.txt", "\xEF\xBB\xBF" + toUtf8("正文"));
    const List list = listArticleFiles(dir.path(), "*.txt");
    ASSERT_EQ(list.size(), 1u);
    int code = -1;
    // A leading UTF-8 byte order mark is dropped from the text, and the code written through the
    // pointer is 2 for such a file.
    EXPECT_EQ(readArticleFile(list[0], 0, &code), "正文");
    EXPECT_EQ(code, 2);
    // The bracketed number becomes the category and the extension is dropped from the title.
    const FileNameTitle t = titleFromFileName(list[0]);
    EXPECT_EQ(t.title, "文章");
    EXPECT_EQ(t.categoryId, 7);
}

// Names made elsewhere: a GBK name (as unpacked from an archive made on Windows) is listed, read, titled
// and deleted by its own bytes; hidden sidecar files are not listed.
TEST(ArticleFilesTest, NamesThatAreNotUtf8AndHiddenFiles)
{
    ScratchFolder dir;
    const std::string gbkName = "[#3#]中文标题.txt"; // internal text is GB18030, so these are GBK bytes
    ASSERT_FALSE(isValidUtf8(gbkName));
    dir.rawFile(gbkName, toUtf8("正文内容"));
    dir.rawFile("\xFF\xFE.txt", "x"); // not UTF-8 and not GBK either
    dir.file("普通.txt", "y");
    dir.file("._普通.txt", "sidecar");
    dir.file(".hidden.txt", "z");
    const List list = listArticleFiles(dir.path(), "*.txt");
    // The two names starting with a dot are skipped; both raw-byte names are listed along with the
    // plain UTF-8 one.
    ASSERT_EQ(list.size(), 3u);
    // No name was replaced by question marks, so each listed path still carries the file's own
    // bytes.
    for (const std::string& path : list)
        EXPECT_EQ(path.find("?"), std::string::npos) << toUtf8(path);

    const auto gbk = std::find_if(list.begin(), list.end(), [](const std::string& p) { return p.find("[#3#]") != std::string::npos; });
    ASSERT_NE(gbk, list.end());
    EXPECT_EQ(readArticleFile(*gbk, 0), "正文内容");
    const FileNameTitle t = titleFromFileName(*gbk);
    EXPECT_EQ(t.title, "中文标题");
    EXPECT_EQ(t.categoryId, 3);
    EXPECT_EQ(toUtf8(*gbk), (dir.fsPath() / gbkName).string()) << "the path leads to the same bytes";
    EXPECT_TRUE(fs::remove(toUtf8(*gbk)));
    EXPECT_FALSE(fs::exists(dir.fsPath() / gbkName));

    const auto odd = std::find_if(list.begin(), list.end(), [](const std::string& p) { return p.find("[#3#]") == std::string::npos && p.find("普通") == std::string::npos; });
    ASSERT_NE(odd, list.end());
    EXPECT_EQ(readArticleFile(*odd, 0), "x");
    EXPECT_TRUE(fs::remove(toUtf8(*odd)));
    EXPECT_EQ(listArticleFiles(dir.path(), "*.txt").size(), 1u);
}

TEST(ArticleFilesTest, WildcardMatch)
{
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.txt", "A.TXT", true}, {"a?c", "abc", true},          {"a?c", "ac", false},      {"*.*", "noext", true},
        {"a.*", "a", true},       {"*.txt", "a.txt.bak", false}, {"?.txt", "文.txt", true}, {"*.TXT", "文章.txt", true},
        {"*a*b", "xaxb", true},   {"*a*b", "xaxbc", false},      {"", "a", false},          {"*", "", true},
        {"ä*", "ÄPFEL", true},    {"文*", "字文", false},
    };
    // "*.*" and "a.*" also match names without a dot, "?" takes one whole character even when it
    // is several bytes, an empty pattern matches nothing, and patterns are anchored at both ends,
    // so "文*" fails on a name holding 文 only later.
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(ArticleFilesTest, TitleAndCategoryFromFileName)
{
    const struct {
        const char* path;
        const char* title;
        std::optional<int> category;
    } cases[] = {
        {"/a/[#2#]我是谁.txt", "我是谁", 2},  {"/a/plain.name.txt", "plain.name", std::nullopt},
        {"/a/noext", "noext", std::nullopt},  {"/a/[#abc#]t.txt", "t", 0},
        {"/a/pre[#15#]post.htm", "post", 15}, {"/a/[##]t.txt", "[##]t", std::nullopt},
        {"/a/[#4", "[#4", std::nullopt},
    };
    // Text up to and including [#n#] is dropped and a non-numeric id gives category 0, while an
    // empty or unclosed marker stays in the title and gives no category; only the last extension
    // is removed.
    for (const auto& c : cases) {
        const FileNameTitle t = titleFromFileName(c.path);
        EXPECT_EQ(t.title, c.title) << c.path;
        EXPECT_EQ(t.categoryId, c.category) << c.path;
    }
}

} // namespace
} // namespace sq
