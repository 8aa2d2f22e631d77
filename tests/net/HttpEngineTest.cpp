#include "net/HttpEngine.h"

#include "CountingProxy.h"
#include "GzipBytes.h"
#include "TestData.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace sq;
using sq::fakes::gzipBytes;
using sq::fakes::gzipOfZeros;

namespace {

// The exact User-Agent both transports are expected to send.
const std::string kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";
const std::string kAccept = "image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
                            "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
                            "application/msword, */*";
// The form type: expected on a threaded POST, on every component request, and still present after
// a 307.
const std::string kForm = "application/x-www-form-urlencoded";

using HeaderMap = std::multimap<std::string, std::string>;

// One request as the server saw it. It is copied out under the server's mutex, so a test reads a
// snapshot that the server thread no longer touches.
struct Recorded {
    std::string method;
    std::string target; // path and query as the server saw them
    std::string body;
    HeaderMap headers; // names in lower case, without the server's own REMOTE_/LOCAL_ entries
    // The client's source port, copied out of the server's REMOTE_PORT entry; equal ports mean the
    // requests shared one connection.
    std::string remotePort;
};

// An in-process server on 127.0.0.1 that records every request and answers by path.
class FakeServer {
public:
    // Serves on the given server, such as an SSLServer, or else on its own m_plain, which then
    // stays unused. Routes are registered before binding, and the listen thread starts last, once
    // the port is known.
    explicit FakeServer(httplib::Server* server = nullptr) : m_server(server ? server : &m_plain)
    {
        auto& s = *m_server;
        // Lets one kept-alive connection carry many requests, so the connection-reuse and threaded
        // tests are not cut short by the server closing it.
        s.set_keep_alive_max_count(1000);
        s.set_tcp_nodelay(true);
        // The answer names the method that arrived, so tests can tell a POST that turned into a
        // GET after a redirect from one that stayed a POST.
        const auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("ok:" + req.method, "text/plain");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        // The cookie text is the decoded query parameter c: tests send "sid%3Da", which arrives as
        // "sid=a". Path=/ makes it apply to every path on the host.
        s.Get("/set-cookie", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_header("Set-Cookie", req.get_param_value("c") + "; Path=/");
            res.set_content("set", "text/plain");
        });
        // set_redirect without a status gives 302, which the raw-headers check in the redirect
        // test relies on.
        const auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/echo?from=redirect");
        };
        s.Get("/redirect", redirect);
        s.Post("/redirect", redirect);
        // A 307 redirect must keep the method and body, unlike the 302 of /redirect.
        s.Post("/redirect307", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/echo?from=307", 307);
        });
        // Never ends: 1 MiB chunks until the client goes away.
        s.Get("/endless", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
                // The 1 MiB chunk is built once and shared by every call. The provider keeps
                // returning what sink.write returns, so the stream ends only when a write fails
                // after the client leaves.
                static const std::string chunk(std::size_t{1} << 20, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // The test thread sets the answer through answer() while this handler runs on the server
        // thread, so both sides lock m_mutex.
        s.Get("/answer", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::lock_guard<std::mutex> guard(m_mutex);
            res.status = m_status;
            for (const auto& [name, value] : m_answerHeaders)
                res.set_header(name, value);
            res.set_content(m_answerBody, m_answerType);
        });
        s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The delay is read once, when the request arrives. The wait polls every 5 ms and also
            // ends on m_closing, so the destructor is not held up for the full delay.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_delayMs.load());
            while (std::chrono::steady_clock::now() < until && !m_closing)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("late", "text/plain");
        });
        s.Get("/truncated", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // Announces 1000 bytes and sends only 10, so the client sees the body cut short.
            res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("0123456789", 10);
                return false; // gives up: the connection closes after 10 of 1000 bytes
            });
        });
        // Binding to a free port before the thread starts makes url() valid as soon as the
        // constructor returns.
        m_port = s.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }
    // m_closing is set before stop(), so a /slow handler still waiting leaves its loop and join()
    // does not hang.
    ~FakeServer()
    {
        m_closing = true;
        m_server->stop();
        m_thread.join();
    }

    // The scheme parameter lets the TLS test build "https" or "HTTPS" addresses on the same port.
    std::string url(const std::string& path, const std::string& scheme = "http") const
    {
        return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string hostHeader() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Sets what /answer returns from the next request on; the headers and status fall back to none
    // and 200 unless given.
    void answer(std::string body, std::string type, HeaderMap headers = {}, int status = 200)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_answerBody = std::move(body);
        m_answerType = std::move(type);
        m_answerHeaders = std::move(headers);
        m_status = status;
    }
    void delay(int ms) { m_delayMs = ms; }

    // Returns a copy, so callers may iterate it while the server goes on recording.
    std::vector<Recorded> requests()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }
    Recorded last()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests.empty() ? Recorded{} : m_requests.back();
    }

private:
    // Header names are lower-cased so tests can compare them regardless of case. The lock is taken
    // only for the push; building r touches no shared state.
    void record(const httplib::Request& req)
    {
        Recorded r;
        r.method = req.method;
        r.target = req.target;
        r.body = req.body;
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "remote_port")
                r.remotePort = value;
            // rfind(prefix, 0) == 0 is a prefix test: entries the server adds itself, named
            // remote_* or local_*, are left out of headers.
            if (lower.rfind("remote_", 0) == 0 || lower.rfind("local_", 0) == 0)
                continue;
            r.headers.emplace(lower, value);
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(std::move(r));
    }

    // Declared before m_server, so it is constructed before the constructor may take its address.
    httplib::Server m_plain;
    httplib::Server* m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Recorded> m_requests;
    std::string m_answerBody;
    std::string m_answerType = "text/plain";
    HeaderMap m_answerHeaders;
    int m_status = 200;
    // Atomic because the /slow handler reads it on the server thread while tests set it.
    std::atomic<int> m_delayMs{0};
    // Atomic because the destructor sets it while a /slow handler on the server thread polls it.
    std::atomic<bool> m_closing{false};
};

std::string valueOf(const HeaderMap& headers, const std::string& name)
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string("<none>") : it->second;
}

// A port on 127.0.0.1 that nobody listens on: bound once, then closed without listening.
int unusedPort()
{
    // Binding to port 0 lets the system pick a free loopback port. The socket is closed without
    // listening, so a later connect to that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// SetUp drops all sessions so cookies set in one test never show up in the next. A new FakeServer
// is built for each test.
class HttpEngineTest : public ::testing::Test {
protected:
    void SetUp() override { HttpEngine::dropAllSessions(); }
    FakeServer server;
};

// ---- what the server sees ----

TEST_F(HttpEngineTest, ThreadedTransportSendsItsHeaderProfile)
{
    HttpEngine engine;
    const std::string url = server.url("/echo?a=1&B=Two");

    // The URL carries a fragment; the target must lose it, and the Referer must equal the URL
    // without it.
    EXPECT_EQ(engine.requestThreaded(url + "#section").body, "ok:GET");
    Recorded get = server.last();
    EXPECT_EQ(get.target, "/echo?a=1&B=Two"); // fragment cut, query case kept
    // Exact map equality, so any extra header fails the test; unlike the component transport, the
    // threaded GET carries no Content-Type.
    const HeaderMap expectedGet{{"accept", kAccept},
                                {"accept-language", "zh-cn"},
                                {"host", server.hostHeader()},
                                {"referer", url},
                                {"user-agent", kUserAgent}};
    EXPECT_EQ(get.headers, expectedGet);

    // A POST body goes out byte for byte, with the form type and its length.
    RequestOptions post;
    // Holds percent escapes, raw high bytes, a '+' and a space; the body must reach the server
    // unchanged, with no re-encoding.
    post.postText = "title=%D5%E6&raw=\xD5\xE6 +&x=";
    post.referer = "http://example.invalid/from";
    EXPECT_EQ(engine.request(AccessMode::Threaded, url, post).body, "ok:POST");
    Recorded sent = server.last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, post.postText);
    // Content-Length must equal postText.size(), so the raw bytes are counted one by one.
    HeaderMap expectedPost{{"accept", kAccept},
                           {"accept-language", "zh-cn"},
                           {"content-length", std::to_string(post.postText.size())},
                           {"content-type", kForm},
                           {"host", server.hostHeader()},
                           {"referer", "http://example.invalid/from"},
                           {"user-agent", kUserAgent}};
    EXPECT_EQ(sent.headers, expectedPost);
}

TEST_F(HttpEngineTest, ThreadedTransportHeaderSearchesAndFolding)
{
    HttpEngine engine;
    const std::string url = server.url("/echo");
    // mustHave requires exactly one header of that name with that value; mustLack requires the
    // name to be absent.
    struct Case {
        const char* name;
        RequestOptions options;
        HeaderMap mustHave;
        std::set<std::string> mustLack;
    };
    RequestOptions language;
    // Extra lines replace the defaults of the same name: here User-Agent becomes probe/1.0.
    language.extraHeaders = "Accept-Language: en-us\r\nUser-Agent: probe/1.0";
    RequestOptions folded;
    // The string is built with an explicit length of 8 so the NUL byte is kept, giving
    // Content-Length 8. The trailing blank line in extraHeaders must not hide X-Token or the body.
    folded.postBytes = std::string("part\0two", 8);
    folded.contentType = "application/octet-stream; v=2";
    folded.extraHeaders = "X-Token: 7\r\n\r\n";
    const std::vector<Case> cases = {
        // "Accept" is found inside "Accept-Language", so no Accept line at all.
        {"language only", language, {{"accept-language", "en-us"}, {"user-agent", "probe/1.0"}}, {"accept"}},
        {"content type folded",
         folded,
         {{"content-type", "application/octet-stream; v=2"}, {"x-token", "7"}, {"content-length", "8"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(engine.request(AccessMode::Threaded, url, c.options).received);
        const Recorded r = server.last();
        for (const auto& [name, value] : c.mustHave) {
            EXPECT_EQ(r.headers.count(name), 1u) << name;
            EXPECT_EQ(valueOf(r.headers, name), value);
        }
        for (const auto& name : c.mustLack)
            EXPECT_EQ(r.headers.count(name), 0u) << name;
    }
    // The last case is the folded one, so this checks that the body with its NUL byte arrived
    // whole.
    EXPECT_EQ(server.last().body, std::string("part\0two", 8));

    // The bare exchange: "RefererNo" asks for no Referer; a POST without a body gets no form type.
    EXPECT_EQ(engine.threadedExchange(url, false, "X-A: 1\r\nRefererNo", "", 5).body, "ok:GET");
    EXPECT_EQ(server.last().headers.count("referer"), 0u);
    EXPECT_EQ(valueOf(server.last().headers, "x-a"), "1");
    EXPECT_EQ(engine.threadedExchange(url, true, "", "", 5).body, "ok:POST");
    EXPECT_EQ(server.last().headers.count("content-type"), 0u);
}

TEST_F(HttpEngineTest, ComponentTransportSendsItsHeaderProfile)
{
    HttpEngine engine;
    // An address with no scheme, which the request below also pads with spaces that must be
    // trimmed.
    const std::string bare = server.hostHeader() + "/echo?q=1";

    // No scheme: fetched over http; the fragment is cut; a GET carries the form Content-Type too.
    EXPECT_EQ(engine.request(AccessMode::Component, "  " + bare + "#top ").body, "ok:GET");
    Recorded get = server.last();
    EXPECT_EQ(get.target, "/echo?q=1");
    const HeaderMap expectedGet{{"accept", "*/*"},
                                {"content-type", kForm},
                                {"host", server.hostHeader()},
                                {"referer", "http://" + bare},
                                {"user-agent", kUserAgent}};
    EXPECT_EQ(get.headers, expectedGet);

    // Extra lines override the defaults by name; a line without a value is not sent.
    RequestOptions post;
    // Eight bytes, counting the NUL and the 0xFF byte; the body must come through byte for byte.
    post.postBytes = std::string("\x01\x00\xFF body", 8);
    post.contentType = "image/png";
    post.extraHeaders = "Referer: http://elsewhere.invalid/\r\nX-Empty: \r\nX-Mark: yes";
    EXPECT_EQ(engine.request(AccessMode::Component, server.url("/echo"), post).body, "ok:POST");
    Recorded sent = server.last();
    EXPECT_EQ(sent.body, post.postBytes);
    const HeaderMap expectedPost{{"accept", "*/*"},
                                 {"content-length", "8"},
                                 {"content-type", "image/png"},
                                 {"host", server.hostHeader()},
                                 {"referer", "http://elsewhere.invalid/"},
                                 {"user-agent", kUserAgent},
                                 {"x-mark", "yes"}};
    EXPECT_EQ(sent.headers, expectedPost);

    // fetchBytes must also go out as a GET.
    EXPECT_EQ(engine.fetchBytes(server.url("/echo")).body, "ok:GET");

    // A space inside an address (a picture's name, say) goes out escaped on both transports.
    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        EXPECT_EQ(engine.request(mode, server.url("/echo?name=a b.jpg")).body, "ok:GET");
        EXPECT_EQ(server.last().target, "/echo?name=a%20b.jpg");
    }
}

// ---- cookies ----

TEST_F(HttpEngineTest, CookiesBelongToTheSessionKeyInBothTransports)
{
    // Two users of one host, and an engine without a key.
    HttpEngine first("127.0.0.1\nalice");
    HttpEngine again("127.0.0.1\nalice");
    HttpEngine other("127.0.0.1\nbob");
    HttpEngine keyless;
    const auto cookieSeenBy = [&](HttpEngine& engine, AccessMode mode) {
        // The answer is not checked; the request is made only so the server records which Cookie
        // header it carried.
        engine.request(mode, server.url("/echo")).body;
        return valueOf(server.last().headers, "cookie");
    };

    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Each round starts without cookies, so the second transport cannot pass on cookies stored
        // in the first round.
        HttpEngine::dropAllSessions();
        HttpEngine a("127.0.0.1\nalice");
        HttpEngine b("127.0.0.1\nbob");
        // The cookie is set through one transport and read back through both below, so both
        // transports share the key's store.
        a.request(mode, server.url("/set-cookie?c=sid%3Da")).body;
        b.request(mode, server.url("/set-cookie?c=sid%3Db")).body;
        // The login of one user never replaces the other's, whichever transport set it.
        EXPECT_EQ(cookieSeenBy(a, AccessMode::Threaded), "sid=a");
        EXPECT_EQ(cookieSeenBy(a, AccessMode::Component), "sid=a");
        EXPECT_EQ(cookieSeenBy(b, mode), "sid=b");
        // A later engine of the same identity, on another thread, finds the session.
        std::string seen;
        // An engine built on another thread with the same key must see the cookie set by a, so the
        // sessions are held engine-wide, not per thread.
        std::thread later([&] {
            HttpEngine c("127.0.0.1\nalice");
            seen = cookieSeenBy(c, mode);
        });
        later.join();
        EXPECT_EQ(seen, "sid=a");
        EXPECT_EQ(cookieSeenBy(keyless, mode), "<none>");
    }

    // reset starts the key's session afresh; an engine that holds the old store keeps it.
    first.request(AccessMode::Threaded, server.url("/set-cookie?c=sid%3Dold")).body;
    EXPECT_EQ(cookieSeenBy(again, AccessMode::Component), "sid=old");
    // After reset, first starts with no cookies, while again still holds the old store and keeps
    // sid=old.
    first.reset();
    EXPECT_EQ(cookieSeenBy(first, AccessMode::Threaded), "<none>");
    EXPECT_EQ(cookieSeenBy(again, AccessMode::Threaded), "sid=old");
    // A new engine of the same key gets the session that reset started, which is empty.
    HttpEngine fresh("127.0.0.1\nalice");
    EXPECT_EQ(cookieSeenBy(fresh, AccessMode::Component), "<none>");
    // other was built before the loop, and it does not see the sid=b stored under the same key by
    // the loop's b.
    EXPECT_EQ(cookieSeenBy(other, AccessMode::Threaded), "<none>");
}

// ---- redirects, connections, TLS ----

TEST_F(HttpEngineTest, RedirectsAreFollowedAndAPostBecomesAGet)
{
    HttpEngine engine;
    RequestOptions post;
    post.postText = "a=1";
    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // A POST sent to the 302 route must reach /echo as a GET with no body, no length and no
        // type.
        EXPECT_EQ(engine.request(mode, server.url("/redirect"), post).body, "ok:GET");
        const Recorded r = server.last();
        EXPECT_EQ(r.target, "/echo?from=redirect");
        EXPECT_EQ(r.headers.count("content-length"), 0u);
        EXPECT_EQ(r.headers.count("content-type"), 0u); // the form's type went with its body
        EXPECT_TRUE(r.body.empty());
        // 307 keeps the POST, its body and its type.
        EXPECT_EQ(engine.request(mode, server.url("/redirect307"), post).body, "ok:POST");
        EXPECT_EQ(server.last().body, "a=1");
        EXPECT_EQ(valueOf(server.last().headers, "content-type"), kForm);
    }

    // The bare exchange can leave the redirect alone and hands back the answer's raw headers.
    const HttpAnswer raw = engine.threadedExchange(server.url("/redirect"), false, "", "", 5, true);
    EXPECT_EQ(raw.headers.rfind("HTTP/1.1 302", 0), 0u) << raw.headers;
    EXPECT_NE(raw.headers.find("Location: /echo?from=redirect\r\n"), std::string::npos);
}

// All four requests, two per transport, must come from the same client port, which means they
// share one connection.
TEST_F(HttpEngineTest, AnEngineKeepsItsConnectionAlive)
{
    HttpEngine engine;
    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        engine.request(mode, server.url("/echo")).body;
        engine.request(mode, server.url("/echo")).body;
    }
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 4u);
    for (const Recorded& r : reqs)
        EXPECT_EQ(r.remotePort, reqs.front().remotePort);
}

TEST_F(HttpEngineTest, TlsCertificatesAreVerified)
{
    // SQ_TEST_DATA_DIR comes from the build. The server's own certificate file is given as the CA
    // file further down.
    const std::string cert = std::string(SQ_TEST_DATA_DIR) + "/net/test-cert.pem";
    const std::string key = std::string(SQ_TEST_DATA_DIR) + "/net/test-key.pem";
    httplib::SSLServer tls(cert.c_str(), key.c_str());
    ASSERT_TRUE(tls.is_valid());
    FakeServer secure(&tls);
    HttpEngine engine;

    // Not trusted by the system's authorities: refused, never fetched.
    EXPECT_EQ(engine.requestThreaded(secure.url("/echo", "https")).body, "");
    EXPECT_EQ(engine.request(AccessMode::Component, secure.url("/echo", "https")).body, "");
    // Nothing is recorded: the refusal happens at the TLS handshake, before any HTTP request is
    // sent.
    EXPECT_TRUE(secure.requests().empty());

    HttpEngine::setCaFile(cert);
    // An upper-case scheme must also be taken as https.
    EXPECT_EQ(engine.requestThreaded(secure.url("/echo", "HTTPS")).body, "ok:GET");
    EXPECT_EQ(engine.request(AccessMode::Component, secure.url("/echo", "HTTPS")).body, "ok:GET");
    // Resets the engine-wide CA file so later tests are not affected.
    HttpEngine::setCaFile("");
}

// ---- decoding ----

TEST_F(HttpEngineTest, BodiesAreDecodedByTheHeadersAndTheDecoder)
{
    // The engine hands text back in the gbk form. With responseCharset 0, UTF-8 bodies, whether
    // announced in any case or quoted, or only detected, come back converted. With 1, the expected
    // value shows the received bytes kept as they are.
    const std::string gbk = "中文内容：测试";
    const std::string utf8 = toUtf8(gbk);
    struct Case {
        const char* name;
        std::string body;
        std::string type;
        HeaderMap headers;
        int charset;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"gbk, no charset", gbk, "text/html", {}, 0, gbk},
        {"utf-8 announced, any case", utf8, "text/html; Charset=UTF-8", {}, 0, gbk},
        {"utf-8 announced quoted", utf8, "text/html; charset=\"utf-8\"", {}, 0, gbk},
        {"utf-8 detected without header", utf8, "text/html", {}, 0, gbk},
        {"caller insists on gbk", utf8, "text/html; charset=utf-8", {}, 1, utf8},
        // A server that announces UTF-8 for every page, GBK ones included.
        {"gbk body under a utf-8 header", gbk, "text/html; charset=UTF-8", {}, 0, gbk},
        {"gzip answer", gzipBytes(utf8), "text/html; charset=utf-8", {{"Content-Encoding", "gzip"}}, 0, gbk},
    };
    // The same cases run over both transports, and each must give the same text.
    HttpEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.body, c.type, c.headers);
        RequestOptions options;
        options.responseCharset = c.charset;
        EXPECT_EQ(engine.request(AccessMode::Threaded, server.url("/answer"), options).body, c.expected);
        EXPECT_EQ(engine.request(AccessMode::Component, server.url("/answer"), options).body, c.expected);
    }
    // fetchBytes returns the gzip bytes as sent, without unpacking them.
    server.answer(gzipBytes("raw"), "image/png", {{"Content-Encoding", "gzip"}});
    EXPECT_EQ(engine.fetchBytes(server.url("/answer")).body, gzipBytes("raw")); // bytes stay bytes
}

TEST_F(HttpEngineTest, OverlongThreadedHeadersAreDroppedButTheBodyIsKept)
{
    HttpEngine engine;
    // A 2100-byte header line makes the threaded exchange return empty headers, but the body must
    // still arrive.
    server.answer("body", "text/plain; charset=utf-8", {{"X-Padding", std::string(2100, 'p')}});
    const HttpAnswer res = engine.threadedExchange(server.url("/answer"), false, "", "", 5);
    EXPECT_EQ(res.body, "body");
    EXPECT_EQ(res.headers, "");

    server.answer("body", "text/plain; charset=utf-8", {{"X-Padding", "short"}});
    EXPECT_NE(engine.threadedExchange(server.url("/answer"), false, "", "", 5).headers.find("X-Padding: short"),
              std::string::npos);
}

// ---- time-outs and access mode ----

TEST(HttpAccessMode, ComboWithoutSelectionMeansTheThreadedTransport)
{
    // -1, meaning no selection, falls back to the threaded transport like index 0.
    EXPECT_EQ(accessModeFromIndex(-1), AccessMode::Threaded);
    EXPECT_EQ(accessModeFromIndex(0), AccessMode::Threaded);
    EXPECT_EQ(accessModeFromIndex(1), AccessMode::Component);
}

// Worked numbers: 0 and 5e-8 give the 120 s defaults. 0.4 rounds to 0 seconds, which the exchange
// turns into 60 s, while the component profile keeps its 20 s connect and 120 s total. 30.4 gives
// 30 s threaded but 30400 ms component.
TEST(HttpTimeouts, ProfilesOfBothTransports)
{
    struct Case {
        double requested;
        double threadedSeconds;   // what requestThreaded hands to the exchange
        long threadedMs;          // connect and idle limit of the exchange for that value
        TimeoutProfile component; // connect, idle, total
    };
    const std::vector<Case> cases = {
        {0, 120, 120000, {20000, 0, 120000}},    {5e-8, 120, 120000, {20000, 0, 120000}},
        {0.4, 0, 60000, {20000, 0, 120000}}, // rounds to 0: the bare exchange's 60 s
        {1, 1, 1000, {1000, 0, 1000}},           {30.4, 30, 30000, {30400, 0, 30400}},
        {600, 600, 600000, {600000, 0, 600000}},
    };
    // The threaded profile has no total limit, and the component profile has no idle limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(threadedRequestSeconds(c.requested), c.threadedSeconds);
        const TimeoutProfile t = threadedTimeouts(threadedRequestSeconds(c.requested));
        EXPECT_EQ(t.connectMs, c.threadedMs);
        EXPECT_EQ(t.idleMs, c.threadedMs);
        EXPECT_EQ(t.totalMs, 0);
        const TimeoutProfile k = componentTimeouts(c.requested);
        EXPECT_EQ(k.connectMs, c.component.connectMs);
        EXPECT_EQ(k.idleMs, c.component.idleMs);
        EXPECT_EQ(k.totalMs, c.component.totalMs);
    }
    EXPECT_EQ(threadedTimeouts(0).idleMs, 60000); // a bare exchange called with 0
    // threadedTimeouts keeps fractions (2.5 gives 2500 ms); rounding happens only in
    // threadedRequestSeconds.
    EXPECT_EQ(threadedTimeouts(2.5).idleMs, 2500);
}

// ---- failures ----

TEST_F(HttpEngineTest, FailuresGiveNoAnswerAndTheirReason)
{
    // The refused address carries a query, which must not appear in the failure note. A 4 s delay
    // outlasts the 1 s timeout used for /slow.
    const int closedPort = unusedPort();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/a?key=secret";
    server.delay(4000);

    HttpEngine engine;
    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The failures and the lines a caller logs for them; the query never shows.
        const auto failed = [&](const std::string& url, double timeout, const std::string& reason) {
            RequestOptions options;
            options.timeoutSeconds = timeout;
            const HttpAnswer answer = engine.request(mode, url, options);
            EXPECT_FALSE(answer.received);
            EXPECT_EQ(answer.body, "");
            EXPECT_EQ(answer.failureNote,
                      reason.empty() ? "" : "请求失败（" + reason + "）：" + url.substr(0, url.find('?')));
        };
        // Reasons, in order: could not connect to the site, timed out, connection cut, and could
        // not connect to the proxy or the site.
        failed(refused, 0, "无法连接到站点");
        failed(server.url("/slow?key=secret"), 1, "超时");
        failed(server.url("/truncated"), 0, "连接中断");
        HttpEngine::setProxy("http://127.0.0.1:" + std::to_string(closedPort));
        failed(server.url("/echo"), 0, "无法连接到代理服务器或站点");
        HttpEngine::setProxy("");
        // A blank address must give no answer; its note is not checked.
        EXPECT_FALSE(engine.request(mode, "   ").received);
        // A server error page is an answer like any other, with its status: the caller decides.
        server.answer("Internal trouble", "text/plain", {}, 500);
        const HttpAnswer page = engine.request(mode, server.url("/answer"));
        EXPECT_TRUE(page.received);
        EXPECT_EQ(page.status, 500);
        EXPECT_EQ(page.body, "Internal trouble");
        // An empty answer is an answer, not a failure.
        server.answer("", "text/plain", {}, 200);
        const HttpAnswer empty = engine.request(mode, server.url("/answer"));
        EXPECT_TRUE(empty.received);
        EXPECT_EQ(empty.status, 200);
        EXPECT_EQ(empty.body, "");
        EXPECT_EQ(empty.failureNote, "");
        // A stop is no failure: nothing to log.
        std::atomic<bool> stop{false};
        RequestOptions stoppable;
        stoppable.stop = &stop;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        const HttpAnswer stopped = engine.request(mode, server.url("/slow"), stoppable);
        stopper.join();
        EXPECT_FALSE(stopped.received);
        EXPECT_EQ(stopped.failureNote, "");
    }
    // /truncated has no query, so the note carries the whole URL.
    const HttpAnswer cut = engine.fetchBytes(server.url("/truncated"));
    EXPECT_FALSE(cut.received);
    EXPECT_EQ(cut.body, "");
    EXPECT_EQ(cut.failureNote, "请求失败（连接中断）：" + server.url("/truncated"));
    // The engine still works after all of that.
    EXPECT_EQ(engine.requestThreaded(server.url("/echo")).body, "ok:GET");
}

// ---- bounded answers ----

TEST_F(HttpEngineTest, AnswersPastTheLimitFailWithANote)
{
    // gzipOfZeros(n) unpacks to n MiB, as the 8 MiB case below shows, so the 40 MiB bomb passes
    // the 32 MiB limit.
    ASSERT_EQ(kMaxAnswerBytes, std::size_t{32} << 20);
    const std::string bomb = gzipOfZeros(40);
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> serve;
        bool fails;
        std::vector<AccessMode> modes; // both transports where their paths differ
    };
    const std::vector<AccessMode> both = {AccessMode::Threaded, AccessMode::Component};
    const std::vector<Case> cases = {
        {"endless body without a length", "/endless?key=secret", [] {}, true, both},
        {"length past the limit", "/answer?key=secret",
         [&] { server.answer(std::string(kMaxAnswerBytes + 1, 'y'), "text/plain"); }, true, {AccessMode::Threaded}},
        {"gzip bomb", "/answer?key=secret", [&] { server.answer(bomb, "text/html"); }, true, both},
        {"gzip inside gzip", "/answer?key=secret", [&] { server.answer(gzipBytes(bomb), "text/html"); }, true,
         {AccessMode::Threaded}},
        {"gzip well within the limit", "/answer?key=secret", [&] { server.answer(gzipOfZeros(8), "text/html"); },
         false, {AccessMode::Threaded}},
    };
    HttpEngine engine;
    for (const Case& c : cases) {
        for (AccessMode mode : c.modes) {
            SCOPED_TRACE(std::string(c.name) + (mode == AccessMode::Threaded ? " threaded" : " component"));
            // Sets the server's answer before each request, so a case run in both modes finds it
            // in place.
            c.serve();
            const HttpAnswer answer = engine.request(mode, server.url(c.path));
            const std::string& text = answer.body;
            const std::string& note = answer.failureNote;
            if (c.fails) {
                EXPECT_FALSE(answer.received);
                EXPECT_EQ(text, "");
                EXPECT_EQ(note, "应答超过 32 MiB 的上限，请求已中止：" + server.url(c.path.substr(0, c.path.find('?'))));
            } else {
                // 8 MiB of zeros stays within the limit and must come back unpacked in full.
                EXPECT_EQ(text.size(), std::size_t{8} << 20);
                EXPECT_EQ(note, "");
            }
        }
    }
    // The raw transfers are bounded too.
    const HttpAnswer raw = engine.threadedExchange(server.url("/endless"), false, "", "", 5);
    EXPECT_EQ(raw.body, "");
    EXPECT_FALSE(raw.failureNote.empty());
    server.answer(std::string(kMaxAnswerBytes + 1, 'y'), "image/png");
    const HttpAnswer big = engine.fetchBytes(server.url("/answer"));
    EXPECT_EQ(big.body, "");
    EXPECT_FALSE(big.failureNote.empty());
    // After the aborted transfers, a plain request must still succeed.
    EXPECT_EQ(engine.requestThreaded(server.url("/echo")).body, "ok:GET");
}

// ---- proxy ----

TEST_F(HttpEngineTest, OnlyTheProxySettingIsUsedNeverTheEnvironment)
{
    // The proxy named in the environment must never be used, even with every usual variable set.
    // The proxy in the setting answers on its own, so only the two direct requests reach the
    // server.
    fakes::CountingProxy fromEnvironment;
    fakes::CountingProxy fromSetting;
    const char* const variables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"};
    for (const char* name : variables)
        ::setenv(name, fromEnvironment.address().c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);

    HttpEngine engine;
    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        HttpEngine::setProxy("");
        EXPECT_EQ(engine.request(mode, server.url("/echo")).body, "ok:GET");
        // Spaces around the setting must be ignored.
        HttpEngine::setProxy(" " + fromSetting.address() + " ");
        EXPECT_EQ(engine.request(mode, server.url("/echo?via=setting")).body, "via proxy");
    }
    HttpEngine::setProxy("");
    // Removes the variables so later tests run with a clean environment.
    for (const char* name : variables)
        ::unsetenv(name);
    ::unsetenv("no_proxy");

    EXPECT_TRUE(fromEnvironment.targets().empty());
    // Each proxied request, one per transport, must reach the proxy as the full absolute URL.
    EXPECT_EQ(fromSetting.targets(), std::vector<std::string>(2, server.url("/echo?via=setting")));
    EXPECT_EQ(server.requests().size(), 2u);
}

// ---- waiting ----

TEST_F(HttpEngineTest, AStopFromAnotherThreadEndsAWaitingRequestAtOnce)
{
    // A 3 s delay against a stop after 200 ms.
    HttpEngine engine;
    server.delay(3000);
    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        std::atomic<bool> stop{false};
        RequestOptions options;
        options.stop = &stop;
        std::thread clicker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        // Unstopped, the server's answer would come after 3 s and be received.
        EXPECT_FALSE(engine.request(mode, server.url("/slow"), options).received);
        clicker.join();
    }
}

TEST_F(HttpEngineTest, ManyThreadsShareASessionSafely)
{
    // The seeder is built before the threads with the same key, and later reads every thread's
    // cookies, so all these engines share one store.
    HttpEngine seeder("shared");
    seeder.requestThreaded(server.url("/set-cookie?c=group%3D1")).body;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            HttpEngine engine("shared");
            for (int i = 0; i < 10; ++i) {
                // "t0%3D0" arrives at the server as "t0=0". Each thread reuses its cookie name, so
                // its value after the last round is 9.
                const std::string c = "t" + std::to_string(t) + "%3D" + std::to_string(i);
                if (engine.requestThreaded(server.url("/set-cookie?c=" + c)).body == "set" &&
                    engine.request(AccessMode::Component, server.url("/echo")).body == "ok:GET")
                    ++good;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // 6 threads times 10 rounds: every set and every echo must succeed.
    EXPECT_EQ(good, 60);
    seeder.requestThreaded(server.url("/echo")).body;
    const std::string cookies = valueOf(server.last().headers, "cookie");
    for (int t = 0; t < 6; ++t)
        EXPECT_NE(cookies.find("t" + std::to_string(t) + "=9"), std::string::npos) << cookies;
    // The seeder's own cookie must survive the threads' writes.
    EXPECT_NE(cookies.find("group=1"), std::string::npos);
}

} // namespace
