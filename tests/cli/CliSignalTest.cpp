// The real sitequill-cli program stopped by signals in the middle of a group update, then run again:
// every article reaches its site exactly once.
#include "RunDirFixture.h"

#include "support/TextHelpers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <thread>

// Handed to posix_spawn, so each run inherits this process's environment.
extern char** environ;

namespace sq::testing {
namespace {

class CliSignalTest : public RunDirFixture {
protected:
    // Starts `sitequill-cli run --dir D`, its output going to a file.
    pid_t startRun()
    {
        // Each run writes to its own numbered file, so the first run's output is still there after
        // the second starts.
        output = dir / ("output" + std::to_string(++runs) + ".txt");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // stdout is opened onto the file and then duplicated onto fd 2, so stdout and stderr land
        // in the same file.
        posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        const std::string d = dir.string();
        const char* argv[] = {SQ_CLI_PROGRAM, "run", "--dir", d.c_str(), nullptr};
        pid_t pid = -1;
        // SQ_CLI_PROGRAM is both the path spawned and argv[0].
        EXPECT_EQ(posix_spawn(&pid, SQ_CLI_PROGRAM, &files, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }

    // The exit code, 128 + n for a signal n, -1 after the time-out (the process is then killed).
    static int waitExit(pid_t pid, int timeoutMs = 60000)
    {
        int status = 0;
        // Polls every 10 ms; on time-out the child is killed and then reaped with a blocking
        // waitpid, so no zombie is left behind.
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }

    template <typename F>
    static bool waitFor(F condition, int timeoutMs = 30000)
    {
        // The condition is checked once more after the loop, so one met during the last sleep
        // still counts.
        for (int waited = 0; waited < timeoutMs && !condition(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }

    // The file holds UTF-8 bytes; fromUtf8 converts them for comparison with the test's literals.
    std::string printed() const { return fromUtf8(readFileBytes(output)); }
    static std::string readFileBytes(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::filesystem::path output;
    int runs = 0;
};

TEST_F(CliSignalTest, StoppedBySigtermMidwayThenRunAgainEveryArticleGoesOutOnceWithItsOwnTitle)
{
    auto& fake = addFake();
    const auto folder = makeArticles("a", 6);
    SiteProfile& site = addSite(fake, folder);
    site.deleteUpdated = true;
    site.customTitles = true;
    site.customTitlesInOrder = true;
    site.customTitlesDeleteUsed = true;
    site.customTitleList = "标题一\r\n标题二\r\n标题三\r\n标题四\r\n标题五\r\n标题六";
    saveSettings();
    // Answers delayed by 150 ms leave time to signal the run while articles remain unpublished.
    fake.setFault(fakes::FakeFault::SlowAnswer);
    fake.setSlowAnswerMs(150);

    const pid_t first = startRun();
    ASSERT_TRUE(waitFor([&] { return fake.articles().size() >= 2; }));
    kill(first, SIGTERM);
    // Exit code 3 after SIGTERM: the article in progress is finished and then the run stops.
    EXPECT_EQ(waitExit(first), 3) << printed();
    const std::string log = printed();
    const std::size_t published = fake.articles().size();
    EXPECT_LT(published, 6u) << log;
    EXPECT_NE(log.find("收到 SIGTERM，当前文章发完即停止"), std::string::npos) << log;
    EXPECT_NE(log.find("已强制全部停止更新"), std::string::npos) << log;
    EXPECT_NE(log.find("总更新了 " + std::to_string(published) + " 篇文章"), std::string::npos) << log;
    // The files of the published articles are gone and their titles are no longer in the list.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {})), 6 - published);
    EXPECT_EQ(splitText(savedSites()->at(0).customTitleList, "\r\n").size(), 6 - published);

    fake.setFault(fakes::FakeFault::None);
    const pid_t second = startRun();
    // The second run publishes the rest; six distinct titles and six distinct bodies show that no
    // article or title went out twice.
    EXPECT_EQ(waitExit(second), 0) << printed();
    const auto articles = fake.articles();
    ASSERT_EQ(articles.size(), 6u) << printed();
    std::set<std::string> titles, bodies;
    for (const auto& a : articles) {
        titles.insert(fromUtf8(a.title));
        bodies.insert(a.content);
    }
    EXPECT_EQ(titles, (std::set<std::string>{"标题一", "标题二", "标题三", "标题四", "标题五", "标题六"}));
    EXPECT_EQ(bodies.size(), 6u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(savedSites()->at(0).customTitleList, "");
}

TEST_F(CliSignalTest, KilledWhilePublishingThenRunAgainTheArticleIsFoundNotSentAgain)
{
    auto& fake = addFake();
    addSite(fake, makeArticles("a", 2));
    saveSettings();
    // Every answer waits 1.5 s: the publish reaches the back end and the process dies waiting.
    fake.setFault(fakes::FakeFault::SlowAnswer);
    fake.setSlowAnswerMs(1500);
    const pid_t first = startRun();
    // Waits until the add request has reached the fake, then kills the program while its answer is
    // still held back for 1.5 s.
    ASSERT_TRUE(waitFor([&] { return fake.countRequests("u=article-add-ajax-1") == 1; }));
    kill(first, SIGKILL);
    EXPECT_EQ(waitExit(first), 128 + SIGKILL);
    ASSERT_TRUE(waitFor([&] { return fake.articles().size() == 1; })); // the back end stored it anyway

    fake.setFault(fakes::FakeFault::None);
    const pid_t second = startRun();
    EXPECT_EQ(waitExit(second), 0) << printed();
    // The second run finds 文章1 in the site's article list and marks it done instead of posting it
    // again.
    EXPECT_NE(printed().find("上次发送结果不明，已在站点文章列表中找到，不再发送：文章1"), std::string::npos) << printed();
    // Only two add requests ever arrive: the one from the killed run and one for 文章2.
    EXPECT_EQ(fake.countRequests("u=article-add-ajax-1"), 2u); // one for each article, ever
    std::vector<std::string> titles;
    for (const auto& a : fake.articles())
        titles.push_back(fromUtf8(a.title));
    EXPECT_EQ(titles, (std::vector<std::string>{"文章1", "文章2"}));
}

TEST_F(CliSignalTest, ASecondSignalWithinFiveSecondsEndsTheProgramAtOnce)
{
    auto& fake = addFake();
    addSite(fake, makeArticles("a", 2));
    saveSettings();
    fake.setFault(fakes::FakeFault::SlowAnswer);
    // Answers of 20 s keep the program waiting at login when the signals arrive.
    fake.setSlowAnswerMs(20000);
    const pid_t pid = startRun();
    ASSERT_TRUE(waitFor([&] { return fake.countRequests("u=index-login") >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    // The two signals are 200 ms apart, well within five seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGHUP);
    EXPECT_EQ(waitExit(pid, 10000), 3) << printed();
    // The program exits long before the held-back answer would arrive.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(printed().find("收到 SIGINT"), std::string::npos) << printed();
    // Stopping the fake ends the answers that are still being held back.
    fake.stop(); // ends the waiting answers
}

} // namespace
} // namespace sq::testing
