// "sitequill-cli run" with keyword mode 6 (Baidu) and rewrite type 2 (5118 rewriting) through the
// fake text services: the services come from the settings file and write their lines into the log.
#include "FakeTextServices.h"
#include "RunDirFixture.h"
#include "services/TextServiceSettings.h"

namespace sq::testing {
namespace {

class RunWithServicesTest : public RunDirFixture {};

TEST_F(RunWithServicesTest, AGroupUpdateCallsTheTextServicesOfItsSite)
{
    fakes::FakeTwcms& site = addFake();
    fakes::FakeTextServices services;
    ASSERT_TRUE(services.start());
    const auto folder = dir / "articles";
    std::filesystem::create_directories(folder);
    // The file name becomes the title to be split and rewritten, and the short body is rewritten
    // as well.
    std::ofstream(folder / toUtf8("网站建设.txt"), std::ios::binary) << toUtf8("文章发布");

    SiteProfile& p = addSite(site, folder);
    // Keyword mode 6 and rewrite type 2 send this site's article through the two fake text
    // services.
    p.keywordMode = 6;
    // Minimum and maximum are both set to 5, so exactly five keywords are asked for.
    p.keywordCountMin = p.keywordCountMax = 5;
    p.rewriteType = 2;
    // The sites are saved first; the store opened below reads that file back, adds the service
    // keys and points both service hosts at the fake, and the sites survive, since the run still
    // publishes one article.
    saveSettings();
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        const std::string s = sectionTextServices();
        const fakes::FakeServiceKeys& k = services.keys();
        store.writeValue(s, "编辑框百度分词APIKey", k.baiduApiKey, true);
        store.writeValue(s, "编辑框百度分词SecretKey", k.baiduSecretKey, true);
        store.writeValue(s, "5118智能改写APIKey", k.rewrite5118Key, true);
        store.writeValue(s, keyBaiduHost(), services.baseUrl(), true);
        store.writeValue(s, key5118Host(), services.baseUrl(), true);
        ASSERT_TRUE(store.saveFile());
    }

    EXPECT_EQ(run({"run", "--dir", dir.string()}), 0) << err.str();
    const std::string text = out.str();
    // The service calls are logged under the site's "host(admin)" column, not the global one.
    const std::string label = "\t" + site.host() + toUtf8("(admin)\t");
    // Each service logs a line when the call starts and one on success; the rewrite line starts
    // with the title it was given.
    for (const char* line : {"正在调用百度分词..", "成功调用百度分词：网站,建设",
                             "正在调用5118智能改写伪原创..网站建设", "成功调用5118智能改写伪原创：站点建设"})
        EXPECT_NE(text.find(label + toUtf8(line) + "\n"), std::string::npos) << line << "\n" << text;
    // No key reaches the output.
    EXPECT_EQ(text.find(services.keys().baiduSecretKey), std::string::npos);
    EXPECT_EQ(text.find(services.keys().rewrite5118Key), std::string::npos);

    const auto articles = site.articles();
    ASSERT_EQ(articles.size(), 1u);
    // The fake splits the title into two words, which become the SEO keywords; the rewritten title
    // replaces the original title.
    EXPECT_EQ(articles[0].seoKeywords, toUtf8("网站,建设"));
    EXPECT_EQ(articles[0].title, toUtf8("站点建设"));
    // The body was rewritten too, not only the title.
    EXPECT_NE(articles[0].content.find(toUtf8("文稿公布")), std::string::npos) << articles[0].content;
    services.stop();
}

} // namespace
} // namespace sq::testing
