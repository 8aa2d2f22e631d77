// One batch run on a fake back end: the items of each operation, the report texts and the failure
// report, without the window.
#include "cms/CmsFixture.h"

#include "batch/BatchRun.h"

#include <chrono>
#include <thread>

namespace sq::testing {
namespace {

class BatchRunTest : public CmsFixture {
protected:
    std::vector<std::string> captions;
    BatchRun::Progress progress = [this](const std::string& c) { captions.push_back(c); };
    std::atomic<bool> stop{false};
};

TEST_F(BatchRunTest, CreationReportsEachSiteAndKeepsTheLinesThatFailed)
{
    startFake();
    BatchRun run(BatchOperation::CreateCategories, runDir);
    CreationPlan plan;
    plan.lines = categoryLines("体育\r\n孤儿|guer\r\n财经|caijing|财经新闻", 5);
    plan.lines.push_back({999, "没有上级"});
    run.setCreationPlan(plan);
    EXPECT_TRUE(run.runSite(*site, stop, progress));

    const std::string d = fake->host();
    const auto cats = fake->categories();
    ASSERT_EQ(cats.size(), 8u);
    EXPECT_EQ(cats[7].intro, toUtf8("财经新闻"));
    EXPECT_EQ(cats[7].upid, 5);
    EXPECT_EQ(run.report(), d + " 成功 3 个；失败 1 个\r\n");
    EXPECT_EQ(run.failureReport(), "站点 " + d + " 创建失败的分类数据：\r\n没有上级\r\n\r\n\r\n");
    ASSERT_EQ(captions.size(), 5u);
    EXPECT_EQ(captions[0], d + "\r\n登录中...");
    EXPECT_EQ(captions[4], d + "\r\n成功 3 个；失败 1 个；没有上级");
    // The caches are rebuilt after the site.
    EXPECT_EQ(fake->requests().back().target, "/admin/index.php?u=tool-index-ajax-1");

    // A site that cannot log in is reported and left alone.
    auto other = newSite("wrong", 0);
    EXPECT_FALSE(run.runSite(*other, stop, progress));
    EXPECT_EQ(run.report(), d + " 成功 3 个；失败 1 个\r\n" + d + " 登录失败\r\n");
    EXPECT_EQ(fake->categories().size(), 8u);
}

TEST_F(BatchRunTest, ArticlesAreDeletedWithTheirOwnCategory)
{
    startFake();
    auto cats = fake->categories();
    std::erase_if(cats, [](const fakes::FakeCategory& c) { return c.cid == 1 || c.upid == 1; });
    fake->setCategories(cats); // no category 1 on this site
    for (int id = 1; id <= 30; ++id)
        fake->addArticle(5, "t" + std::to_string(id));
    BatchRun run(BatchOperation::DeleteArticles, runDir);
    run.setIdRange(idRange("35", "4"));
    EXPECT_TRUE(run.runSite(*site, stop, progress));

    ASSERT_EQ(fake->articles().size(), 3u);
    for (const auto& a : fake->articles())
        EXPECT_FALSE(a.stripped);
    // Ids the list does not show (35..31) fail without a delete request.
    const auto deletes = fake->countRequests("article-del-ajax-1");
    EXPECT_EQ(deletes, 27u);
    EXPECT_EQ(fake->lastRequest("article-del-ajax-1").body, "id=4&cid=5");
    EXPECT_EQ(run.report(), fake->host() + " 已删除成功 27 ;失败 5\r\n");
    EXPECT_EQ(captions.front(), fake->host() + " 登录中...");
    EXPECT_EQ(captions.back(), fake->host() + "\r\n 成功 27 ;失败 5");
}

TEST_F(BatchRunTest, RequestsCutShortAreNeitherCountedNorReported)
{
    startFake();
    std::atomic<bool> cut{false};
    site->stop = &cut; // the site's transfers end when it turns true
    auto waitFor = [this](const std::string& part, std::size_t count) {
        while (fake->countRequests(part) < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };

    // A login that never answers: cut, and not reported as a failed login.
    fake->setFault(fakes::FakeFault::TimeOut);
    BatchRun run(BatchOperation::DeleteCategories, runDir);
    run.setIdRange(idRange("40", "3"));
    std::thread cutter([&] {
        waitFor("index-login", 1);
        cut = true;
    });
    EXPECT_FALSE(run.runSite(*site, cut, progress));
    cutter.join();
    EXPECT_EQ(run.report(), "");
    EXPECT_EQ(fake->countRequests("index-login"), 1u); // the password was not sent

    // A deletion that never answers: the ones before it count, it does not, and no rebuild is sent.
    std::vector<fakes::FakeCategory> cats;
    for (int cid = 3; cid <= 40; ++cid)
        cats.push_back({cid, 0, "c" + std::to_string(cid), false, "a" + std::to_string(cid), {}, {}, {}, {}, {}, {}});
    fake->setCategories(cats);
    fake->setFault(fakes::FakeFault::None);
    cut = false;
    // Once two deletions went through, the next request hangs, and the transfers are cut while it does.
    cutter = std::thread([&] {
        waitFor("category-del-ajax-1", 2);
        fake->setFault(fakes::FakeFault::TimeOut);
        waitFor("u=", fake->countRequests("u=") + 1);
        cut = true;
    });
    EXPECT_TRUE(run.runSite(*site, cut, progress));
    cutter.join();
    const std::size_t gone = cats.size() - fake->categories().size();
    EXPECT_GE(gone, 2u);
    EXPECT_LT(gone, cats.size());
    EXPECT_EQ(run.report(), fake->host() + " 删除成功 " + std::to_string(gone) + "；失败 0\r\n");
    EXPECT_EQ(fake->countRequests("u=tool-"), 0u);
}

} // namespace
} // namespace sq::testing
