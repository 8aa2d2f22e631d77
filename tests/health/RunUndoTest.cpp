#include "cli/RunDirFixture.h"

#include "health/RunUndo.h"
#include "ledger/ArticleCopies.h"
#include "ledger/PublishLedger.h"

#include "cms/AdminLogin.h"
#include "cms/CmsSite.h"
#include "cms/SiteMaintenance.h"

#include <algorithm>
#include <set>

namespace sq::testing {
namespace {

class RunUndoTest : public RunDirFixture {
protected:
    // The run ids as history --runs prints them, oldest first.
    std::vector<std::string> runIds()
    {
        EXPECT_EQ(run({"history", "--dir", dir.string(), "--runs"}), 0) << err.str();
        std::vector<std::string> ids;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            ids.push_back(line.substr(0, line.find('\t')));
        return ids;
    }
    std::set<std::string> titlesOn(const fakes::FakeTwcms& fake)
    {
        std::set<std::string> titles;
        for (const auto& a : fake.articles())
            titles.insert(a.title);
        return titles;
    }
    std::set<std::string> filesIn(const std::filesystem::path& folder)
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(RunUndoTest, TakesBackExactlyTheRunsArticlesAndTheyCanGoAgain)
{
    auto& fake = addFake();
    const int foreign = fake.addArticle(2, toUtf8("别人的文章"));
    const auto folder = makeArticles("a", 3);
    const std::set<std::string> original = filesIn(folder);
    std::map<std::string, std::string> bytes;
    for (const std::string& name : original)
        bytes[name] = [&] { std::ifstream in(folder / name, std::ios::binary); return std::string(std::istreambuf_iterator<char>(in), {}); }();
    addSite(fake, folder).deleteUpdated = true;
    saveSettings();

    ASSERT_EQ(run({"run", "--dir", dir.string()}), 0) << out.str();
    EXPECT_TRUE(filesIn(folder).empty()); // 删除已更新文章: the files went, their copies stayed
    std::ofstream(folder / toUtf8("后来的.txt"), std::ios::binary) << toUtf8("第二次运行的正文");
    ASSERT_EQ(run({"run", "--dir", dir.string()}), 0) << out.str();
    ASSERT_EQ(fake.articles().size(), 5u);
    const std::vector<std::string> ids = runIds();
    ASSERT_EQ(ids.size(), 2u) << out.str();

    // Someone deleted one of the first run's articles by hand already.
    const auto first = fake.articles();
    const auto byHand = std::find_if(first.begin(), first.end(), [](const auto& a) { return a.title == toUtf8("文章2"); });
    ASSERT_NE(byHand, first.end());
    {
        CmsSite site(list.at(0));
        ASSERT_TRUE(login(site, dir));
        ASSERT_TRUE(deleteArticle(site, byHand->id, byHand->cid));
    }

    // A dry run lists the three articles and deletes nothing.
    fake.clearRequests();
    EXPECT_EQ(run({"undo", ids[0], "--dir", dir.string(), "--dry-run"}), 0) << err.str();
    for (const char* title : {"文章1", "文章2", "文章3"})
        EXPECT_NE(out.str().find(toUtf8(title)), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find(toUtf8("后来的")), std::string::npos) << out.str();
    EXPECT_TRUE(fake.requests().empty());

    // A site that cannot log in deletes nothing and withdraws nothing.
    fake.setCredentials("admin", "changed");
    EXPECT_EQ(run({"undo", ids[0], "--dir", dir.string(), "--yes"}), 2) << out.str();
    EXPECT_NE(out.str().find(toUtf8("登录失败")), std::string::npos) << out.str();
    EXPECT_EQ(fake.articles().size(), 4u);
    fake.setCredentials("admin", "admin888");
    fake.clearLockout();

    fake.clearRequests();
    EXPECT_EQ(run({"undo", ids[0], "--dir", dir.string(), "--yes"}), 0) << out.str() << err.str();
    EXPECT_NE(out.str().find(toUtf8("：已删除 2 篇，站点上已没有 1 篇，失败 0 篇")), std::string::npos) << out.str();
    EXPECT_EQ(titlesOn(fake), (std::set<std::string>{toUtf8("别人的文章"), toUtf8("后来的")}));
    EXPECT_EQ(fake.countRequests("u=article-del-ajax-1"), 2u);
    EXPECT_NE(fake.lastRequest("u=article-del-ajax-1").body.find("&cid=2"), std::string::npos);
    const auto left = fake.articles();
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const auto& a) { return a.id == foreign; }));
    // The files are back, byte for byte.
    EXPECT_EQ(filesIn(folder), original);
    for (const auto& [name, content] : bytes) {
        std::ifstream in(folder / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / toUtf8("更新报告") / toUtf8("撤回 " + ids[0] + ".txt")));

    // The ledger says withdrawn; history shows it; a second undo has nothing left.
    {
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir));
        int withdrawn = 0;
        for (const LedgerAttempt& a : ledger.attemptsOfRun(ids[0]))
            withdrawn += a.state == LedgerState::Withdrawn ? 1 : 0;
        EXPECT_EQ(withdrawn, 3);
    }
    EXPECT_EQ(run({"history", "--dir", dir.string()}), 0);
    EXPECT_NE(out.str().find(toUtf8("已撤回 3 篇文章")), std::string::npos) << out.str();
    EXPECT_EQ(run({"undo", ids[0], "--dir", dir.string(), "--yes"}), 0);
    EXPECT_NE(err.str().find(toUtf8("没有发布过文章")), std::string::npos) << err.str();

    // The next run publishes them again.
    ASSERT_EQ(run({"run", "--dir", dir.string()}), 0) << out.str();
    EXPECT_EQ(titlesOn(fake), (std::set<std::string>{toUtf8("别人的文章"), toUtf8("后来的"), toUtf8("文章1"),
                                                     toUtf8("文章2"), toUtf8("文章3")}));
    EXPECT_EQ(fake.articles().size(), 5u);
}

TEST_F(RunUndoTest, UnknownRunsAndAddressesWithoutAnId)
{
    addSite(addFake(), makeArticles("a", 1));
    saveSettings();
    EXPECT_EQ(run({"undo", "last", "--dir", dir.string(), "--yes"}), 1); // no ledger yet
    ASSERT_EQ(run({"run", "--dir", dir.string()}), 0) << out.str();
    EXPECT_EQ(run({"undo", "no-such-run", "--dir", dir.string(), "--yes"}), 1);
    EXPECT_NE(err.str().find(toUtf8("发布记录中没有运行“no-such-run”")), std::string::npos) << err.str();
    EXPECT_EQ(run({"undo", "--dir", dir.string()}), 1);
    EXPECT_EQ(run({"undo", "last", "--dir", dir.string(), "--dry-run"}), 0) << err.str();
    EXPECT_NE(out.str().find(toUtf8("文章1")), std::string::npos) << out.str();

    const struct {
        const char* address;
        int id;
    } cases[] = {
        {"http://h/index.php?show--cid-9-id-3.html", 3},
        {"https://h/sub/index.php?show--cid-12-id-4567", 4567},
        {"http://h/article/abc-id-x.html", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(articleIdFromAddress(c.address), c.id) << c.address;
}

} // namespace
} // namespace sq::testing
