// The programs themselves, run as child processes: the command line against a hostile back end (its
// memory and files stay bounded) and the fake back end refusing a port that is taken.
#include "FakeTwcms.h"
#include "GzipBytes.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "net/HttpEngine.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace sq {
namespace {

struct ProgramResult {
    int exitCode = -1;  // -1: did not end in time (it was killed)
    long maxRssKb = 0;  // the child's peak resident memory
    std::string output; // stdout and stderr together
};

// Runs argv with stdout and stderr captured; kills it (by its pid) when it outlives timeoutMs.
ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutMs)
{
    ProgramResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    char buf[4096];
    while (true) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n > 0) {
                result.output.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0)
                break; // both streams closed: the program is ending
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.maxRssKb = usage.ru_maxrss;
    if (!killed && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// A back end on 127.0.0.1 that answers every request with a gzip bomb (about 1 MB that inflates to
// 1 GiB) or with a body that never ends.
class HostileServer {
public:
    explicit HostileServer(bool endless)
    {
        if (!endless)
            m_bomb = fakes::gzipOfZeros(1024);
        const auto answer = [this, endless](const httplib::Request&, httplib::Response& res) {
            if (!endless) {
                res.set_content(m_bomb, "text/html; charset=UTF-8");
                return;
            }
            res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
                static const std::string chunk(std::size_t{1} << 20, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        };
        m_server.Get(".*", answer);
        m_server.Post(".*", answer);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~HostileServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    std::string m_bomb;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("sq-programs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void writeSite(const std::string& host)
    {
        SiteList list;
        SiteProfile p;
        p.enabled = true;
        p.domain = host;
        p.user = "admin";
        p.password = "pw-secret-77";
        p.adminPath = "admin";
        list.append(p);
        SettingsStore store;
        ASSERT_TRUE(store.open(settingsFilePath(dir), StoreMode::InMemory));
        saveSites(store, list);
        ASSERT_TRUE(store.saveFile());
    }

    std::filesystem::path dir;
};

TEST_F(ProgramsTest, AHostileBackEndCannotExhaustMemoryOrDisk)
{
    // Sanitizer builds carry shadow memory and keep freed blocks for a while; the bound there only
    // has to catch the gigabytes of an unbounded answer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr long kMemoryLimitKb = 400 * 1024;
#else
    constexpr long kMemoryLimitKb = 100 * 1024;
#endif
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless body" : "gzip bomb");
        HostileServer server(endless);
        writeSite(server.host());
        const ProgramResult r =
            runProgram({SQ_CLI_PROGRAM, "login", "--dir", dir.string(), "--site", "1"}, 60000);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_LT(r.maxRssKb, kMemoryLimitKb);
        EXPECT_NE(r.output.find(toUtf8("应答超过 32 MiB 的上限，请求已中止：http://" + server.host() + "/admin/index.php")),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(toUtf8("登录 " + server.host() + "(admin) 失败")), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("pw-secret-77"), std::string::npos);
        const auto page = dir / toUtf8("登录失败.htm");
        ASSERT_TRUE(std::filesystem::exists(page));
        EXPECT_LE(std::filesystem::file_size(page), kMaxAnswerBytes);
    }
}

TEST_F(ProgramsTest, TheFakeBackEndRefusesAPortThatIsTaken)
{
    fakes::FakeTwcms first;
    ASSERT_TRUE(first.start());
    fakes::FakeTwcms second;
    EXPECT_FALSE(second.start(first.port()));

    const ProgramResult r = runProgram({SQ_FAKE_TWCMS_PROGRAM, "--port", std::to_string(first.port())}, 10000);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos)
        << r.output;
}

} // namespace
} // namespace sq
