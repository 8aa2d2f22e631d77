/*
 * Exercises the admin login against a fake back end through CmsFixture. A login fetches the login
 * page with a GET, takes its form hash and posts the hash, the user name and the password. The
 * tests cover how the admin base address is built, how the password is encoded, whether the
 * session cookie is kept, and what happens on slow, odd and failing answers. Every failed login
 * writes the back end's answer to the failure page in the run directory. That page must stay whole
 * when several writers and a reader use it at once. After eight failures the fake locks the
 * account until it is cleared.
 */
#include "CmsFixture.h"

#include "cms/AdminLogin.h"
#include "cms/LoginJournal.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace sq::testing {
namespace {

using fakes::FakeFault;

class AdminLoginTest : public CmsFixture {
protected:
    // Reads the failure page's raw bytes; this gives an empty string both when the page is empty
    // and when it is missing, so exists() is checked separately where that matters.
    std::string loginFailedPage() const { return readFileBytes(runDir / toUtf8("登录失败.htm")); }
};

TEST_F(AdminLoginTest, AdminBaseAddressFromHttpsSwitchAndBareAddresses)
{
    auto s = makeSessionSite(" https://www.example.com/ ", "u", "p", 0, "/manage/", false);
    // The spaces and the trailing slash are trimmed from the address. The scheme comes only from
    // useHttps, so an address typed with "https" still gives "http" until the switch is set.
    EXPECT_EQ(adminBaseUrl(s->profile()), "http://www.example.com/manage");
    s->profile().useHttps = true;
    EXPECT_EQ(adminBaseUrl(s->profile()), "https://www.example.com/manage");
}

TEST_F(AdminLoginTest, PasswordIsPercentEncodedInTheSiteCharset)
{
    // The password mixes the form's reserved characters, a space and CJK text.
    const std::string password = "a&b=c+d 中文";
    struct Case {
        bool gbk;
        const char* encodedPassword;
    };
    // &, = and + are percent-encoded and the space becomes %20, not +. The CJK characters are
    // encoded from their UTF-8 bytes or their GBK bytes, depending on the site's charset.
    for (const Case c : {Case{false, "a%26b%3Dc%2Bd%20%E4%B8%AD%E6%96%87"}, Case{true, "a%26b%3Dc%2Bd%20%D6%D0%CE%C4"}}) {
        SCOPED_TRACE(c.gbk ? "GBK" : "UTF-8");
        startFake(password, c.gbk);
        ASSERT_TRUE(login(*site, runDir));
        // The hash read from the GET of the login page is sent back unchanged in the POST.
        EXPECT_EQ(site->formHash, "083d2a4ee6588f55");
        const auto requests = fake->requests();
        ASSERT_EQ(requests.size(), 2u); // one GET, one POST, no retries
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/admin/index.php?u=index-login");
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].target, "/admin/index.php?u=index-login");
        EXPECT_EQ(requests[1].body,
                  std::string("FORM_HASH=083d2a4ee6588f55&username=admin&password=") + c.encodedPassword);
        // A successful login writes no failure page.
        EXPECT_FALSE(std::filesystem::exists(runDir / toUtf8("登录失败.htm")));
        // The fake is stopped so that the next case starts one with its own charset.
        stopFake();
    }
}

TEST_F(AdminLoginTest, SessionCookieOfTheLoginGoesWithLaterRequests)
{
    startFake();
    ASSERT_TRUE(login(*site, runDir));
    adminRequest(*site, "/index.php?u=article-add&r=1");
    const std::string cookie = fake->lastRequest("u=article-add").header("Cookie");
    EXPECT_NE(cookie.find("twcms_sid="), std::string::npos) << cookie;
}

// A login journal that cannot be written (its name is taken by a folder) loses the line, and the
// login says so in its failure notes; the login itself is not affected.
TEST_F(AdminLoginTest, AJournalThatCannotBeWrittenIsANote)
{
    startFake();
    // A folder with the journal's file name makes every write of the journal fail.
    std::filesystem::create_directories(runDir / toUtf8(loginJournalFileName()));
    ASSERT_TRUE(login(*site, runDir));
    const std::vector<std::string> notes = site->takeFailureNotes();
    ASSERT_EQ(notes.size(), 1u);
    // rfind with position 0 checks that the note starts with this text.
    EXPECT_EQ(notes[0].rfind("登录记录写不进去（", 0), 0u) << toUtf8(notes[0]);
}

TEST_F(AdminLoginTest, LoginPageWithoutFormHashStillPostsAllThreeFields)
{
    startFake();
    fake->setFault(FakeFault::NoFormHash);
    EXPECT_TRUE(login(*site, runDir));
    // With no hash on the page, the field is still posted, just empty.
    EXPECT_EQ(site->formHash, "");
    EXPECT_EQ(fake->lastRequest("index-login").body, "FORM_HASH=&username=admin&password=admin888");
}

TEST_F(AdminLoginTest, SlowAnswerWithinTheTimeLimitStillLogsIn)
{
    startFake();
    fake->setSlowAnswerMs(300);
    fake->setFault(FakeFault::SlowAnswer);
    // The fake's 300 ms delay fits inside this limit.
    site->timeoutLimit = 2;
    EXPECT_TRUE(login(*site, runDir));
}

TEST_F(AdminLoginTest, TopLocationScriptCountsAsSuccess)
{
    // A back end that answers the login post with a script redirect instead of the message.
    startFake();
    // A domain with a path puts the admin base under /redirect, where the answer is nothing but a
    // script that changes top.location.
    fake->serveFile("/redirect/admin/index.php", "<script>top.location=\"index.php\"</script>", "text/html");
    site->profile().domain = fake->host() + "/redirect";
    EXPECT_TRUE(login(*site, runDir));
}

TEST_F(AdminLoginTest, FailuresReturnFalseAndKeepTheAnswerPage)
{
    struct Case {
        const char* what;
        FakeFault fault;
        // When this is empty, the case checks only that the page holds no success text.
        std::string mustHold; // internal text expected in the saved page
    };
    const Case cases[] = {
        {"http 500", FakeFault::Http500, "500 Internal Server Error"},
        {"garbage", FakeFault::Garbage, ""},
        {"truncated", FakeFault::Truncated, ""},
        {"time-out", FakeFault::TimeOut, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startFake();
        // A short limit makes the TimeOut fault end the login quickly.
        site->timeoutLimit = 1;
        fake->setFault(c.fault);
        EXPECT_FALSE(login(*site, runDir));
        ASSERT_TRUE(std::filesystem::exists(runDir / toUtf8("登录失败.htm")));
        const std::string page = loginFailedPage();
        EXPECT_EQ(page.find("登录成功"), std::string::npos);
        if (!c.mustHold.empty()) {
            EXPECT_NE(page.find(c.mustHold), std::string::npos) << page;
            // Saved as GBK, so its charset declaration says so.
            EXPECT_NE(page.find("charset=\"gb2312\""), std::string::npos) << page;
            EXPECT_EQ(page.find("UTF-8"), std::string::npos) << page;
        }
        stopFake();
        // Removing the page lets the next case's exists() check prove that the page was written
        // again.
        std::filesystem::remove(runDir / toUtf8("登录失败.htm"));
    }
}

TEST_F(AdminLoginTest, WrongPasswordSavesTheBackEndsAnswer)
{
    startFake("right");
    auto wrong = newSite("wrong", 0);
    EXPECT_FALSE(login(*wrong, runDir));
    // The back end's own wrong-password message is kept word for word.
    EXPECT_NE(loginFailedPage().find("啊哦，帐号或密码不正确！"), std::string::npos) << loginFailedPage();
}

TEST_F(AdminLoginTest, ConnectionRefusedWritesAnEmptyFailurePage)
{
    startFake();
    fake->refuseConnections();
    EXPECT_FALSE(login(*site, runDir));
    ASSERT_TRUE(std::filesystem::exists(runDir / toUtf8("登录失败.htm")));
    // A refused connection has no answer, so the page is written but left empty.
    EXPECT_EQ(loginFailedPage(), "");
    ASSERT_TRUE(fake->resume());
    // The same site object logs in once the fake accepts connections again.
    EXPECT_TRUE(login(*site, runDir));
}

TEST_F(AdminLoginTest, FailurePagesWrittenAtOnceStayWhole)
{
    // Two sites failing at the same moment, and the failure viewer reading meanwhile.
    const std::string pages[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (writing) {
            const std::string seen = loginFailedPage();
            // An empty read (the page not written yet) is not counted as torn.
            if (!seen.empty() && seen != pages[0] && seen != pages[1])
                ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (const std::string& page : pages)
        writers.emplace_back([&] {
            for (int i = 0; i < 30; ++i)
                EXPECT_TRUE(writeRunFile(runDir, "登录失败.htm", page));
        });
    for (auto& w : writers)
        w.join();
    writing = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    const std::string last = loginFailedPage();
    // After all the writers finish, the page is one of the two pages, whole.
    EXPECT_TRUE(last == pages[0] || last == pages[1]);
}

TEST_F(AdminLoginTest, LockoutAfterEightFailuresRefusesEvenTheRightPassword)
{
    startFake("right");
    auto wrong = newSite("wrong", 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(login(*wrong, runDir));
    EXPECT_FALSE(login(*site, runDir));
    // The locked-out answer is not the wrong-password message, even though the login fails.
    EXPECT_EQ(loginFailedPage().find("帐号或密码不正确"), std::string::npos);
    // Once the lockout is cleared, the right password works again.
    fake->clearLockout();
    EXPECT_TRUE(login(*site, runDir));
}

} // namespace
} // namespace sq::testing
