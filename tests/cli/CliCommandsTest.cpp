/*
 * Runs the command-line entry point runCli in-process against a fake back end and checks its exit
 * codes, output streams and the requests the fake receives. Each test gets a fresh directory and a
 * started fake in SetUp. writeSettings then saves a settings file with the fake's site in second
 * place. run clears both streams before every call, so each assertion sees only that command's
 * output. The cases cover login, the category tree, publishing, one-line failures without secrets,
 * the saved access mode and proxy, escaping of back-end text, alias retries and the group-update
 * command.
 */
#include "CountingProxy.h"
#include "FakeTwcms.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CliCommands.h"
#include "net/HttpEngine.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <set>
#include <sstream>
#include <unistd.h>

namespace sq {
namespace {

class CliCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps tests apart and the pid keeps separate test processes apart;
        // remove_all clears whatever an earlier run left under the same name.
        dir = std::filesystem::temp_directory_path() /
              ("sq-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        fakes::FakeTwcmsOptions options;
        // The fake is given the fixture's password in UTF-8; a test logs in by saving that same
        // password for the site, or fails by saving another.
        options.password = toUtf8(password);
        fake = std::make_unique<fakes::FakeTwcms>(options);
        ASSERT_TRUE(fake->start());
    }

    void TearDown() override
    {
        fake->stop();
        std::filesystem::remove_all(dir);
    }

    // A settings file with one other site first and the fake's site second.
    void writeSettings(const std::string& sitePassword, const std::function<void(SiteProfile&)>& adjust = {})
    {
        // The other site comes first, so the fake's site is number 2; that is why the tests pass
        // --site 2, and why site 9 does not exist.
        SiteList list;
        SiteProfile other;
        other.domain = "other.test";
        other.user = "admin";
        other.password = "x";
        other.adminPath = "admin";
        list.append(other);
        SiteProfile p;
        p.domain = fake->host();
        p.user = "admin";
        p.password = sitePassword;
        p.adminPath = "admin";
        p.categoryIds = "2";
        p.authorGroup = "小编";
        p.viewsMin = p.viewsMax = 5;
        // adjust runs after the defaults are set, so a test can change any of them, e.g.
        // aliasMode, before the profile is appended.
        if (adjust)
            adjust(p);
        list.append(p);
        SettingsStore store;
        // The store is built in memory and written by saveFile to the settings file path of dir,
        // which runCli then reads.
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        saveSites(store, list);
        ASSERT_TRUE(store.saveFile());
    }

    int run(std::vector<std::string> args)
    {
        out.str("");
        err.str("");
        return runCli(args, out, err);
    }

    // Holds &, = and +, which have meaning in a form body, along with non-ASCII characters.
    const std::string password = "p&=+密码";
    std::filesystem::path dir;
    std::unique_ptr<fakes::FakeTwcms> fake;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliCommandsTest, LoginCategoriesAndPublishAgainstTheBackEnd)
{
    writeSettings(password);
    const std::string d = dir.string();
    // The site is chosen by its position in the list.
    EXPECT_EQ(run({"login", "--dir", d, "--site", "2"}), 0) << err.str();
    EXPECT_EQ(out.str(), toUtf8("登录成功：" + fake->host() + "(admin)\n"));

    // The same site chosen by its host name instead of its number.
    EXPECT_EQ(run({"categories", "--dir", d, "--site", fake->host()}), 0) << err.str();
    // Children are indented two spaces per level, and the channel is marked as not open for
    // publishing.
    EXPECT_EQ(out.str(), toUtf8("新闻中心[频道] [1] （频道，不可发布）\n  国内新闻 [2]\n    亚洲 [4]\n  国际新闻 [3]\n产品展示 [5]\n"));

    // The [#3#] prefix in the file name picks category 3 and is not part of the title; the plain
    // file falls back to the site's category 2.
    const auto marked = dir / toUtf8("[#3#]第一篇.txt");
    const auto plain = dir / toUtf8("第二篇.txt");
    std::ofstream(marked, std::ios::binary) << toUtf8("第一段\r\n第二段");
    std::ofstream(plain, std::ios::binary) << toUtf8("正文");
    EXPECT_EQ(run({"publish", "--dir", d, "--site", "2", marked.string(), plain.string()}), 0) << err.str();
    const auto articles = fake->articles();
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0].title, toUtf8("第一篇"));
    EXPECT_EQ(articles[0].cid, 3);
    EXPECT_NE(articles[0].content.find(toUtf8("第二段")), std::string::npos);
    EXPECT_EQ(articles[0].author, toUtf8("小编"));
    EXPECT_EQ(articles[1].title, toUtf8("第二篇"));
    EXPECT_EQ(articles[1].cid, 2); // the site's ticked category
    EXPECT_NE(out.str().find(toUtf8("已发布：第二篇 [2]")), std::string::npos) << out.str();
}

TEST_F(CliCommandsTest, FailuresGiveOneLineAndNoSecret)
{
    // A wrong password makes every site command fail at login; each case then checks that this
    // string appears in neither stream.
    writeSettings("wrong-secret");
    const std::string d = dir.string();
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says; // in Chinese, like the log lines
    };
    const Case cases[] = {
        // A site that fails: 2. Usage or settings errors: 1.
        {{"login", "--dir", d, "--site", "2"}, 2, "(admin) 失败，后台的应答保存在 "},
        {{"categories", "--dir", d, "--site", "2"}, 2, "(admin) 失败，后台的应答保存在 "},
        {{"publish", "--dir", d, "--site", "2", (dir / "missing.txt").string()}, 2, "(admin) 失败，后台的应答保存在 "},
        {{"login", "--dir", d, "--site", "9"}, 1, "个站点中没有“9”"},
        {{"login", "--dir", (dir / "nothing").string(), "--site", "1"}, 1, "没有这个目录："},
        {{"login", "--dir", d}, 1, "必须给出 --dir 和 --site；用法：sitequill-cli COMMAND --dir DIR [选项]"},
        {{"publish", "--dir", d, "--site", "2"}, 1, "publish 至少要给出一个文章文件"},
        {{"delete", "--dir", d, "--site", "2"}, 1, "没有这个命令“delete”；"},
        {{"check", "--dir", d, "--site", "9"}, 1, "设置文件中没有站点“9”"},
        {{"history", "--dir", d, "--bogus"}, 1, "不认识的选项 --bogus"},
        {{}, 1, "用法："},
    };
    // Each case's arguments are joined into the trace label, so a failure names the command line
    // that caused it.
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(run(c.args), c.code);
        const std::string e = err.str();
        EXPECT_FALSE(e.empty());
        // find returns the first newline; it equals size - 1 only when that newline is the last
        // character, so err is a single line ending in a newline.
        EXPECT_EQ(e.find('\n'), e.size() - 1) << e; // exactly one line
        EXPECT_EQ((out.str() + e).find("wrong-secret"), std::string::npos);
        EXPECT_NE(e.find(toUtf8(c.says)), std::string::npos) << e;
    }
    // The login failure message names both the host and the user.
    run({"login", "--dir", d, "--site", "2"});
    EXPECT_NE(err.str().find(toUtf8("登录 " + fake->host() + "(admin) 失败")), std::string::npos) << err.str();
}

TEST_F(CliCommandsTest, TheSavedAccessModeAndProxyAreUsed)
{
    writeSettings(password);
    const std::string d = dir.string();
    // Each call reopens the file, writes one key in the basic section and saves, so the next
    // runCli reads the changed value.
    const auto setBasic = [&](const char* key, const std::string& value) {
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        store.writeValue(sectionBasic(), key, SettingsStore::textToStored(value), true);
        ASSERT_TRUE(store.saveFile());
    };
    const auto marked = dir / toUtf8("[#3#]文章.txt");
    std::ofstream(marked, std::ios::binary) << toUtf8("正文");
    const std::vector<std::vector<std::string>> commands = {{"login", "--dir", d, "--site", "2"},
                                                            {"categories", "--dir", d, "--site", "2"},
                                                            {"publish", "--dir", d, "--site", "2", marked.string()}};

    // "访问方式2": every request of every command goes out with the second transport's headers (no
    // Accept-Language, the form type even on a GET); "访问方式1" sends the first's.
    for (const int mode : {1, 0}) {
        // Mode 1 is written first, then mode 0; each command runs once under each mode.
        setBasic("组合框访问方式", std::to_string(mode));
        for (const auto& command : commands) {
            SCOPED_TRACE(command[0] + " in mode " + std::to_string(mode));
            fake->clearRequests();
            EXPECT_EQ(run(command), 0) << err.str();
            const auto requests = fake->requests();
            ASSERT_FALSE(requests.empty());
            for (const auto& r : requests) {
                // Accept-Language is missing in mode 1 and present in mode 0.
                EXPECT_EQ(r.header("Accept-Language").empty(), mode == 1) << r.target;
                if (r.method == "GET") {
                    // Only GET requests are checked here: they carry a Content-Type in mode 1 and
                    // none in mode 0.
                    EXPECT_EQ(r.header("Content-Type").empty(), mode == 0) << r.target;
                }
            }
        }
    }

    // The proxy of the settings carries every request; one in the environment is never used.
    fakes::CountingProxy fromSetting;
    fakes::CountingProxy fromEnvironment;
    setBasic("编辑框代理服务器", fromSetting.address());
    ::setenv("http_proxy", fromEnvironment.address().c_str(), 1);
    fake->clearRequests();
    // The counting proxy answers the requests itself, so the login fails with code 2 and none of
    // its requests reach the fake.
    EXPECT_EQ(run(commands[0]), 2); // the proxy answers for itself: no login
    ::unsetenv("http_proxy");
    // Clears the proxy on HttpEngine, so later tests in this process do not send their requests
    // through it.
    HttpEngine::setProxy("");
    // Two targets: the login page and then the form post.
    EXPECT_EQ(fromSetting.targets().size(), 2u); // the login page and the form post
    EXPECT_TRUE(fromEnvironment.targets().empty());
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(CliCommandsTest, BackEndTextsCannotDriveTheTerminal)
{
    writeSettings(password);
    // A name that would set the window title, clear the screen and open a C1 control sequence.
    const std::string hostile = toUtf8("新闻") + "\x1b]0;owned\x07\x1b[2J\xc2\x9b" + toUtf8("列表");
    // One top-level category, id 2 under parent 0, whose name carries the escape sequences.
    fake->setCategories({{2, 0, hostile, false, {}, {}, {}, {}, {}, {}, {}}});
    EXPECT_EQ(run({"categories", "--dir", dir.string(), "--site", "2"}), 0) << err.str();
    EXPECT_EQ(out.str(), toUtf8("新闻") + "\\x1B]0;owned\\x07\\x1B[2J\\u009B" + toUtf8("列表") + " [2]\n");
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
}

// publish goes the way of a group update: titles sharing their initials get other aliases, and a
// file already on the site is not sent again.
TEST_F(CliCommandsTest, PublishRetriesRefusedAliasesAndNeverSendsTwice)
{
    // With aliasMode 1 each alias begins with the title's initials, so all three titles start with
    // cswz, and the three stored aliases still have to differ.
    writeSettings(password, [](SiteProfile& p) { p.aliasMode = 1; });
    const std::string d = dir.string();
    std::vector<std::string> args = {"publish", "--dir", d, "--site", "2"};
    for (const char* title : {"测试文章001", "测试文章002", "测试文章003"}) {
        const auto file = dir / (toUtf8(title) + ".txt");
        std::ofstream(file, std::ios::binary) << toUtf8(std::string("正文") + title);
        args.push_back(file.string());
    }
    EXPECT_EQ(run(args), 0) << err.str();
    ASSERT_EQ(fake->articles().size(), 3u);
    std::set<std::string> aliases;
    for (const auto& a : fake->articles()) {
        EXPECT_EQ(a.alias.rfind("cswz", 0), 0u) << a.alias;
        aliases.insert(a.alias);
    }
    EXPECT_EQ(aliases.size(), 3u);
    EXPECT_NE(out.str().find(toUtf8("已发布：测试文章003 [2]")), std::string::npos) << out.str();

    // The second run publishes the same three files: no add request is sent and each file is
    // reported as already published.
    fake->clearRequests();
    EXPECT_EQ(run(args), 0) << err.str();
    EXPECT_EQ(fake->countRequests("u=article-add-ajax-1"), 0u);
    EXPECT_EQ(fake->articles().size(), 3u);
    EXPECT_NE(out.str().find(toUtf8("已发布过，跳过：测试文章001.txt")), std::string::npos) << out.str();
}

TEST_F(CliCommandsTest, RunCommandIsHandedToTheGroupUpdate)
{
    // No --site needed: the group update takes every ticked site; without a settings file it cannot start.
    EXPECT_EQ(run({"run", "--dir", dir.string()}), 1) << err.str();
    EXPECT_NE(err.str().find(toUtf8("目录里没有设置文件：")), std::string::npos) << err.str();
}

} // namespace
} // namespace sq
