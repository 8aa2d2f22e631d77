// The fake back end stores what it is sent as the real one does. The requests here are made by
// hand, so what is checked is the fake, not the client's own preparation of the texts.
#include "CmsFixture.h"

#include "cms/AdminLogin.h"
#include "cms/FormFields.h"
#include "cms/Publisher.h"
#include "support/Codecs.h"
#include "support/TextHelpers.h"

namespace sq::testing {
namespace {

class FakeBackEndTest : public CmsFixture {
protected:
    void SetUp() override
    {
        CmsFixture::SetUp();
        startFake();
        ASSERT_TRUE(login(*site, runDir));
    }

    // An add request as a browser sends it (internal texts, UTF-8 on the wire).
    std::string add(const std::string& title, const std::string& tags, const std::string& content = "<p>正文内容</p>",
                    int cid = 2, const std::string& pic = "", const std::string& author = "作者")
    {
        FormFields form;
        form.add("cid", std::to_string(cid));
        form.add("title", title);
        form.add("content", content);
        form.add("alias", "");
        form.add("tags", tags);
        form.add("author", author);
        form.add("pic", pic);
        RequestOptions options;
        options.postText = form.encode(0, true);
        return adminRequest(*site, "/index.php?u=article-add-ajax-1", options).body;
    }

    static std::string repeat(const std::string& piece, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    }
};

TEST_F(FakeBackEndTest, TextsAreStoredAsTheDatabaseKeepsThem)
{
    const struct {
        std::string title, storedTitle, content, storedContent;
    } cases[] = {
        {"  Rust & Go：<实战>对比 \"性能\" 测试 ", "Rust & Go：对比 \"性能\" 测试", "<p>x</p>", "<p>x</p>"},
        {"亲子游乐园🎡周末人气火爆", "亲子游乐园????周末人气火爆", " <p>摩天轮🎡</p>\n", "<p>摩天轮???\?</p>"},
        {repeat("长", 85), repeat("长", 80), "<p>x</p>", "<p>x</p>"},
        {repeat("字", 78) + "🎡尾", repeat("字", 78) + "??", "<p>x</p>", "<p>x</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.title));
        EXPECT_TRUE(publishConfirmed(add(c.title, "", c.content, 2, "", repeat("者", 25))));
        const auto stored = fake->articles().back();
        EXPECT_EQ(stored.title, toUtf8(c.storedTitle));
        EXPECT_EQ(stored.content, toUtf8(c.storedContent));
        EXPECT_EQ(stored.author, toUtf8(repeat("者", 20)));
    }
}

TEST_F(FakeBackEndTest, RefusalsComeInTheBackEndsOrderBeforeAnyTagIsWritten)
{
    const struct {
        std::string title, content;
        int cid;
        const char* message;
    } cases[] = {
        {"标题", "<p>正文</p>", 0, "亲，您没有选择分类哦！"},
        {"<b></b> ", "<p>正文</p>", 2, "亲，您的标题忘了填哦！"},
        {"标题", "  ab  ", 2, "亲，您的内容字数太少了哦！"},
        {"标题", "<p>正文</p>", 999, "分类ID不存在！"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(add(c.title, "新标签", c.content, c.cid), std::string("{\"err\":1, \"msg\":\"") + c.message +
                                                                 "\", \"name\":\"\"}");
    }
    EXPECT_TRUE(fake->articles().empty());
    EXPECT_TRUE(fake->tags().empty());
}

TEST_F(FakeBackEndTest, LongTagIsCutAndBreaksTheNextArticleThatUsesIt)
{
    ASSERT_TRUE(publishConfirmed(add("第一篇", "人工智能大模型应用落地,AI")));
    EXPECT_EQ(fake->articles().back().tags, toUtf8("人工智能大模型应用落,AI"));

    const std::string answer = add("第二篇", "AI,人工智能大模型应用落地");
    EXPECT_TRUE(isAsciiOnly(answer)) << answer;
    EXPECT_EQ(answer.rfind("{\"kp_error\":\"", 0), 0u) << answer;
    EXPECT_NE(answer.find("File: \\/twcms\\/kongphp\\/db\\/db_mysql.class.php [482]\"}"), std::string::npos) << answer;
    EXPECT_EQ(jsonUnescape(answer),
              "{\"kp_error\":\"[程序异常] : MySQL Query Error: INSERT INTO ***cms_article_tag SET "
              "name='人工智能大模型应用落地',count='0',content='',tagid='3'. Duplicate entry '人工智能大模型应用落' "
              "for key 'name' File: /twcms/kongphp/db/db_mysql.class.php [482]\"}");
    EXPECT_EQ(fake->articles().size(), 1u);

    // Found by its whole name only: the cut name itself, in another letter case too, goes through.
    ASSERT_TRUE(publishConfirmed(add("第三篇", "人工智能大模型应用落, ai ")));
    EXPECT_EQ(fake->articles().back().tags, toUtf8("人工智能大模型应用落,AI"));
    const auto tags = fake->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, toUtf8("人工智能大模型应用落"));
    EXPECT_EQ(tags[0].count, 2);
    EXPECT_EQ(tags[1].count, 2);

    // The ASCII comma alone separates; the first five items are taken, empty ones among them.
    ASSERT_TRUE(publishConfirmed(add("第四篇", " ,a,,b，c,d,e,f, ")));
    EXPECT_EQ(fake->articles().back().tags, toUtf8("a,b，c,d,e"));
}

TEST_F(FakeBackEndTest, UnattachedUploadsGoToTheAccountsNextArticle)
{
    fake->serveFile("/pics/a.jpg", "picture-a", "image/jpeg");
    fake->serveFile("/pics/b.jpg", "picture-b", "image/jpeg");
    const std::string first = uploadThumbnail(*site, "http://" + fake->host() + "/pics/a.jpg");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(fake->attachments().size(), 1u);
    EXPECT_EQ(fake->attachments()[0].articleId, 0);

    // A refused add leaves the upload waiting.
    EXPECT_FALSE(publishConfirmed(add("", "")));
    EXPECT_EQ(fake->attachments()[0].articleId, 0);

    // The next article without a pic of its own takes it as its thumbnail.
    ASSERT_TRUE(publishConfirmed(add("没有图片的文章", "")));
    const auto text = fake->articles().back();
    EXPECT_EQ(text.pic, first);
    EXPECT_EQ(fake->attachments()[0].articleId, text.id);

    // With a pic of its own the article keeps it, and still takes the waiting upload as attachment.
    const std::string second = uploadThumbnail(*site, "http://" + fake->host() + "/pics/b.jpg");
    ASSERT_TRUE(publishConfirmed(add("有自己图片的文章", "", "<p>正文内容</p>", 2, "static/img/nopic.gif")));
    const auto own = fake->articles().back();
    EXPECT_EQ(own.pic, "static/img/nopic.gif");
    ASSERT_EQ(own.attachments.size(), 1u);
    EXPECT_EQ(fake->attachments()[1].articleId, own.id);
    EXPECT_NE(second, first);
}

} // namespace
} // namespace sq::testing
