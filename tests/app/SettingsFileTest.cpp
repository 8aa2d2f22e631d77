#include "app/CategoryTreeData.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"

#include "TempDir.h"
#include "TestData.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace sq;
using sq::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path sideFileName(const std::string& section, const std::string& key)
{
    return fs::path("inibin") / (toUtf8(section + "-" + key) + ".ibn");
}

// The hand-made fixture copied into a fresh directory as the settings file.
fs::path copyFixture(const TempDir& dir)
{
    const fs::path from = fs::path(SQ_TEST_DATA_DIR) / "settings";
    fs::copy(from, dir.path(), fs::copy_options::recursive);
    const fs::path file = settingsFilePath(dir.path());
    fs::rename(dir.path() / "roundtrip.ini", file);
    return file;
}

} // namespace

TEST(SettingsFile, FixtureLoadsAndSavesByteForByte)
{
    TempDir dir;
    const fs::path file = copyFixture(dir);
    const std::string original = fileText(file);
    const fs::path side = dir.path() / sideFileName(profileSection(1), "分类数据");
    const std::string originalTree = fileText(side);

    SettingsStore store;
    ASSERT_TRUE(store.open(file, StoreMode::KeptOpen));
    SiteList list;
    EXPECT_EQ(loadSites(store, list), 1);
    ASSERT_EQ(list.count(), 2);

    const SiteProfile& a = list.at(0);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.rowText(), "www.site-one.cn(admin)");
    EXPECT_EQ(a.password, "pa55word");
    EXPECT_EQ(a.keywordGroup, "苹果\r\n香蕉\r\n橙子");
    EXPECT_EQ(a.keywordMode, 0);
    EXPECT_EQ(a.aliasMode, 1);
    EXPECT_TRUE(a.flagRandom);
    EXPECT_FALSE(a.flagHot);
    EXPECT_EQ(a.intervalMin, 0.01f);
    EXPECT_EQ(a.intervalMax, 0.03f);
    EXPECT_EQ(a.fileFilter, "*.txt|*.htm");
    EXPECT_EQ(a.titleInsertPosition, 2);
    EXPECT_EQ(a.titleInsertSeparator, "：");
    const std::vector<CategoryNode> tree = parseCategoryTree(a.categoryTree);
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree[1].caption, "公司新闻[3]");
    EXPECT_EQ(tree[1].parent, 0);
    EXPECT_EQ(tree[0].checkState, kCheckDisabled);
    EXPECT_EQ(joinCategoryIds(tickedCategoryIds(tree)), a.categoryIds);

    const SiteProfile& b = list.at(1);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.domain, "blog.site-two.com/cms");
    EXPECT_EQ(b.adminPath, "manage");
    EXPECT_TRUE(b.useHttps);
    EXPECT_EQ(b.siteEncoding, 1);
    EXPECT_EQ(b.keywordGroup, "/data/词库/关键词.txt");
    EXPECT_EQ(b.rewriteType, 3);
    EXPECT_EQ(b.customTitleList, "标题一\r\n标题二");
    EXPECT_EQ(b.intervalMax, 2.25f);
    EXPECT_EQ(b.titleInsertProbability, 100);
    EXPECT_TRUE(b.categoryTree.empty());
    EXPECT_FALSE(a.dripEnabled);
    EXPECT_TRUE(b.dripEnabled);
    EXPECT_EQ(b.dripWindowStart, "22:00");
    EXPECT_EQ(b.dripQuotaMax, 5);

    // Saved without changes: the same bytes, unknown keys and sections in place, the tree untouched.
    list.currentIndex = 1;
    saveSites(store, list);
    EXPECT_EQ(store.buffer(), original);
    EXPECT_TRUE(store.saveFile());
    EXPECT_EQ(fileText(file), original);
    EXPECT_EQ(fileText(side), originalTree);
    EXPECT_FALSE(fs::exists(dir.path() / sideFileName(profileSection(2), "分类数据")));
}

TEST(SettingsFile, SavedSourceAndAuthorLoadAsTheyWereWhileNewProfilesStartEmpty)
{
    // Profiles saved with the former form defaults, one of them without the two keys, one emptied.
    SettingsStore store;
    store.setBuffer("[站点配置]\r\n站点数=3\r\n"
                    "[站点序号_1]\r\n域名=one.com\r\n作者数据=Sitequill\r\n来源=https://www.baidu.com/\r\n"
                    "[站点序号_2]\r\n域名=two.com\r\n"
                    "[站点序号_3]\r\n域名=three.com\r\n作者数据=\r\n来源=\r\n");
    SiteList list;
    loadSites(store, list);
    ASSERT_EQ(list.count(), 3);
    const struct {
        const char* author;
        const char* source;
    } expected[] = {{"Sitequill", "https://www.baidu.com/"}, {"Sitequill", "https://www.baidu.com/"}, {"", ""}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.at(i).authorGroup, expected[i].author) << i;
        EXPECT_EQ(list.at(i).source, expected[i].source) << i;
    }

    // A new profile sends no source and the back end's "admin" author; saved and loaded beside the
    // others, every profile keeps its own values.
    const SiteProfile fresh = formDefaultProfile();
    EXPECT_EQ(fresh.authorGroup, "");
    EXPECT_EQ(fresh.source, "");
    list.append(fresh);
    saveSites(store, list);
    SiteList back;
    loadSites(store, back);
    ASSERT_EQ(back.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.at(i).authorGroup, list.at(i).authorGroup) << i;
        EXPECT_EQ(back.at(i).source, list.at(i).source) << i;
    }
}

TEST(SettingsFile, MissingKeysAndSections)
{
    SettingsStore store;
    store.setBuffer("[站点配置]\r\n站点数=3\r\n现行项=-1\r\n"
                    "[站点序号_1]\r\n启用=真\r\n用户=u1\r\n密码=p1\r\n域名=one.com\r\n后台=\r\n来源=src\r\n"
                    "关键词方式=5\r\n标题关键词插入概率=10\r\n尾部分块符=##\r\n关键词数1=4\r\n"
                    "[站点序号_2]\r\n域名=two.com\r\n作者数据=作者");
    SiteList list;
    EXPECT_EQ(loadSites(store, list), -1);
    ASSERT_EQ(list.count(), 2); // "站点数" 3, but two sections are present
    EXPECT_EQ(list.at(0).adminPath, "admin"); // empty admin path
    EXPECT_EQ(list.at(0).keywordMode, 5);
    EXPECT_EQ(list.at(0).keywordCountMin, 4);

    // Section 2 lacks most keys: carried-over keys repeat profile 1, the others take fixed defaults.
    const SiteProfile& two = list.at(1);
    EXPECT_EQ(two.rowText(), "two.com(u1)");
    EXPECT_TRUE(two.enabled);
    EXPECT_EQ(two.password, "p1");
    EXPECT_EQ(two.source, "src");
    EXPECT_EQ(two.adminPath, "admin");
    EXPECT_EQ(two.keywordMode, 2);
    EXPECT_EQ(two.tagMode, 1);
    EXPECT_EQ(two.titleInsertProbability, 43);
    EXPECT_EQ(two.tailBlockSeparator, "分块符");
    EXPECT_EQ(two.titleInsertSeparator, "：");
    EXPECT_EQ(two.keywordCountMin, 0);
}

// "站点数" counts only the profile sections that are there: a damaged count never makes empty rows.
TEST(SettingsFile, SiteCountLargerThanTheSectionsPresent)
{
    const struct {
        const char* count;
        std::vector<int> sections;
        std::vector<std::string> domains;
    } cases[] = {
        {"99999999", {1, 2}, {"d1", "d2"}},
        {"3", {1, 3}, {"d1", "d3"}},
        {"2", {1, 2, 3}, {"d1", "d2"}},
        {"0", {1}, {}},
        {"5", {}, {}},
    };
    for (const auto& c : cases) {
        std::string text = std::string("[站点配置]\r\n站点数=") + c.count + "\r\n现行项=0";
        for (int n : c.sections)
            text += "\r\n[" + profileSection(n) + "]\r\n域名=d" + std::to_string(n) + "\r\n用户=u";
        SettingsStore store;
        store.setBuffer(text);
        SiteList list;
        loadSites(store, list);
        std::vector<std::string> domains;
        for (int i = 0; i < list.count(); ++i)
            domains.push_back(list.at(i).domain);
        EXPECT_EQ(domains, c.domains) << c.count;
    }
}

// Files saved with LF line ends load as if they had CR LF; text that is not a settings file is told apart.
TEST(SettingsFile, LfFilesLoadAndGarbageIsRecognised)
{
    TempDir dir;
    const fs::path file = settingsFilePath(dir.path());
    std::ofstream(file, std::ios::binary) << std::string("[站点配置]\n站点数=2\n现行项=1\n[站点序号_1]\n域名=a.com\n"
                                                         "用户=u\n关键词数据=甲┊*┊乙\n[站点序号_2]\n域名=b.com\n");
    SettingsStore store;
    ASSERT_TRUE(store.open(file, StoreMode::KeptOpen));
    SiteList list;
    EXPECT_EQ(loadSites(store, list), 1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).keywordGroup, "甲\r\n乙");
    EXPECT_EQ(list.at(1).rowText(), "b.com(u)");
    // The next write stores CR LF throughout.
    store.selectSection(sectionSites());
    store.writeNumber(keyCurrentRow(), 0);
    EXPECT_EQ(fileText(file).find("\n["), fileText(file).find("\r\n[") + 1);
    EXPECT_EQ(SettingsStore::withCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");

    const struct {
        std::string text;
        bool settings;
    } cases[] = {
        {"", true},
        {"[站点配置]\r\n站点数=0", true},
        {"\r\n; note\r\n[基本配置]", true},
        {std::string("[a]\0\x01\x02", 6), false},
        {"\x89PNG\r\n\x1A\n binary", false},
        {"just a text without sections", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeSettingsText(c.text), c.settings) << c.text;
    EXPECT_EQ(damagedFilePath("/x/s.ini", "20240101-120000"), fs::path("/x/s.ini.damaged-20240101-120000"));
    EXPECT_EQ(exportSideFolder("/x/sites.ini"), fs::path("/x/sites.inibin"));
}

// An export keeps its category side files in a folder named after it: two exports in one folder
// never overwrite each other's trees, and a write that fails says why.
TEST(SettingsFile, ExportSideFoldersAndWriteErrors)
{
    TempDir dir;
    SiteList list;
    SiteProfile p;
    p.domain = "a.com";
    p.user = "u";
    p.categoryTree = "tree-A";
    list.append(p);
    for (const char* name : {"one.ini", "two.ini"}) {
        SettingsStore out;
        ASSERT_TRUE(out.open(dir.path() / name, StoreMode::KeptOpen));
        out.setSideFolder(exportSideFolder(dir.path() / name));
        saveSites(out, list);
        EXPECT_TRUE(out.saveFile());
        EXPECT_EQ(out.lastError(), 0);
        list.at(0).categoryTree = "tree-B";
    }
    EXPECT_EQ(fileText(dir.path() / "one.inibin" / sideFileName(profileSection(1), "分类数据").filename()), "tree-A");
    EXPECT_EQ(fileText(dir.path() / "two.inibin" / sideFileName(profileSection(1), "分类数据").filename()), "tree-B");
    EXPECT_FALSE(fs::exists(dir.path() / "inibin"));
    SettingsStore in;
    ASSERT_TRUE(in.open(dir.path() / "one.ini", StoreMode::InMemory));
    in.setSideFolder(exportSideFolder(dir.path() / "one.ini"));
    EXPECT_TRUE(hasSiteSections(in));
    SiteList back;
    loadSites(in, back);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).categoryTree, "tree-A");

    // The file's place became a folder: the write fails, the text stays, the reason is kept.
    SettingsStore store;
    const fs::path file = dir.path() / "main.ini";
    ASSERT_TRUE(store.open(file, StoreMode::KeptOpen));
    fs::remove(file);
    fs::create_directories(file / "blocker");
    store.selectSection(sectionSites());
    EXPECT_FALSE(store.writeNumber(keySiteCount(), 7));
    EXPECT_FALSE(store.saveFile());
    EXPECT_NE(store.lastError(), 0);
    EXPECT_EQ(store.readNumber(keySiteCount()), 7);
    fs::remove_all(file);
    store.clearLastError();
    EXPECT_TRUE(store.saveFile());
    EXPECT_EQ(store.lastError(), 0);
    EXPECT_NE(fileText(file).find("7"), std::string::npos);
}

TEST(SettingsFile, SaveRenumbersAndRemovesStaleSections)
{
    TempDir dir;
    const fs::path file = settingsFilePath(dir.path());
    SettingsStore store;
    ASSERT_TRUE(store.open(file, StoreMode::KeptOpen));
    SiteList list;
    for (int i = 1; i <= 5; ++i) {
        SiteProfile p = formDefaultProfile();
        p.domain = "site" + std::to_string(i) + ".com";
        p.enabled = i % 2 == 1;
        p.categoryTree = serializeCategoryTree({{-1, "c" + std::to_string(i), 0, 0, i, false, kTicked, false}});
        list.append(p);
    }
    list.currentIndex = 2;
    saveSites(store, list);
    EXPECT_TRUE(fs::exists(dir.path() / sideFileName(profileSection(5), "分类数据")));

    list.remove(1); // delete the second of five
    list.currentIndex = -1;
    saveSites(store, list);
    EXPECT_EQ(removeStaleProfileSections(store, list.count()), 1);
    EXPECT_TRUE(store.saveFile());

    SettingsStore reread;
    ASSERT_TRUE(reread.open(file, StoreMode::InMemory));
    EXPECT_FALSE(reread.hasSection(profileSection(5)));
    EXPECT_TRUE(reread.hasSection(profileSection(4)));
    EXPECT_FALSE(fs::exists(dir.path() / sideFileName(profileSection(5), "分类数据")));
    SiteList back;
    EXPECT_EQ(loadSites(reread, back), -1); // no row selected at save time
    ASSERT_EQ(back.count(), 4);
    const char* domains[] = {"site1.com", "site3.com", "site4.com", "site5.com"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.at(i).domain, domains[i]);
        EXPECT_EQ(back.at(i).enabled, list.at(i).enabled);
        EXPECT_EQ(parseCategoryTree(back.at(i).categoryTree), parseCategoryTree(list.at(i).categoryTree));
    }

    // Importing appends the file's profiles after the existing ones, check marks as saved.
    SiteList three;
    for (int i = 0; i < 3; ++i)
        three.append(formDefaultProfile());
    loadSites(reread, three);
    ASSERT_EQ(three.count(), 7);
    EXPECT_EQ(three.at(3).domain, "site1.com");
    EXPECT_TRUE(three.at(3).enabled);
    EXPECT_FALSE(three.at(5).enabled); // site4 was unchecked
}

// A writer killed at any moment leaves the old or the new file, never a mix: a child process saves a
// large store over and over and is killed at random moments.
TEST(SettingsFile, KilledWriterLeavesOldOrNewFile)
{
    TempDir dir;
    const fs::path file = settingsFilePath(dir.path());
    SiteList lists[2];
    auto fill = [](SiteList& list, const std::string& tag) {
        for (int i = 0; i < 800; ++i) {
            SiteProfile p = formDefaultProfile();
            p.domain = tag + std::to_string(i) + ".com";
            p.keywordGroup = "关键词一\r\n关键词二\r\n" + tag;
            list.append(p);
        }
    };
    fill(lists[0], "old");
    fill(lists[1], "new");
    std::string contents[2];
    for (int k = 0; k < 2; ++k) {
        SettingsStore s;
        s.setBuffer("");
        saveSites(s, lists[k]);
        contents[k] = s.buffer();
    }
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(file, StoreMode::KeptOpen));
        s.setBuffer(contents[0]);
        ASSERT_TRUE(s.saveFile());
    }

    // The child binds the file, saves the other content and exits.
    auto runChild = [&](int target) {
        const pid_t pid = fork();
        if (pid == 0) {
            SettingsStore s;
            if (!s.open(file, StoreMode::KeptOpen))
                _exit(2);
            saveSites(s, lists[target]);
            s.setBuffer(contents[target]); // whatever saveSites left, the file must become this text
            _exit(s.saveFile() ? 0 : 3);
        }
        return pid;
    };
    // One undisturbed save tells how long a save takes.
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = runChild(1);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(fileText(file), contents[1]);

    std::mt19937 rng(std::random_device{}());
    int current = 1, sawOld = 0, sawNew = 0;
    // Rounds go on until kills have landed on both sides of the replacement a few times; counted,
    // not timed, since a loaded machine makes every round slower.
    int rounds = 0;
    for (; rounds < 150 && (rounds < 12 || sawOld < 2 || sawNew < 2); ++rounds) {
        const int round = rounds;
        const int target = 1 - current;
        pid = runChild(target);
        std::uniform_int_distribution<long> delay(0, saveMicros + saveMicros / 5);
        usleep(static_cast<useconds_t>(delay(rng)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        const std::string now = fileText(file);
        ASSERT_TRUE(now == contents[0] || now == contents[1]) << "torn file after round " << round;
        // The file still parses into the full list.
        SettingsStore check;
        check.setBuffer(now);
        SiteList loaded;
        loadSites(check, loaded);
        ASSERT_EQ(loaded.count(), 800);
        if (now == contents[target]) {
            ++sawNew;
            current = target;
        } else {
            ++sawOld;
        }
    }
    RecordProperty("killedBeforeReplace", sawOld);
    RecordProperty("killedAfterReplace", sawNew);
    std::printf("save %ld us, killed before replace %d, after %d\n", static_cast<long>(saveMicros), sawOld, sawNew);
    // Kills landed both before and after the replacement, so the writes were really interrupted.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // Temporaries left by killed writers are cleared by the next holder.
    SettingsStore last;
    ASSERT_TRUE(last.open(file, StoreMode::KeptOpen));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path() == file || entry.path().filename() == file.filename().string() + ".lock")
            << entry.path();
}
