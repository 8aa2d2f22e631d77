#pragma once
// Pacing of requests per server. Many sites may live on one server (one web server and one small
// pool of PHP workers behind many domains); what that server can take is shared by all of them, so
// requests are grouped by the server they go to, not by site:
//
//  - the server of a request is the proxy when one is set (every request then goes to it), else the
//    address its host name resolves to, with the port ("127.0.0.1:8080");
//  - at most `limit` requests are in flight to one server at a time; a request beyond it waits for
//    its turn (stop-aware);
//  - answers that say the server is overloaded (502, 503, 504, 429) and failures that say the same
//    (connection refused or reset, time-outs) slow the server down: its next requests wait an
//    exponential back-off with jitter (a `Retry-After` of the answer is honoured when longer), and
//    its limit is halved for a while. Good answers bring it back one step at a time.
//
// Failures of requests that were already in flight when the server was slowed down belong to the
// same episode and do not slow it down further. Every HttpEngine request passes the process gate
// (processGate); tests make gates of their own with a clock and a resolver of their choosing.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

namespace sq {

// What an exchange tells about its server's load.
enum class ServerSignal {
    Good,     // an answer of the server's own (any status but the ones below)
    Busy,     // 502, 503, 504, 429, connection refused or reset, time-out
    Nothing   // a stop, or a failure that says nothing of the load (TLS, a bad address, too large)
};

// The signal of an answer's status code (received answers only).
ServerSignal signalOfStatus(int status);

struct GatePolicy {
    int limit = 4;                    // requests in flight to one server ("每台服务器同时请求数")
    std::int64_t backoffBaseMs = 1000; // the first back-off; doubled at each further busy signal
    std::int64_t backoffMaxMs = 60000;
    std::int64_t retryAfterMaxMs = 600000; // a longer Retry-After is taken as this
    int recoverAfter = 8;             // good answers in a row that give a slowed server one more slot
};

// A server's state as the gate sees it (for tests and progress displays).
struct ServerState {
    int inFlight = 0;
    int allowed = 0;             // its current limit (the policy's, or less while slowed down)
    int busyStreak = 0;          // busy episodes since the last good answer
    std::int64_t resumeAtMs = 0; // no new request before this time of the gate's clock
};

class ServerGate {
public:
    using Clock = std::function<std::int64_t()>;                       // milliseconds, monotonic
    using Resolver = std::function<std::string(const std::string& host)>; // "" when it cannot resolve

    // Default clock: the steady clock; default resolver: resolveHostAddress.
    explicit ServerGate(Clock clock = {}, Resolver resolver = {}, std::uint32_t seed = std::random_device{}());

    void setPolicy(const GatePolicy& policy);
    GatePolicy policy() const;
    // Sets the policy's limit alone (a value below 1 counts as 1).
    void setLimit(int limit);
    void setResolver(Resolver resolver);

    // The server of a request to url: "proxy <proxyUrl>" when proxyUrl is not empty, else
    // "<address>:<port>" of the URL's host (the host itself when it does not resolve). Resolutions
    // are kept for five minutes.
    std::string serverOf(const std::string& url, const std::string& proxyUrl);

    // Non-blocking admission: 0 when the request may go (its slot is taken: call leave once it is
    // over), else how many milliseconds it should wait before asking again (at least 1).
    std::int64_t tryEnter(const std::string& server);

    // Waits (in steps of at most 50 ms, stop-aware) until tryEnter admits the request; while it waits
    // *waiting is true (when given). False when stop turned true first (no slot taken).
    bool enter(const std::string& server, const std::atomic<bool>* stop, std::atomic<bool>* waiting);

    // Gives the slot back with what the exchange told about the server. startedAtMs: the gate's clock
    // when the request was admitted (now()); retryAfterMs: the answer's Retry-After (0 = none).
    // Returns the line to log when the server is slowed down now, else empty.
    std::string leave(const std::string& server, ServerSignal signal, std::int64_t startedAtMs,
                      std::int64_t retryAfterMs = 0, std::string_view why = {});

    std::int64_t now() const { return m_clock(); }
    ServerState state(const std::string& server) const;

private:
    struct Server {
        int inFlight = 0;
        int allowed = 0;
        int busyStreak = 0;
        int goodStreak = 0;
        std::int64_t resumeAtMs = 0;
        std::int64_t slowedAtMs = -1; // when the last back-off began (-1: never)
    };
    struct Resolved {
        std::string address;
        std::int64_t atMs = 0;
    };

    Server& serverLocked(const std::string& server);

    Clock m_clock;
    Resolver m_resolver;
    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    GatePolicy m_policy;
    std::map<std::string, Server> m_servers;
    std::map<std::string, Resolved> m_resolved;
    std::mt19937 m_rng;
};

// The address a host name resolves to, as libcurl reaches it: an address literal as it is,
// "localhost" and names ending in ".localhost" as 127.0.0.1 (libcurl resolves them so itself), any
// other name by the system's resolver (the first address). Empty when it does not resolve.
std::string resolveHostAddress(const std::string& host);

// The gate every HttpEngine request passes.
ServerGate& processGate();

} // namespace sq
