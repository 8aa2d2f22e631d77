#pragma once
// In-process stand-ins for the outside text services, served by cpp-httplib on 127.0.0.1: the Baidu
// token and lexical analysis, iFlytek keyword extraction, 5118 core words, word replacement and
// rewriting, and the Quenby rewriting service, all on one port. Each checks its credentials the way
// the real service does (token, checksum headers, Authorization header, key in the query), answers
// in the real service's form, and records every request byte for byte. Texts handed to and from
// this class are UTF-8; the Baidu service speaks GBK on the wire, the others UTF-8.

#include "FakeTwcms.h" // RecordedRequest

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace sq::fakes {

// The credentials the fake accepts.
struct FakeServiceKeys {
    std::string baiduApiKey = "bd-api-key";
    std::string baiduSecretKey = "bd-secret-key";
    std::string iflytekAppId = "xf-app";
    std::string iflytekApiKey = "xf-api-key";
    std::string coreword5118Key = "k5118-core";
    std::string swap5118Key = "k5118-swap";
    std::string rewrite5118Key = "k5118-rewrite";
    std::string quenbyKey = "quenby-key";
};

class FakeTextServices {
public:
    explicit FakeTextServices(FakeServiceKeys keys = {});
    ~FakeTextServices();
    FakeTextServices(const FakeTextServices&) = delete;
    FakeTextServices& operator=(const FakeTextServices&) = delete;

    // Listens on 127.0.0.1 (port 0 = any free port). False when the port cannot be bound.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>": the host address every service setting takes.
    std::string baseUrl() const;

    const FakeServiceKeys& keys() const { return m_keys; }

    // A fixed answer (UTF-8, sent as it is) for every request to path (the target without its query),
    // in place of the service's own answer. An empty path list clears them all.
    void setAnswer(const std::string& path, const std::string& body);
    void clearAnswers();
    // Every answer waits this long first (cut short by stop()).
    void setDelayMs(int ms);
    // Every answer is an HTTP 500 error page.
    void setHttp500(bool on);

    // The number of access tokens handed out so far.
    int tokensIssued() const;

    std::vector<RecordedRequest> requests() const;
    // The requests whose target starts with the path, in order.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();

    // What the fake services do with a text (UTF-8), so tests can state the expected results:
    // the words it splits a text into (runs of letters and digits, Chinese characters two by two; a
    // line break becomes the item "\n"), and its rewriting (a fixed table of word swaps).
    static std::vector<std::string> splitWords(const std::string& text);
    static std::string rewriteText(const std::string& text);
    // The decoded value of a field of a form body ("" when missing), as the services read it.
    static std::string formField(const std::string& body, const std::string& name);

private:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json;charset=utf-8";
    };
    Reply route(const RecordedRequest& req);
    Reply baiduToken(const RecordedRequest& req);
    Reply baiduLexer(const RecordedRequest& req);
    Reply iflytekKeywords(const RecordedRequest& req);
    Reply coreword5118(const RecordedRequest& req);
    Reply rewrite5118(const RecordedRequest& req, bool swap);
    Reply quenby(const RecordedRequest& req);
    void waitInterruptibly(int ms);

    FakeServiceKeys m_keys;
    LoopbackServer m_http;
    int m_port = 0;

    mutable std::mutex m_mutex; // guards everything below
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, std::string> m_answers;
    std::set<std::string> m_tokens;
    int m_delayMs = 0;
    bool m_http500 = false;

    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
    bool m_stopping = false;
};

} // namespace sq::fakes
