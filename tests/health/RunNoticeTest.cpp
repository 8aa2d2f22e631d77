#include "cli/RunDirFixture.h"

#include "LoopbackServer.h"
#include "engine/RunNotice.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace sq::testing {
namespace {

// A webhook receiver on 127.0.0.1: keeps every request; answers with `status` after `delayMs`.
class Receiver {
public:
    Receiver()
    {
        auto server = std::make_unique<httplib::Server>();
        server->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            int delay = 0;
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_requests.push_back(req.target + "\n" + req.get_header_value("Content-Type") + "\n" +
                                     req.get_header_value("Authorization") + "\n" + req.body);
                res.status = status;
                delay = delayMs;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            res.set_content("{}", "application/json");
        });
        m_port = m_http.start(std::move(server), 0);
    }
    int port() const { return m_port; }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_requests;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_requests.clear();
    }
    int status = 200;
    int delayMs = 0;

private:
    fakes::LoopbackServer m_http;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    int m_port = -1;
};

class RunNoticeTest : public RunDirFixture {
protected:
    // Everything the run left for people to read: what it printed and its log files.
    std::string everythingLogged()
    {
        std::string all = out.str() + err.str();
        for (const auto& e : std::filesystem::directory_iterator(dir / toUtf8("日志"))) {
            std::ifstream in(e.path(), std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
};

TEST_F(RunNoticeTest, OneSummaryPerRunWithTheCountsAndNoSecret)
{
    Receiver receiver;
    ASSERT_GT(receiver.port(), 0);
    auto& fake = addFake();
    const auto folder = makeArticles("a", 2);
    std::ofstream(folder / toUtf8("[#9#]无此分类.txt"), std::ios::binary) << "body of five bytes or more";
    addSite(fake, folder);
    saveSettings();
    const std::string url =
        "http://hookuser:s3cretpass@127.0.0.1:" + std::to_string(receiver.port()) + "/hook?token=k3yvalue";

    EXPECT_EQ(run({"run", "--dir", dir.string(), "--webhook", url}), 2) << out.str();
    std::vector<std::string> got = receiver.requests();
    ASSERT_EQ(got.size(), 1u);
    const std::string& request = got.front();
    EXPECT_EQ(request.rfind("/hook?token=k3yvalue\napplication/json", 0), 0u) << request;
    EXPECT_NE(request.find("\nBasic "), std::string::npos) << request; // the user part is used, not shown
    for (const char* field : {"\"published\":2", "\"failed\":1", "\"unclear\":0", "\"sitesFailed\":0",
                              "\"event\":\"run-finished\""})
        EXPECT_NE(request.find(field), std::string::npos) << field << "\n" << request;
    EXPECT_NE(request.find("{\"site\":\"" + fake.host() + "(admin)\",\"failed\":1,\"reason\":\""), std::string::npos)
        << request;
    EXPECT_NE(request.find(toUtf8("更新报告")), std::string::npos) << request;
    ASSERT_EQ(run({"history", "--dir", dir.string(), "--runs"}), 0);
    const std::string runId = out.str().substr(0, out.str().find('\t'));
    EXPECT_NE(request.find("\"runId\":\"" + runId + "\""), std::string::npos) << request;

    // The log names the receiver without its secrets.
    ASSERT_EQ(run({"run", "--dir", dir.string(), "--webhook", url}), 2);
    EXPECT_EQ(receiver.requests().size(), 2u);
    const std::string logged = everythingLogged();
    EXPECT_NE(logged.find(toUtf8("运行结果已通知 http://127.0.0.1:") + std::to_string(receiver.port()) + "/hook"),
              std::string::npos)
        << logged;
    for (const char* secret : {"s3cretpass", "k3yvalue", "hookuser"}) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
        EXPECT_EQ(receiver.requests().back().find(secret, receiver.requests().back().find('\n')), std::string::npos);
    }

    // A receiver that fails gets one retry, the run is not failed by it, and the log says so.
    std::filesystem::remove(folder / toUtf8("[#9#]无此分类.txt"));
    receiver.clear();
    receiver.status = 503;
    EXPECT_EQ(run({"run", "--dir", dir.string(), "--webhook", url}), 0) << out.str();
    EXPECT_EQ(receiver.requests().size(), 2u);
    EXPECT_NE(out.str().find(toUtf8("运行结果通知没有送到 http://127.0.0.1:")), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(toUtf8("接收方回答 HTTP 503")), std::string::npos) << out.str();
    // A refusal (4xx) is not repeated; a dry run sends nothing.
    receiver.clear();
    receiver.status = 404;
    EXPECT_EQ(run({"run", "--dir", dir.string(), "--webhook", url}), 0);
    EXPECT_EQ(receiver.requests().size(), 1u);
    receiver.clear();
    EXPECT_EQ(run({"run", "--dir", dir.string(), "--webhook", url, "--dry-run"}), 0);
    EXPECT_TRUE(receiver.requests().empty());
}

TEST_F(RunNoticeTest, ASlowReceiverIsGivenUpAfterTheTimeOutAndOneRetry)
{
    Receiver receiver;
    receiver.delayMs = 2500;
    const auto start = std::chrono::steady_clock::now();
    const std::string problem =
        postWebhook("http://127.0.0.1:" + std::to_string(receiver.port()) + "/hook?key=x", "{}", 1);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(problem.find("没有应答"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("key=x"), std::string::npos) << problem;
    EXPECT_LT(seconds, 4.5);
    EXPECT_EQ(receiver.requests().size(), 2u);
}

TEST(RedactedUrlTest, SecretsNeverShow)
{
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://u:p@hooks.example.com/a/b?token=1#frag", "https://hooks.example.com/a/b"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"http://user@host", "http://host"},
        {"http://host/p@th?q=a@b", "http://host/p@th"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactedUrl(c.url), c.shown) << c.url;
}

} // namespace
} // namespace sq::testing
