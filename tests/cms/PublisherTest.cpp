/*
 * Tests publishing through the fake back end. It covers the article form's field order and charset
 * encoding, flag and view choices, thumbnail upload, how answers and failures are reported,
 * concurrent sites, unstorable characters and alias refusals. Each test starts with loggedIn or
 * startFake, calls the fixture's publish or the form and answer helpers directly, and then reads
 * what the fake received (requests, lastRequest, countRequests) and what it stored (articles,
 * attachments, uploads, tags).
 */
#include "CmsFixture.h"

#include "cms/AdminLogin.h"
#include "cms/Publisher.h"

#include <atomic>
#include <regex>
#include <set>
#include <thread>

namespace sq::testing {
namespace {

using fakes::FakeFault;

class PublisherTest : public CmsFixture {
protected:
    // Fills the draft metadata and the site profile. viewsMin equals viewsMax so the views field
    // is always 88, and recommend, headline and slide give flag[]=1, 3 and 5 when the body has a
    // picture.
    void fillArticle(SiteProfile& p)
    {
        article.categoryId = 2;
        article.alias = "cs";
        article.tags = "标签1,标签2";
        article.author = "作者";
        article.seoKeywords = "关键词";
        p.source = "https://www.example.com/";
        p.viewsMin = 88;
        p.viewsMax = 88;
        p.flagRecommend = true;
        p.flagHeadline = true;
        p.flagSlide = true;
    }

    // Clearing the requests after login leaves only what the publish itself sends, so the tests
    // can demand exactly one request.
    void loggedIn(bool gbk = false)
    {
        startFake("admin888", gbk);
        ASSERT_TRUE(login(*site, runDir));
        fillArticle(site->profile());
        fake->clearRequests();
    }

    // The "&" checks that form values are percent-encoded (%26) and not taken as field separators.
    const std::string title = "测试标题 A&B";
};

// The body is compared byte for byte, so the field order is fixed. Here seo_description repeats
// the title, and the form ends at isremote with no pic field, because autoThumbnail is off.
TEST_F(PublisherTest, FormGoesOutInOrderEncodedInTheSiteCharset)
{
    const std::string body = "<p>正文</p><img src=\"/upload/x.png\">";
    struct Case {
        bool gbk;
        std::string expected;
    };
    const Case cases[] = {
        {false, "cid=2&title=%E6%B5%8B%E8%AF%95%E6%A0%87%E9%A2%98%20A%26B&content=%3Cp%3E%E6%AD%A3%E6%96%87%3C%2Fp%3E"
                "%3Cimg%20src%3D%22%2Fupload%2Fx.png%22%3E&alias=cs&tags=%E6%A0%87%E7%AD%BE1%2C%E6%A0%87%E7%AD%BE2"
                "&flag[]=1&flag[]=3&flag[]=5&author=%E4%BD%9C%E8%80%85&source=https%3A%2F%2Fwww.example.com%2F"
                "&views=88&iscomment=0&seo_keywords=%E5%85%B3%E9%94%AE%E8%AF%8D&seo_description=%E6%B5%8B%E8%AF%95"
                "%E6%A0%87%E9%A2%98%20A%26B&isremote="},
        {true, "cid=2&title=%B2%E2%CA%D4%B1%EA%CC%E2%20A%26B&content=%3Cp%3E%D5%FD%CE%C4%3C%2Fp%3E%3Cimg%20src%3D%22"
               "%2Fupload%2Fx.png%22%3E&alias=cs&tags=%B1%EA%C7%A91%2C%B1%EA%C7%A92&flag[]=1&flag[]=3&flag[]=5"
               "&author=%D7%F7%D5%DF&source=https%3A%2F%2Fwww.example.com%2F&views=88&iscomment=0&seo_keywords="
               "%B9%D8%BC%FC%B4%CA&seo_description=%B2%E2%CA%D4%B1%EA%CC%E2%20A%26B&isremote="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gbk ? "GBK" : "UTF-8");
        // Each case starts a fresh fake, so requests and articles hold only this case's publish.
        loggedIn(c.gbk);
        std::string answer;
        EXPECT_TRUE(publish(*site, title, body, answer));
        EXPECT_NE(answer.find("发布完成"), std::string::npos);
        const auto requests = fake->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/admin/index.php?u=article-add-ajax-1");
        EXPECT_EQ(requests[0].body, c.expected);
        ASSERT_EQ(fake->articles().size(), 1u);
        // The fake stores UTF-8 in both cases, so a GBK title must come back unchanged after
        // conversion.
        EXPECT_EQ(fake->articles()[0].title, toUtf8(title));
    }
}

TEST_F(PublisherTest, ArticleOfRealSizeGoesOutWhole)
{
    // 20 KB of text, about 60 KB as a URL-encoded form, as real articles are.
    loggedIn();
    std::string body;
    // Appends numbered paragraphs until the body reaches 20480 bytes, so the comparison below
    // catches any cut or lost part.
    while (body.size() < 20 * 1024)
        body += "<p>正文段落，第" + std::to_string(body.size()) + "字节。</p>";
    std::string answer;
    EXPECT_TRUE(publish(*site, title, body, answer));
    ASSERT_EQ(fake->articles().size(), 1u);
    EXPECT_EQ(fake->articles()[0].content, toUtf8(body));
}

// With no flag set, nothing is sent. Slide is sent only when the body has a picture, matched in
// any letter case. Hot and featured add 2 and 4 in ascending order, giving "245". Thirty draws
// show views stays within viewsMin..viewsMax inclusive.
TEST_F(PublisherTest, FlagsSentOnlyWhenOnAndSlideOnlyWithAPicture)
{
    SiteProfile p;
    p.viewsMin = 10;
    p.viewsMax = 12;
    auto flagsOf = [](const FormFields& form) {
        std::string flags;
        for (const auto& [name, value] : form.pairs())
            if (name == "flag[]")
                flags += value;
        return flags;
    };
    EXPECT_EQ(flagsOf(articleForm(p, draftOf("t", "<img src=\"a.jpg\">"), nullptr)), "");
    p.flagSlide = true;
    EXPECT_EQ(flagsOf(articleForm(p, draftOf("t", "<p>no picture</p>"), nullptr)), "");
    EXPECT_EQ(flagsOf(articleForm(p, draftOf("t", "<IMG SRC=\"a.GIF\">"), nullptr)), "5");
    p.flagHot = p.flagFeatured = true;
    EXPECT_EQ(flagsOf(articleForm(p, draftOf("t", "<img src=\"a.png\">"), nullptr)), "245");
    for (int i = 0; i < 30; ++i) {
        const auto form = articleForm(p, draftOf("t", ""), nullptr);
        const auto views = std::find_if(form.pairs().begin(), form.pairs().end(), [](auto& f) { return f.first == "views"; });
        ASSERT_NE(views, form.pairs().end());
        const int v = std::stoi(views->second);
        EXPECT_TRUE(v >= 10 && v <= 12) << v;
    }
}

// After a publish with flagRandom, the profile holds the drawn flags. The flags sent must be
// exactly those, in order 1..5.
TEST_F(PublisherTest, RandomFlagsAreDrawnKeptAndSent)
{
    loggedIn();
    SiteProfile& p = site->profile();
    p.flagRandom = true;
    std::string answer;
    ASSERT_TRUE(publish(*site, title, "<img src=\"/a.jpg\">", answer));
    std::string expected;
    const bool flags[] = {p.flagRecommend, p.flagHot, p.flagHeadline, p.flagFeatured, p.flagSlide};
    for (int i = 0; i < 5; ++i)
        if (flags[i])
            expected += "&flag[]=" + std::to_string(i + 1);
    const std::string sent = fake->lastRequest("article-add-ajax-1").body;
    std::string sentFlags;
    // Each match takes 9 characters, "&flag[]=" plus one digit, which holds because flag numbers
    // are 1 to 5.
    for (std::size_t pos = 0; (pos = sent.find("&flag[]=", pos)) != std::string::npos; pos += 9)
        sentFlags += sent.substr(pos, 9);
    EXPECT_EQ(sentFlags, expected);
}

TEST_F(PublisherTest, ThumbnailIsUploadedAsMultipartAndItsPathSent)
{
    loggedIn();
    SiteProfile& p = site->profile();
    p.autoThumbnail = true;
    // The picture holds a NUL, CR LF and "--", to show the multipart body carries arbitrary bytes
    // unchanged. sizeof raw - 1 drops only the terminating NUL.
    static const char raw[] = "\xFF\xD8\xFF\xE0\0\x01JFIF#文件名#\r\n--";
    const std::string picture(raw, sizeof raw - 1);
    fake->serveFile("/pics/a.jpg", picture, "image/jpeg");
    const std::string body = "<p>x</p><img alt=\"\" src=\"http://" + fake->host() + "/pics/a.jpg\"><img src=\"/b.jpg\">";
    std::string answer;
    ASSERT_TRUE(publish(*site, title, body, answer));

    const auto upload = fake->lastRequest("attach-upload_image");
    EXPECT_EQ(upload.target, "/admin/index.php?u=attach-upload_image&type=pic&mid=2");
    EXPECT_EQ(upload.header("Content-Type"), "multipart/form-data; boundary=----WebKitFormBoundaryAAxBaVCxk2JR6rjH");
    EXPECT_EQ(upload.header("Referer"), "http://" + fake->host() + "/admin/index.php?u=article-add&r=1460596744848");
    std::smatch m;
    // The upload's file name is 8 random letters and digits, so it is read from the body before
    // the exact comparison.
    ASSERT_TRUE(std::regex_search(upload.body, m, std::regex("filename=\"([0-9A-Za-z]{8})\\.jpg\"")));
    const std::string name = m[1];
    EXPECT_EQ(upload.body, "------WebKitFormBoundaryAAxBaVCxk2JR6rjH\r\nContent-Disposition: form-data; name=\"upfile\"; "
                           "filename=\"" + name + ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + picture +
                               "\r\n------WebKitFormBoundaryAAxBaVCxk2JR6rjH--");
    ASSERT_EQ(fake->uploads().size(), 1u);
    EXPECT_EQ(fake->uploads().begin()->second, picture);

    const std::string stored = fake->uploads().begin()->first; // upload/article/YYYYMM/DD/name.jpg
    // The thumbnail path is the stored path with ".jpg" replaced, so ".../name.jpg" →
    // ".../name_thumb.jpg".
    const std::string thumb = stored.substr(0, stored.size() - 4) + "_thumb.jpg";
    std::string encodedThumb;
    // Only "/" is escaped, since the rest of the stored path is letters, digits, "_" and ".".
    for (char c : thumb)
        encodedThumb += c == '/' ? std::string("%2F") : std::string(1, c);
    // The auto-save request carries the thumbnail path, and the add request then ends with the
    // same pic value.
    EXPECT_EQ(fake->lastRequest("article-auto_save-ajax-1").body,
              "id=&color=&seo_title=&cid=9&title=&content=&alias=&tags=&intro=&pic=" + encodedThumb +
                  "&author=%D7%F7%D5%DF&source=&views=0&seo_keywords=&seo_description=");
    const std::string sent = fake->lastRequest("article-add-ajax-1").body;
    EXPECT_EQ(sent.substr(sent.size() - std::string("&isremote=&pic=" + encodedThumb).size()),
              "&isremote=&pic=" + encodedThumb);
    ASSERT_EQ(fake->articles().size(), 1u);
    EXPECT_EQ(fake->articles()[0].pic, thumb);
}

// A picture already under the site's own path becomes the pic as it is, with no upload request,
// and is sent as the last field.
TEST_F(PublisherTest, SitePicturePathIsUsedWithoutUpload)
{
    loggedIn();
    site->profile().autoThumbnail = true;
    std::string answer;
    ASSERT_TRUE(publish(*site, title, "<img src=\"/upload/old.jpg\">", answer));
    EXPECT_EQ(fake->countRequests("attach-upload_image"), 0u);
    EXPECT_EQ(fake->articles()[0].pic, "/upload/old.jpg");
    const std::string sent = fake->lastRequest("article-add-ajax-1").body;
    EXPECT_EQ(sent.substr(sent.rfind('&')), "&pic=%2Fupload%2Fold.jpg");
}

// Only JSON answers with err 0 confirm, including one that also reports a failed remote picture.
// The bare success text and an empty answer do not.
TEST_F(PublisherTest, ConfirmationText)
{
    struct Case {
        const char* answer;
        bool ok;
    };
    const Case cases[] = {
        {"{\"err\":0, \"msg\":\"发布完成\", \"name\":\"\"}", true},
        {"{\"err\":0, \"msg\":\"发布完成，但远程抓取图片失败 1 张！\", \"name\":\"\"}", true},
        {"{\"err\":1, \"msg\":\"标题不能为空！\", \"name\":\"title\"}", false},
        {"发布完成", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(publishConfirmed(c.answer), c.ok) << toUtf8(c.answer);
}

// With remoteImagesLocal, isremote=1 ends the form. A remote picture failure noted in the answer
// still counts as published.
TEST_F(PublisherTest, RemotePictureFailureStillCountsAsPublished)
{
    loggedIn();
    site->profile().remoteImagesLocal = true;
    fake->setFault(FakeFault::RemoteImageFailure);
    std::string answer;
    EXPECT_TRUE(publish(*site, title, "<img src=\"http://127.0.0.1:1/x.jpg\">", answer));
    EXPECT_NE(answer.find("远程抓取图片失败"), std::string::npos) << toUtf8(answer);
    const std::string sent = fake->lastRequest("article-add-ajax-1").body;
    EXPECT_EQ(sent.substr(sent.rfind('&')), "&isremote=1");
}

TEST_F(PublisherTest, FailuresAreReportedWithTheAnswer)
{
    loggedIn();
    struct Case {
        const char* what;
        FakeFault fault;
        const char* answerHolds;
    };
    const Case cases[] = {
        {"expired session", FakeFault::ExpiredSession, "请先登录"},
        {"http 500", FakeFault::Http500, "500"},
        {"garbage", FakeFault::Garbage, ""},
        {"truncated", FakeFault::Truncated, ""},
        {"time-out", FakeFault::TimeOut, ""},
    };
    // A one-second limit keeps the time-out case short.
    site->timeoutLimit = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake->setFault(c.fault);
        // Starting from "stale" shows every failure overwrites the answer.
        std::string answer = "stale";
        EXPECT_FALSE(publish(*site, title, "<p>x</p>", answer));
        EXPECT_NE(answer, "stale");
        EXPECT_NE(answer.find(c.answerHolds), std::string::npos) << toUtf8(answer);
    }
    // The back end stored the article, then the connection dropped without an answer.
    fake->setFault(FakeFault::StoreThenDrop);
    article.alias = "dropped"; // an alias the back end has not seen yet
    const std::size_t stored = fake->articles().size();
    std::string dropped = "stale";
    EXPECT_FALSE(publish(*site, title, "<p>x</p>", dropped));
    EXPECT_EQ(dropped, "");
    EXPECT_EQ(fake->articles().size(), stored + 1);
    fake->setFault(FakeFault::None);
    // Category 1 is the disabled channel in the fake's tree, so this publish is refused.
    article.categoryId = 1; // a channel cannot take articles
    std::string answer;
    EXPECT_FALSE(publish(*site, title, "<p>x</p>", answer));
    fake->refuseConnections();
    EXPECT_FALSE(publish(*site, title, "<p>x</p>", answer));
    EXPECT_EQ(answer, "");
}

// Eight threads each build and log in their own site and publish five uniquely titled articles
// through one fake. All 40 must be confirmed, and the stored ids and titles must all differ, so no
// article is lost, doubled or mixed up.
TEST_F(PublisherTest, ParallelSitesPublishThroughOneBackEnd)
{
    startFake();
    article.categoryId = 2;
    constexpr int kSites = 8;
    constexpr int kArticles = 5;
    std::atomic<int> published{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSites; ++t) {
        threads.emplace_back([&, t] {
            auto s = newSite("admin888", 0);
            if (!login(*s, runDir))
                return;
            for (int i = 0; i < kArticles; ++i) {
                std::string answer;
                if (publish(*s, "站" + std::to_string(t) + "文" + std::to_string(i), "<p>x</p>", answer))
                    ++published;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(published.load(), kSites * kArticles);
    const auto articles = fake->articles();
    ASSERT_EQ(articles.size(), static_cast<std::size_t>(kSites * kArticles));
    std::set<int> ids;
    std::set<std::string> titles;
    for (const auto& a : articles) {
        ids.insert(a.id);
        titles.insert(a.title);
    }
    EXPECT_EQ(ids.size(), articles.size());
    EXPECT_EQ(titles.size(), articles.size());
}

// The tests below follow one picture through three publishes. An alias is taken, a second article
// using it is refused after its thumbnail went up, then a text-only article and a retry follow.
TEST_F(PublisherTest, ThumbnailOfAFailedArticleGoesToNoOtherArticle)
{
    loggedIn();
    SiteProfile& p = site->profile();
    p.autoThumbnail = true;
    article.tags.clear();
    fake->serveFile("/pics/a.jpg", "picture-a", "image/jpeg");
    const std::string pictureBody = "<p>有图</p><img src=\"http://" + fake->host() + "/pics/a.jpg\">";
    std::string answer;
    article.alias = "taken";
    ASSERT_TRUE(publish(*site, "第一篇", "<p>只有文字</p>", answer));

    // Refused for its alias after the thumbnail went up: the upload waits on the site.
    PublishOutcome pictured;
    // The refusal comes after the upload, so the outcome marks the upload as unattached. Its
    // uploadedPic is the attachment's path with _thumb before ".jpg".
    EXPECT_FALSE(publish(*site, "带图的文章", pictureBody, answer, &pictured));
    EXPECT_TRUE(aliasRefused(answer));
    EXPECT_TRUE(pictured.unattachedUpload);
    ASSERT_EQ(fake->attachments().size(), 1u);
    EXPECT_EQ(pictured.uploadedPic, fake->attachments()[0].path.substr(0, fake->attachments()[0].path.size() - 4) +
                                        "_thumb.jpg");

    // The next article takes the waiting upload as an attachment, but not as its picture.
    article.alias.clear();
    PublishOutcome textOnly;
    // The text-only article gets the placeholder picture, yet the fake attaches the waiting upload
    // to it, and its outcome reports no unattached upload.
    ASSERT_TRUE(publish(*site, "只有文字的文章", "<p>没有图片</p>", answer, &textOnly));
    EXPECT_EQ(fake->articles().back().pic, kNoPicturePath);
    EXPECT_EQ(fake->attachments()[0].articleId, fake->articles().back().id);
    EXPECT_FALSE(textOnly.unattachedUpload);

    // The failed article's retry sends its upload again instead of uploading another copy.
    article.alias = "other";
    // The retry passes the same outcome, which still holds uploadedPic. The upload count stays at
    // one, and the stored pic is that earlier path.
    ASSERT_TRUE(publish(*site, "带图的文章", pictureBody, answer, &pictured));
    EXPECT_EQ(fake->countRequests("attach-upload_image"), 1u);
    EXPECT_EQ(fake->articles().back().pic, pictured.uploadedPic);
    EXPECT_FALSE(pictured.unattachedUpload);
}

// Each draft fails a check the back end would make: no category, a title left empty once its
// markup and unstorable character go, or too little text. The outcome names the problem, and the
// answer holds the back end's own message for it. No upload happens and no attachment is made.
TEST_F(PublisherTest, NoThumbnailIsUploadedForAnArticleSureToBeRefused)
{
    loggedIn();
    SiteProfile& p = site->profile();
    p.autoThumbnail = true;
    fake->serveFile("/pics/a.jpg", "picture-a", "image/jpeg");
    const std::string pictureBody = "<p>有图</p><img src=\"http://" + fake->host() + "/pics/a.jpg\">";
    const struct {
        int cid;
        std::string title, body, problem, backEndSays;
    } cases[] = {
        {0, "标题", pictureBody, "没有选择分类", "亲，您没有选择分类哦！"},
        {2, " <实战>🎡 ", pictureBody, "标题为空", "亲，您的标题忘了填哦！"},
        {2, "标题", " <br> ", "内容太短", "亲，您的内容字数太少了哦！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.problem));
        article.categoryId = c.cid;
        PublishOutcome outcome;
        std::string answer;
        EXPECT_FALSE(publish(*site, c.title, c.body, answer, &outcome));
        EXPECT_EQ(outcome.refusedBeforeSending, c.problem);
        EXPECT_NE(answer.find(c.backEndSays), std::string::npos) << toUtf8(answer);
        EXPECT_FALSE(outcome.unattachedUpload);
    }
    EXPECT_EQ(fake->countRequests("attach-upload_image"), 0u);
    EXPECT_TRUE(fake->attachments().empty());
}

// A plain add that reuses a tag longer than its stored cut fails with a duplicate-entry error.
// Here both articles publish, and the two tag records end with the first counted twice.
TEST_F(PublisherTest, ArticlesSharingALongTagBothPublish)
{
    loggedIn();
    article.alias.clear();
    article.tags = "人工智能大模型应用落地，AI,人工智能大模型应用落成";
    for (const char* title : {"第一篇", "第二篇"}) {
        std::string answer;
        EXPECT_TRUE(publish(*site, title, "<p>正文内容</p>", answer)) << toUtf8(answer);
    }
    ASSERT_EQ(fake->articles().size(), 2u);
    EXPECT_EQ(fake->articles()[1].tags, toUtf8("人工智能大模型应用落,AI"));
    const auto tags = fake->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].count, 2);
}

// A character the site's charset cannot store becomes a hexadecimal character reference in the
// body. It is removed from the title, tags and author, and a tag made of it alone is dropped. The
// note lists each removal by field.
TEST_F(PublisherTest, UnstorableCharactersGoAsReferencesInTheBodyAndAreDroppedElsewhere)
{
    const struct {
        bool gbk;
        std::string character; // one the site cannot store
        std::string reference;
    } cases[] = {{false, "🎡", "&#x1F3A1;"}, {true, "한", "&#xD55C;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gbk ? "GBK" : "UTF-8");
        loggedIn(c.gbk);
        article.alias.clear();
        article.tags = c.character + "游乐," + c.character;
        article.author = "作者" + c.character;
        article.seoKeywords = "游乐园";
        // Draining the notes first leaves only this publish's note to compare.
        site->takeFailureNotes();
        PublishOutcome outcome;
        std::string answer;
        ASSERT_TRUE(publish(*site, "亲子游乐园" + c.character + "周末", "<p>摩天轮" + c.character + "</p>", answer,
                                   &outcome));
        const auto stored = fake->articles().back();
        EXPECT_EQ(stored.title, toUtf8("亲子游乐园周末"));
        EXPECT_EQ(stored.content, toUtf8("<p>摩天轮" + c.reference + "</p>"));
        EXPECT_EQ(stored.tags, toUtf8("游乐"));
        EXPECT_EQ(stored.author, toUtf8("作者"));
        EXPECT_EQ(outcome.sentTitle, "亲子游乐园周末");
        const std::string note = "去掉了站点存不下的字符：标题“" + c.character + "”，标签“" + c.character + c.character +
                                 "”，作者“" + c.character + "”";
        EXPECT_EQ(toUtf8(outcome.droppedNote), toUtf8(note));
        EXPECT_EQ(site->takeFailureNotes(), std::vector<std::string>{note});
        // Another attempt of the same article tells it no second time.
        article.alias = "again";
        publish(*site, "亲子游乐园" + c.character + "周末", "<p>正文</p>", answer, &outcome);
        EXPECT_TRUE(site->takeFailureNotes().empty());
    }
}

TEST_F(PublisherTest, AliasesTheBackEndRefusesStoreNothing)
{
    loggedIn();
    auto cats = fake->categories();
    // Giving the second category the alias "guonei" makes the third case clash with a category
    // alias.
    cats[1].alias = "guonei";
    fake->setCategories(cats);
    const std::string fifty(50, 'q');
    struct Case {
        std::string alias;
        const char* refusal; // nullptr: published
    } const cases[] = {
        {"cswz", nullptr},
        {"cswz", "已经被其它内容别名使用"},
        {"guonei", "已经被其它分类别名使用"},
        {"index", "不允许使用保留关键词"},
        {"a-b,c中文", nullptr},             // sent as "abc": only what the back end accepts
        {"abc", "已经被其它内容别名使用"},
        {fifty + "abc", nullptr},          // sent as its first 50 characters
        {fifty + "xyz", "已经被其它内容别名使用"}, // the same 50 characters
        {"", nullptr},                      // no alias: the back end makes its own address
        {"", nullptr},
    };
    // stored counts the confirmed publishes. The ASSERT after each case proves a refused alias
    // adds no article.
    std::size_t stored = 0;
    for (const Case& c : cases) {
        article.alias = c.alias;
        std::string answer;
        const bool published = publish(*site, title, "<p>x</p>", answer);
        EXPECT_EQ(published, c.refusal == nullptr) << c.alias << " " << answer;
        EXPECT_EQ(aliasRefused(answer), c.refusal != nullptr) << c.alias;
        if (c.refusal) {
            EXPECT_NE(answer.find(c.refusal), std::string::npos) << answer;
        }
        stored += published ? 1 : 0;
        ASSERT_EQ(fake->articles().size(), stored) << c.alias;
    }
    // The articles stored second and third show the alias actually sent: only the accepted
    // characters, cut to 50.
    EXPECT_EQ(fake->articles()[1].alias, "abc");
    EXPECT_EQ(fake->articles()[2].alias, toUtf8(fifty));
    EXPECT_FALSE(aliasRefused("{\"err\":1, \"msg\":\"标题不能为空！\"}"));
    EXPECT_TRUE(aliasRefused("{\"err\":1, \"msg\":\"别名只能是 英文 数字 _\"}"));

    // Another try: the alias, "_" and four lower-case letters, within 50 characters.
    std::mt19937 rng(7);
    EXPECT_TRUE(std::regex_match(retryAlias("cswz", rng), std::regex("cswz_[a-z]{4}")));
    EXPECT_TRUE(std::regex_match(retryAlias(fifty, rng), std::regex("q{45}_[a-z]{4}")));
}

} // namespace
} // namespace sq::testing
