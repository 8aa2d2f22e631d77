/*
 * Runs the group-update commands of the command line in-process through RunDirFixture, against
 * fake back ends on 127.0.0.1. The tests cover a full publish and its summary, the dry run, the
 * retry of failures, the history listing and the site check. Each command's exit code is checked:
 * 0 when everything went out, 1 when the command cannot start, and 2 when an article or a site
 * failed. Calls to run() clear out and err first, so each check sees only the output of the latest
 * command.
 */
#include "RunDirFixture.h"

#include "cli/RunCommand.h"
#include "ledger/PublishLedger.h"

namespace sq::testing {
namespace {

class RunCommandTest : public RunDirFixture {};

TEST_F(RunCommandTest, PublishesEveryArticleOfThreeSitesAndPrintsTheSummary)
{
    for (int s = 0; s < 3; ++s)
        addSite(addFake(), makeArticles("articles" + std::to_string(s), 3));
    list.currentIndex = 2; // the desktop program's selected row
    saveSettings();

    // Through the program's command dispatch.
    EXPECT_EQ(run({"run", "--dir", dir.string()}), 0) << err.str();
    // The sites run independently and all at once, as saveSettings writes, and each fake must hold
    // exactly its own three articles.
    for (const auto& f : fakes)
        EXPECT_EQ(f->articles().size(), 3u);
    const std::string text = out.str();
    EXPECT_NE(text.find(toUtf8("\t全局\t下面是本次更新的站点情况一览表\n")), std::string::npos) << text;
    // Each site has its own row in the summary table, keyed by its "host(admin)" label: 3 set and
    // 3 read, so 3 were actually published.
    for (const auto& f : fakes)
        EXPECT_NE(text.find("\t" + f->host() + toUtf8("(admin)\t实际更新 3 篇（设置更新 3 篇，读取文章数 3 篇）\n")),
                  std::string::npos)
            << text;
    // 3 sites times 3 articles gives the total of 9.
    EXPECT_NE(text.find(toUtf8("更新完成！总更新了 9 篇文章，更新耗费 ")), std::string::npos) << text;
    // The run's log file and its report are there too.
    EXPECT_FALSE(std::filesystem::is_empty(dir / toUtf8("日志")));
    EXPECT_NE(text.find(toUtf8("更新报告：") + (dir / toUtf8("更新报告")).string()), std::string::npos) << text;
    // The save at the start of the run kept the selected row.
    SettingsStore saved;
    ASSERT_TRUE(saved.open(settingsFilePath(dir), StoreMode::InMemory));
    SiteList loaded;
    // loadSites returns the selected row as stored, so a save at the start of the run that dropped
    // it would return something other than 2.
    EXPECT_EQ(loadSites(saved, loaded), 2);
}

TEST_F(RunCommandTest, CannotStartWithoutSettingsOrWithBadArguments)
{
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--dir", (dir / "missing").string()}, "没有这个目录："},
        {{"--dir", dir.string()}, "目录里没有设置文件："},
        {{}, "必须用 --dir 给出运行目录"},
        {{"--dir", dir.string(), "extra"}, "多余的参数 extra"},
        {{"--dir", dir.string(), "--dry-run", "--retry-failed"}, "--dry-run 和 --retry-failed 不能同时使用"},
    };
    for (const auto& c : cases) {
        // Both streams are cleared for each case, so a message left by an earlier case cannot
        // satisfy a later one.
        out.str("");
        err.str("");
        // The command is called directly, without the "run" word; every case must end with 1 and
        // name its reason on err.
        EXPECT_EQ(runGroupUpdateCommand(c.args, out, err), 1) << c.says;
        EXPECT_NE(err.str().find(toUtf8(c.says)), std::string::npos) << err.str();
    }
}

TEST_F(RunCommandTest, ExitCodesTellWhetherEverythingWentOut)
{
    auto& fake = addFake();
    const auto folder = makeArticles("a", 2);
    addSite(fake, folder);
    saveSettings();

    // A dry run: previews only, exit 0.
    EXPECT_EQ(run({"run", "--dir", dir.string(), "--dry-run"}), 0) << err.str();
    EXPECT_NE(out.str().find(toUtf8("发布预览：2 页，")), std::string::npos) << out.str();
    // A dry run sends not even the login request.
    EXPECT_TRUE(fake.requests().empty());

    // One article the back end refuses: exit 2, and a retry of the failures sends only that one.
    std::ofstream(folder / toUtf8("[#9#]无此分类.txt"), std::ios::binary) << "body of five bytes or more";
    EXPECT_EQ(run({"run", "--dir", dir.string()}), 2) << out.str();
    EXPECT_NE(out.str().find(toUtf8("没有全部发布：失败 1 篇，结果不明 0 篇，没能准备的站点 0 个")), std::string::npos)
        << out.str();
    // The two articles that did succeed are still published, even though the exit code is 2.
    EXPECT_EQ(fake.articles().size(), 2u);
    auto cats = fake.categories();
    // Adding category 9 (named "九") lets the retry succeed.
    cats.push_back({9, 0, "九", false, {}, {}, {}, {}, {}, {}, {}});
    fake.setCategories(cats);
    fake.clearRequests();
    EXPECT_EQ(run({"run", "--dir", dir.string(), "--retry-failed"}), 0) << out.str();
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 1u);
    EXPECT_EQ(fake.articles().size(), 3u);

    // Nothing left to send: exit 0; a site that cannot log in: exit 2.
    EXPECT_EQ(run({"run", "--dir", dir.string()}), 0) << out.str();
    // The saved password no longer matches, so the login fails and the command exits with 2.
    fake.setCredentials("admin", "changed");
    EXPECT_EQ(run({"run", "--dir", dir.string()}), 2);

    // What was published where.
    EXPECT_EQ(run({"history", "--dir", dir.string(), "--site", "1"}), 0) << err.str();
    const std::string history = out.str();
    EXPECT_NE(history.find(toUtf8("共发布 3 篇文章\n")), std::string::npos) << history;
    // The history line holds the category name, the article's address on the fake (category 9, the
    // third article stored) and the source file name.
    EXPECT_NE(history.find(toUtf8("\t无此分类\thttp://" + fake.host() + "/index.php?show--cid-9-id-3.html\t[#9#]无此分类.txt\n")),
              std::string::npos)
        << history;
}

TEST_F(RunCommandTest, CheckPrintsOneVerdictPerSite)
{
    addSite(addFake(), makeArticles("ok", 1));
    auto& wrong = addFake();
    wrong.setCredentials("admin", "other");
    addSite(wrong, makeArticles("w", 1));
    saveSettings();
    // With --site 1 only the first site is checked, so the output is exactly its verdict and an
    // all-clear.
    EXPECT_EQ(run({"check", "--dir", dir.string(), "--site", "1"}), 0) << err.str();
    EXPECT_EQ(out.str(), toUtf8(fakes[0]->host() + "(admin)\t正常\n全部 1 个站点正常\n"));
    // Without --site both sites are checked; the site with changed credentials gets its own
    // verdict and the exit code is 2.
    EXPECT_EQ(run({"check", "--dir", dir.string()}), 2) << err.str();
    EXPECT_NE(out.str().find(wrong.host() + toUtf8("(admin)\t用户名或密码错误\n")), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(toUtf8("2 个站点中有 1 个有问题\n")), std::string::npos) << out.str();
}

} // namespace
} // namespace sq::testing
