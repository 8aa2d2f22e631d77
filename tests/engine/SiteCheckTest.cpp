/*
 * Runs checkSites over fake back ends that are each arranged with one fault. It expects one result
 * per ticked row, in row order, and each verdict must begin with the expected text. A second test
 * uses checkSite to tell a login lock-out from a time-out.
 */
#include "RunFixture.h"

#include "engine/SiteCheck.h"

namespace sq::testing {
namespace {

class SiteCheckTest : public RunFixture {};

TEST_F(SiteCheckTest, ReportsTheFirstProblemOfEverySiteInOneRun)
{
    const auto articles = makeArticles("a", 2);
    const auto empty = dir / "empty";
    std::filesystem::create_directories(empty);

    addSite(addFake(), articles); // fine
    auto& wrong = addFake();
    wrong.setCredentials("admin", "other");
    addSite(wrong, articles);
    auto& gone = addFake();
    addSite(gone, articles);
    addSite(addFake(), articles).categoryIds = "2,9";
    addSite(addFake(), articles).categoryIds = "1";
    addSite(addFake(), empty);
    // This directory is never created.
    addSite(addFake(), dir / "missing");
    // A file's own category mark must exist too.
    const auto marked = dir / "marked";
    // The expected verdict for this row names category 8, which comes from the title's mark rather
    // than from categoryIds.
    writeArticle(marked, "[#8#]标题", "正文");
    addSite(addFake(), marked);
    addSite(addFake(), articles).categoryIds = "";
    SiteProfile& blank = addSite(addFake(), articles);
    blank.password.clear();
    // The wrong-password fake is reused here, but the row is unticked, so 11 rows give only 10
    // results.
    SiteProfile& unticked = addSite(wrong, articles);
    unticked.enabled = false;
    // Closed once every fake listens, so none of them can be given the closed port.
    gone.refuseConnections();

    const struct {
        bool ok;
        std::string problem; // the beginning of the verdict
    } expected[] = {
        {true, ""},
        {false, "用户名或密码错误"},
        {false, "无法连接：127.0.0.1:" + std::to_string(gone.port()) + " 拒绝连接"},
        {false, "分类 9 已不存在"},
        {false, "分类 1 是频道，不能发布文章"},
        {false, "文章目录中没有符合“*.txt”的文件"},
        {false, "文章目录不存在"},
        {false, "分类 8 已不存在"},
        {false, "没有勾选分类"},
        {false, "站点配置信息不足"},
    };

    std::atomic<int> reported{0};
    SiteCheckOptions options;
    options.concurrency = 4;
    options.timeoutSeconds = 5;
    options.onResult = [&](const SiteCheckResult&) { ++reported; };
    // Results still come back in row order with four checks running at once. reported is atomic so
    // the count stays right if onResult is called from several threads.
    const auto results = checkSites(list, dir, options);
    ASSERT_EQ(results.size(), std::size(expected)); // the unticked site is left out
    EXPECT_EQ(reported.load(), static_cast<int>(results.size()));
    for (std::size_t k = 0; k < results.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(results[k].row, static_cast<int>(k));
        EXPECT_EQ(results[k].label, list.at(static_cast<int>(k)).rowText());
        EXPECT_EQ(results[k].ok, expected[k].ok) << toUtf8(results[k].problem);
        // rfind(prefix, 0) is 0 only when problem starts with prefix; the fine site's empty prefix
        // always matches.
        EXPECT_EQ(results[k].problem.rfind(expected[k].problem, 0), 0u) << toUtf8(results[k].problem);
    }
    // Only site 4 when asked for it.
    const auto one = checkSites(list, dir, options, 3);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].row, 3);
}

TEST_F(SiteCheckTest, LockoutAndTimeOutAreToldApart)
{
    auto& locked = addFake();
    addSite(locked, makeArticles("a", 1)).password = "wrong";
    // After eight failures the address is locked, so the right password set next still gets the
    // lock-out verdict, not a password error.
    for (int n = 0; n < 8; ++n) // the fake locks an address out after eight failed logins
        checkSite(list.at(0), dir, 5);
    list.at(0).password = "admin888";
    EXPECT_EQ(checkSite(list.at(0), dir, 5).problem.rfind("登录被锁定", 0), 0u);

    auto& slow = addFake();
    slow.setFault(fakes::FakeFault::TimeOut);
    // With a 1 second limit and a fake that never answers in time, the verdict must name that same
    // second.
    const SiteCheckResult r = checkSite(addSite(slow, makeArticles("b", 1)), dir, 1);
    EXPECT_EQ(r.problem.rfind("超时：后台 1 秒内没有应答", 0), 0u) << toUtf8(r.problem);
}

} // namespace
} // namespace sq::testing
