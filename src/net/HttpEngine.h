#pragma once
// The HTTP request engine: every network exchange of the program goes through it. It speaks over
// libcurl with two header profiles ("transports") that differ in what the server sees:
//
//  - the threaded transport (`requestThreaded`, `threadedExchange`, and `request` in mode 0):
//    default Accept and Accept-Language lines, a Referer on every request, the form Content-Type
//    and a Content-Length on a POST, 120 s (60 s for a bare exchange) connect/idle time-outs;
//  - the component transport (`request` in mode 1, `fetchBytes`): Referer, Content-Type (also on a
//    GET) and User-Agent set in that order and overridable by `extraHeaders`, the 10/10/60/120 s
//    profile (or t x 500 / t x 1000 ms with a time-out t of 1 s or more).
//
// Cookies: both transports of an engine use one cookie store, that of the engine's session key.
// Engines made with the same key (one site identity: domain and user) share it, on any thread, and
// it lives as long as the process; `reset` gives the key a fresh, empty store. Several sites on one
// host, or two users of one site, thus never overwrite each other's login. An engine without a key
// has a store of its own.
//
// Every operation returns an HttpAnswer: whether an answer came at all, its status code, its body
// (text or bytes) and, when it did not come, the line to log. An answer with an empty body is an
// answer, not a failure; a server error page is returned like any other body (with its status); a
// transfer that was cut short, timed out, refused, stopped or failed TLS verification has
// `received` false. Redirects are followed (a POST turned into a GET loses its body and its
// Content-Type); TLS certificates and host names are always verified.
//
// Bounded answers: an answer whose body, headers or inflated gzip body pass kMaxAnswerBytes fails,
// however the server sends it (with or without a length). The engine logs nothing itself; a
// failed answer's `failureNote` is the line to log: answerTooLargeNote, or transferFailedNote with
// the reason of a refused, timed-out, cut or unverified transfer (a stop gives none).
//
// Proxy: every request of every engine goes through the process-wide proxy setting (setProxy), or
// directly when it is empty; proxy variables of the environment are never used.
//
// Servers: every exchange passes the process's ServerGate (net/ServerGate.h) first: it waits while
// its server (the resolved address, or the proxy) has its limit of requests in flight or is slowed
// down after answers that said it is overloaded. An engine waits out a back-off of a few seconds
// only (a user's single request fails at once with the reason); the engines of a long job set a
// patience without limit.
//
// Waiting: every exchange runs on the calling thread (no thread per request), and each engine
// keeps its libcurl handles, so connections to a site are reused between requests. Windows never
// wait on a request: they run it off the user-interface thread, and a request's `stop` flag ends it
// within about 50 ms, also in the middle of a transfer.
//
// Thread safety: distinct engine objects may be used from different threads at the same time;
// one engine object may also be shared, each call then uses its own handle. Nothing is logged, so
// posted secrets never reach a log.

#include "support/Decoder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sq {

// kMaxAnswerBytes (support/Decoder.h) is the most bytes an answer may bring: its body as sent, its
// headers, and what a gzip body inflates to.

// The line a caller logs when an answer passed the limit: "应答超过 32 MiB 的上限，请求已中止：" and the
// address without its query (which may carry a key).
std::string answerTooLargeNote(std::string_view url);
// "请求失败（<reason>）：<address without its query>".
std::string transferFailedNote(std::string_view reason, std::string_view url);

// The user's choice of transport for the admin requests (the access-mode combo's index).
enum class AccessMode : int { Threaded = 0, Component = 1 };

// Combo index to mode: 1 is the component transport; 0, -1 (no selection) and anything else the
// threaded transport.
inline AccessMode accessModeFromIndex(int comboIndex)
{
    return comboIndex == 1 ? AccessMode::Component : AccessMode::Threaded;
}

// Per-request options; every field may be left at its default.
struct RequestOptions {
    std::string postText;                    // form body, sent byte for byte (already percent-encoded)
    std::string postBytes;                   // raw body (multipart upload); wins over postText
    int responseCharset = 0;                 // 0 automatic, 1 GBK, 2 UTF-8
    double timeoutSeconds = 0;               // 0 = the transport's default
    std::string referer;                     // empty = the request URL itself
    std::string contentType;                 // body type; empty = "application/x-www-form-urlencoded"
    std::string extraHeaders;                // further header lines "Name: value", separated by CR LF
    const std::atomic<bool>* stop = nullptr; // when it turns true the request ends unanswered
};

// What one request brought back.
struct HttpAnswer {
    bool received = false;   // the server answered (any status); false: refused, timed out, cut,
                             // stopped, unverified or past the size limit
    int status = 0;          // status code of the final answer (0 when none came)
    std::string body;        // `request`, `requestThreaded`: decoded to internal text (GB18030);
                             // `fetchBytes`, `threadedExchange`: the raw bytes. Empty when not received.
    std::string headers;     // status line and header lines of the final answer, joined by CR LF
                             // (`threadedExchange`: empty when they are 2048 characters or longer)
    std::string failureNote; // when not received: the line to log (empty for a stop)
    std::string serverNote;  // when this exchange slowed its server down (net/ServerGate.h): the line
                             // to log, else empty
    bool notSent = false;    // not received, and nothing of the request reached the server: the
                             // connection was refused, or the gate held it back (the server recovers)
};

// The longest back-off an engine waits out unless told otherwise (setBackoffPatience).
constexpr std::int64_t kBriefBackoffPatienceMs = 3000;

// Time-outs of the two transports, in milliseconds (0 = no limit of that kind).
struct TimeoutProfile {
    long connectMs = 0; // name resolution and connection
    long idleMs = 0;    // longest stretch without a byte sent or received
    long totalMs = 0;   // the whole exchange
};
// Seconds that `requestThreaded` hands to the exchange: 0 (within 1e-7) is 120, else rounded.
double threadedRequestSeconds(double timeoutSeconds);
// The bare exchange: below 1 s means 60 s; the same value limits connecting and each idle stretch.
TimeoutProfile threadedTimeouts(double exchangeSeconds);
// The component transport: resolve + connect 10 s + 10 s and 120 s in all, or t x 500 + t x 500 ms
// and t x 1000 ms in all for a time-out t of 1 s or more.
TimeoutProfile componentTimeouts(double timeoutSeconds);

class HttpEngine {
public:
    // sessionKey: the site identity whose cookie store the engine uses; empty = a store of its own.
    explicit HttpEngine(std::string sessionKey = {});
    ~HttpEngine();
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    // The admin requests' single entry: mode Component goes to the component transport with all
    // options; mode Threaded goes to `requestThreaded`. POST when postText or postBytes is
    // non-empty, else GET. The body comes decoded to internal text (GB18030).
    HttpAnswer request(AccessMode mode, const std::string& url, const RequestOptions& options = {});

    // The threaded transport, whatever the access mode. `contentType`, when given, is sent as one
    // more header line. The fragment (from "#") is cut; time-out 0 means 120 s.
    HttpAnswer requestThreaded(const std::string& url, const RequestOptions& options = {});

    // A GET through the component transport; the body is the raw bytes.
    HttpAnswer fetchBytes(const std::string& url);

    // The bare exchange under `requestThreaded`: `headers` are CR LF separated lines to which the
    // profile's defaults are added; time-out below 1 s means 60 s. A URL without "http://" or
    // "https://" (any letter case) is fetched over http.
    HttpAnswer threadedExchange(const std::string& url, bool isPost, const std::string& headers,
                                const std::string& bodyBytes, double timeoutSeconds, bool noRedirect = false,
                                const std::atomic<bool>* stop = nullptr);

    // While a request of this engine waits for its server's turn (net/ServerGate.h), *waiting is
    // true; nullptr (the default) = not told. The flag must outlive the engine's requests.
    void setServerWaitFlag(std::atomic<bool>* waiting);
    // The longest back-off of its server a request of this engine waits out (kWaitOutAnyBackoff:
    // any); beyond it, the request fails at once (notSent, with the wait in its failure note).
    // Default kBriefBackoffPatienceMs.
    void setBackoffPatience(std::int64_t ms);

    // Starts the session afresh: the engine's key gets a new, empty cookie store (engines that still
    // hold the old one keep it until they are reset or gone).
    void reset();

    // Process-wide settings.
    // The proxy of every request: an address such as "http://host:port" or "socks5://host:port"
    // (without a scheme: an HTTP proxy); empty = direct connections.
    static void setProxy(const std::string& proxyUrl);
    static std::string proxy();
    // A PEM file of certificate authorities to trust instead of the system's (empty = system).
    static void setCaFile(const std::string& path);
    // Requests in flight to one server at a time, for every engine ("每台服务器同时请求数"; a value
    // below 1 counts as 1).
    static void setServerLimit(int limit);
    // Forgets every session's cookie store (engines keep the store they hold).
    static void dropAllSessions();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sq
