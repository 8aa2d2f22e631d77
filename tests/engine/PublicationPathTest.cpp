// Group updates against a back end that changes what it is sent (titles, tags, 4-byte characters,
// waiting uploads): every article is found again by what the site stores, nothing goes twice, and
// every failure says the back end's reason.
#include "RunFixture.h"

#include "cms/Publisher.h"
#include "engine/AnswerReason.h"
#include "ledger/ContentHash.h"
#include "ledger/PublishLedger.h"

namespace sq::testing {
namespace {

// Adds three helpers to the run fixture: read a file's ledger history for a site, seed ledger rows
// as if an earlier run had posted files, and find where a site's log line first appears.
class PublicationPathTest : public RunFixture {
protected:
    // Opens its own ledger on the test directory. The key is the site's domain and user plus the
    // hash of the file's bytes, so the lookup depends on the content and not on the file name.
    LedgerHistory historyOf(const SiteProfile& site, const std::filesystem::path& file)
    {
        PublishLedger ledger;
        EXPECT_TRUE(ledger.open(dir));
        return ledger.history({site.domain, site.user}, contentHash(readFile(file)));
    }

    // Records the files as posted to the site by an earlier run.
    void seedPosted(const SiteProfile& site, const std::vector<std::filesystem::path>& files)
    {
        // Each file gets a run and an attempt under the title "earlier", and the attempt is marked
        // posted at once, so a later run finds it already published.
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir));
        ASSERT_FALSE(ledger.beginRun().empty());
        for (const auto& file : files) {
            const std::int64_t id = ledger.beginAttempt({site.domain, site.user}, contentHash(readFile(file)),
                                                        fromUtf8(file.filename().string()), "earlier", 2, "");
            ASSERT_GT(id, 0);
            ASSERT_TRUE(ledger.markPosted(id, ""));
        }
    }

    // The position of the first line of the site at row that begins with prefix, among all lines.
    std::ptrdiff_t firstLineOf(int row, const std::string& prefix) const
    {
        // The search runs over every line of every site, in order. A line counts only when its
        // label equals the row's rowText, and -1 means no match, which callers reject with
        // ASSERT_GE.
        const auto lines = sink.lines();
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const RecordingSink::Line& l) {
            return l.label == list.at(row).rowText() && l.message.rfind(prefix, 0) == 0;
        });
        return at == lines.end() ? -1 : at - lines.begin();
    }
};

const std::string kEmojiTitle = "亲子游乐园🎡周末人气火爆";
const std::string kTagTitle = "Rust & Go：<实战>对比 \"性能\" 测试";

TEST_F(PublicationPathTest, AnArticleWhoseTitleTheBackEndChangesIsFoundAgainAndNeverSentTwice)
{
    auto& fake = addFake();
    const auto folder = dir / "changed";
    writeArticle(folder, kEmojiTitle, "正文一");
    writeArticle(folder, kTagTitle, "正文二");
    SiteProfile& site = addSite(fake, folder);

    // Stored, then the answer is lost: the site's index shows each under the title it stored.
    fake.setFault(fakes::FakeFault::StoreThenDrop);
    // With StoreThenDrop and retry on, exactly two add requests for two published articles show
    // the retry did not resend. Each article was matched in the index by its stored title.
    options.update([](RunOptionValues& v) { v.retry = true; });
    const RunSummary first = runOnce(true);
    EXPECT_EQ(first.publishedTotal, 2);
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 2u);
    EXPECT_EQ(countPrefix(messages(0), "发布应答丢失，但站点文章列表中已有此文，不再重发："), 2);
    for (const std::string& title : {kEmojiTitle, kTagTitle}) {
        SCOPED_TRACE(toUtf8(title));
        // The ledger row is found by content hash and keeps the title the back end stored, not the
        // file's title, along with the article's show address.
        const LedgerHistory h = historyOf(site, folder / toUtf8(title + ".txt"));
        EXPECT_EQ(h.last.state, LedgerState::Posted);
        EXPECT_EQ(h.last.title, title == kEmojiTitle ? "亲子游乐园周末人气火爆" : "Rust & Go：对比 \"性能\" 测试");
        EXPECT_NE(h.last.address.find("show--cid-2-id-"), std::string::npos) << h.last.address;
    }

    // A process that ended while its request was out left the attempt sending, under the title as
    // given (as earlier versions recorded it); the back end has the article under the title it
    // stored. The next run finds it there and sends nothing.
    fake.setFault(fakes::FakeFault::None);
    const auto again = dir / "again";
    writeArticle(again, "游乐场🎢<新>开放", "正文三");
    // Clearing the list leaves only the new site in this run. The fake still holds the two
    // articles stored above.
    list.clear();
    SiteProfile& other = addSite(fake, again);
    {
        PublishLedger ledger;
        ASSERT_TRUE(ledger.open(dir));
        ASSERT_FALSE(ledger.beginRun().empty());
        // No markPosted follows, so this attempt stays unfinished. It is recorded under the title
        // as given, with the emoji and the tag still in it.
        ASSERT_GT(ledger.beginAttempt({other.domain, other.user}, contentHash(readFile(again / toUtf8("游乐场🎢<新>开放.txt"))),
                                      "游乐场🎢<新>开放.txt", "游乐场🎢<新>开放", 2, ""),
                  0);
    }
    // This plants the article under the stripped title the back end would store. Clearing the
    // requests makes the zero add-request count apply to the second run only.
    fake.addArticle(2, toUtf8("游乐场开放"));
    fake.clearRequests();
    const RunSummary second = runOnce(true);
    EXPECT_EQ(second.publishedTotal, 0);
    EXPECT_EQ(second.skippedTotal, 1);
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 0u);
    // The two earlier articles plus the planted one make three, so nothing new was added.
    EXPECT_EQ(fake.articles().size(), 3u);
}

TEST_F(PublicationPathTest, ArticlesSharingATwelveCharacterTagBothPublish)
{
    auto& fake = addFake();
    SiteProfile& site = addSite(fake, makeArticles("tags", 2));
    site.tagGroup = "人工智能大模型应用落地实践";
    site.tagCountMin = site.tagCountMax = 1;
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 2);
    EXPECT_EQ(summary.failedTotal, 0);
    const auto tags = fake.tags();
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, toUtf8("人工智能大模型应用落"));
    EXPECT_EQ(tags[0].count, 2);
}

TEST_F(PublicationPathTest, AFailedArticlesThumbnailIsNoOtherArticlesThumbnail)
{
    auto& fake = addFake();
    fake.serveFile("/pics/a.jpg", "picture-a", "image/jpeg");
    const auto folder = dir / "pictures";
    // Sent first (file order): a category the site does not have, refused after its upload.
    writeFile(folder / toUtf8("[#9#]带图.htm"),
              toUtf8("<p>有图的文章</p><img src=\"http://" + fake.host() + "/pics/a.jpg\">"));
    writeFile(folder / toUtf8("只有文字.htm"), toUtf8("<p>只有文字的文章</p>"));
    SiteProfile& site = addSite(fake, folder);
    // With readOrder on, "[#9#]带图.htm" is sent first. Its category mark points at a category the
    // fake lacks, so that article is refused after its picture upload.
    site.fileFilter = "*.htm";
    site.autoThumbnail = true;
    options.update([](RunOptionValues& v) {
        v.readOrder = true;
        v.retry = true;
    });
    const RunSummary summary = runOnce(true);
    EXPECT_EQ(summary.publishedTotal, 1);
    EXPECT_EQ(summary.failedTotal, 1);
    // Its retries sent the one upload again.
    EXPECT_EQ(fake.countRequests("attach-upload_image"), 1u);
    // The refused article uses three add requests with retry on, and the text-only article uses
    // one, for four in all.
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 4u);
    ASSERT_EQ(fake.articles().size(), 1u);
    EXPECT_EQ(fake.articles()[0].title, toUtf8("只有文字"));
    // The one published article has no picture, so the failed article's upload did not become its
    // thumbnail.
    EXPECT_EQ(fake.articles()[0].pic, kNoPicturePath);
    EXPECT_EQ(countPrefix(messages(0), "更新失败：带图[分类:9]（分类ID不存在！）"), 1);
    EXPECT_EQ(countPrefix(messages(0), "这篇文章的缩略图已上传到站点（upload/"), 1);
    const auto lines = messages(0);
    const auto note = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("这篇文章的缩略图已上传", 0) == 0; });
    ASSERT_NE(note, lines.end());
    // The log line names the stranded upload and says the back end will attach it to the site's
    // next published article.
    EXPECT_NE(note->find("后台会把它附到本站点下一篇发布的文章上"), std::string::npos) << *note;
}

TEST_F(PublicationPathTest, FourByteCharactersGoAsReferencesInTheBodyAndTheDroppedOnesAreLogged)
{
    auto& fake = addFake();
    const auto folder = dir / "emoji";
    writeArticle(folder, "摩天轮🎡开放", "摩天轮🎡今天开放");
    addSite(fake, folder);
    EXPECT_EQ(runOnce(true).publishedTotal, 1);
    ASSERT_EQ(fake.articles().size(), 1u);
    EXPECT_EQ(fake.articles()[0].title, toUtf8("摩天轮开放"));
    // The body keeps the emoji as a hexadecimal character reference, while the title loses it. The
    // log lists what was dropped from the title.
    EXPECT_NE(fake.articles()[0].content.find(toUtf8("摩天轮&#x1F3A1;今天开放")), std::string::npos)
        << fake.articles()[0].content;
    EXPECT_EQ(countPrefix(messages(0), "去掉了站点存不下的字符：标题“🎡”"), 1);
}

TEST_F(PublicationPathTest, AnArticleTheLedgerSkipsDoesNotUseTheSitesTurn)
{
    auto& first = addFake();
    auto& second = addFake();
    const auto folder = makeArticles("skips", 4);
    SiteProfile& a = addSite(first, folder);
    addSite(second, makeArticles("others", 2));
    // The first three of the site's four files are seeded as posted, so the synchronous run skips
    // three. It publishes three: one from the first site and two from the second.
    seedPosted(a, {folder / toUtf8(numbered(1) + ".txt"), folder / toUtf8(numbered(2) + ".txt"),
                   folder / toUtf8(numbered(3) + ".txt")});
    options.update([](RunOptionValues& v) { v.readOrder = true; });
    const RunSummary summary = runOnce(false);
    EXPECT_EQ(summary.publishedTotal, 3);
    EXPECT_EQ(summary.skippedTotal, 3);
    // In the first cycle the first site passes over its three published files and sends its fourth
    // before the second site's turn.
    const auto firstSent = firstLineOf(0, "已成功更新 1 篇文章[分类:2]" + numbered(4));
    const auto otherSent = firstLineOf(1, "已成功更新 1 篇");
    ASSERT_GE(firstSent, 0);
    ASSERT_GE(otherSent, 0);
    // The first site's fourth file is logged before the second site's first article. This shows
    // the three skips did not use up the first site's turn.
    EXPECT_LT(firstSent, otherSent);

    // A folder of published files only: the run ends, every file passed over once.
    list.at(1).enabled = false;
    const RunSummary nothing = runOnce(false);
    EXPECT_EQ(nothing.publishedTotal, 0);
    EXPECT_EQ(nothing.skippedTotal, 4);
}

TEST_F(PublicationPathTest, ADryRunPreviewsExactlyWhatTheNextRunSends)
{
    auto& fake = addFake();
    const auto folder = makeArticles("preview", 3);
    // 80 characters, 240 bytes in UTF-8: its page name would be longer than a file name may be.
    std::string longTitle;
    for (int n = 0; n < 80; ++n)
        longTitle += "长";
    writeArticle(folder, longTitle, "正文 很长");
    SiteProfile& site = addSite(fake, folder);
    // Four files minus the two seeded ones leave two pages to preview: numbered(3) and the long
    // title.
    seedPosted(site, {folder / toUtf8(numbered(1) + ".txt"), folder / toUtf8(numbered(2) + ".txt")});
    options.update([](RunOptionValues& v) { v.dryRun = true; });
    const RunSummary summary = runOnce(true);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(countPrefix(messages(0), "已发布过，跳过："), 2);
    EXPECT_EQ(summary.previewTotal, 2);
    ASSERT_FALSE(summary.previewPath.empty());
    const std::filesystem::path index = summary.previewPath.path();
    int pages = 0;
    for (const auto& e : std::filesystem::directory_iterator(index.parent_path())) {
        // The index page sits in the same folder, so it is left out of the page count.
        if (e.path() == index)
            continue;
        ++pages;
        // Each page name must fit in 255 bytes, even for the 240-byte title.
        EXPECT_LE(e.path().filename().string().size(), 255u);
    }
    EXPECT_EQ(pages, 2);
    const std::string indexText = fromUtf8(readFile(index));
    EXPECT_EQ(indexText.find(numbered(1)), std::string::npos);
    EXPECT_NE(indexText.find(numbered(3)), std::string::npos);
    EXPECT_NE(indexText.find(longTitle), std::string::npos);

    // The ledger was only read.
    EXPECT_FALSE(historyOf(site, folder / toUtf8(numbered(3) + ".txt")).any);
}

TEST(PublishAnswerTest, WhatAnAnswerOfTheAddRequestMeans)
{
    // The notSent flag defaults to false, and only the "connection refused" case sets it.
    const auto answer = [](bool received, int status, const std::string& body, bool notSent = false) {
        HttpAnswer a;
        a.received = received;
        a.status = status;
        a.body = body;
        a.notSent = notSent;
        return a;
    };
    const struct {
        const char* what;
        HttpAnswer answer;
        PublishResult result;
    } cases[] = {
        {"confirmed", answer(true, 200, "{\"err\":0, \"msg\":\"发布完成\"}"), PublishResult::Confirmed},
        {"refused", answer(true, 200, "{\"err\":1, \"msg\":\"分类ID不存在！\"}"), PublishResult::Refused},
        {"exception handler", answer(true, 200, " {\"kp_error\":\"x\"}\n"), PublishResult::Refused},
        {"nothing", answer(false, 0, ""), PublishResult::NoAnswer},
        {"empty page", answer(true, 200, " \r\n"), PublishResult::NoAnswer},
        {"gateway time-out", answer(true, 504, "<html><body><h1>504 Gateway Time-out</h1></body></html>"),
         PublishResult::NotBackEndAnswer},
        {"bad gateway with JSON", answer(true, 502, "{\"error\":\"upstream\"}"), PublishResult::NotBackEndAnswer},
        {"proxy page", answer(true, 200, "<html>请稍候</html>"), PublishResult::NotBackEndAnswer},
        {"connection refused", answer(false, 0, "", true), PublishResult::NotSent},
        {"turned away", answer(true, 503, "<html>503 Service Temporarily Unavailable</html>"), PublishResult::NotSent},
        {"too many requests", answer(true, 429, ""), PublishResult::NotSent},
    };
    // A 200 JSON body decides between Confirmed (err 0) and Refused (err 1 or kp_error), and
    // surrounding whitespace is ignored. A blank body counts as no answer. HTML, or any 502 or 504
    // even with JSON, counts as not the back end's answer. A 503, a 429 or a refused connection
    // counts as not sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(publishResultOf(c.answer), c.result);
        // answerLost is true for exactly the two results where a request got out but no back-end
        // verdict came back.
        EXPECT_EQ(answerLost(c.result),
                  c.result == PublishResult::NoAnswer || c.result == PublishResult::NotBackEndAnswer);
    }
}

TEST(PublishAnswerTest, TheReasonIsTheBackEndsTextDecoded)
{
    const struct {
        std::string answer, reason;
    } cases[] = {
        {"{\"err\":1, \"msg\":\"\\u5206\\u7c7bID\\u4e0d\\u5b58\\u5728\\uff01\"}", "分类ID不存在！"},
        {"{\"kp_error\":\"[\\u7a0b\\u5e8f\\u5f02\\u5e38] : Duplicate entry '\\u6807\\u7b7e' for key 'name' File: "
         "\\/twcms\\/db.php [482]\"}",
         "[程序异常] : Duplicate entry '标签' for key 'name' File: /twcms/db.php [482]"},
        {"{\"err\":1, \"msg\":\"他说\\\"不\\\"\"}", "他说\"不\""},
        {"<html><body><h1>502 Bad Gateway</h1>\r\n<hr>nginx</body></html>", "502 Bad Gateway nginx"},
        {"", "无应答（超时或连接断开）"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerReason(c.answer), c.reason) << c.answer;
}

} // namespace
} // namespace sq::testing
