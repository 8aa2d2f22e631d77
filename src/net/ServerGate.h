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
// same episode and do not slow it down further. A request may be given a patience: when its server
// is slowed down for longer than that, it is held back at once instead of waiting (a window's
// single request tells the user now rather than after minutes of back-off). A server that has given
// no good answer for the policy's giveUpAfterMs is one a long run stops waiting for. Every HttpEngine request passes the process gate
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
    std::int64_t giveUpAfterMs = 15 * 60 * 1000; // busy signals only, for this long: runs give the server up
};

// How a request's wait for its server ended.
enum class GateEntry {
    Entered,  // its slot is taken: call leave once it is over
    Stopped,  // the stop flag turned true first
    HeldBack  // the server is slowed down for longer than the request's patience
};
constexpr std::int64_t kWaitOutAnyBackoff = -1; // a patience without limit

// A server's state as the gate sees it (for tests and progress displays).
struct ServerState {
    int inFlight = 0;
    int allowed = 0;             // its current limit (the policy's, or less while slowed down)
    int busyStreak = 0;          // busy episodes since the last good answer
    std::int64_t resumeAtMs = 0; // no new request before this time of the gate's clock
    std::int64_t failingSinceMs = -1; // the first busy signal since the last good answer (-1: none)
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
    // *waiting is true (when given). Waits for a slot whatever the patience, but not through a
    // back-off that has more than patienceMs left (kWaitOutAnyBackoff: any back-off).
    GateEntry enter(const std::string& server, const std::atomic<bool>* stop, std::atomic<bool>* waiting,
                    std::int64_t patienceMs = kWaitOutAnyBackoff);

    // Gives the slot back with what the exchange told about the server. startedAtMs: the gate's clock
    // when the request was admitted (now()); retryAfterMs: the answer's Retry-After (0 = none).
    // Returns the line to log when the server is slowed down now, else empty.
    std::string leave(const std::string& server, ServerSignal signal, std::int64_t startedAtMs,
                      std::int64_t retryAfterMs = 0, std::string_view why = {});

    std::int64_t now() const { return m_clock(); }
    ServerState state(const std::string& server) const;
    // How long the server's current streak of busy signals (no good answer between them) lasts, from
    // its first to its last; 0 when its last signal was good, none came, or the streak is stale
    // (nothing added to it for two longest back-offs, e.g. nobody asked the server meanwhile).
    std::int64_t failingForMs(const std::string& server) const;
    // True while such a streak is on (its last signal was busy and is not stale).
    bool failing(const std::string& server) const;
    // True when that has lasted the policy's giveUpAfterMs.
    bool givenUp(const std::string& server) const;
    // Every server's streak starts anew (back-offs and limits stay): a new run gives each server a
    // fresh chance before it gives the server up.
    void forgetStreaks();

private:
    struct Server {
        int inFlight = 0;
        int allowed = 0;
        int busyStreak = 0;
        int goodStreak = 0;
        std::int64_t resumeAtMs = 0;
        std::int64_t slowedAtMs = -1; // when the last back-off began (-1: never)
        std::int64_t failingSinceMs = -1; // the streak of busy signals: its first and its last
        std::int64_t lastBusyMs = 0;
    };
    struct Resolved {
        std::string address;
        std::int64_t atMs = 0;
    };

    Server& serverLocked(const std::string& server);
    bool streakOnLocked(const std::string& server) const;
    // tryEnter's admission; *backingOff tells whether a wait is the server's back-off.
    std::int64_t admit(const std::string& server, bool* backingOff);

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
