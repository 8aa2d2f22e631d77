/*
 * Groups requests by the server they reach and paces them: serverOf turns a URL into a server key
 * (the proxy, or the resolved address with its port, cached), enter and tryEnter take a slot under
 * the mutex when the server is neither backing off nor full, and leave gives the slot back and
 * updates the server from the exchange's signal. A busy signal from a request admitted after the
 * last slow-down lengthens a jittered back-off and halves the allowed count; good answers clear
 * the streak and give slots back one at a time. Each change of limit or slot notifies m_changed,
 * so waiters in enter check again early.
 */
#include "net/ServerGate.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sq {

namespace {

// Five minutes (300000 ms): older resolutions are looked up again.
constexpr std::int64_t kResolvedForMs = 5 * 60 * 1000;
// The longest single sleep in enter, so a stop is seen within 50 ms; also admit's answer when
// every slot is taken.
constexpr std::int64_t kWaitStepMs = 50;
// Busy signals further apart than this many longest back-offs belong to different streaks.
constexpr std::int64_t kStreakGapFactor = 2;

std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string lowerAscii(std::string s)
{
    // The cast to unsigned char keeps bytes above 127 valid arguments for std::tolower.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Host and port of a URL through libcurl's own parser (a URL without a scheme is http, as the engine
// sends it); false when it does not parse.
bool hostAndPort(const std::string& url, std::string& host, std::string& port)
{
    CURLU* u = curl_url();
    if (!u)
        return false;
    // CURLU_DEFAULT_SCHEME makes "example.com/x" parse as http; CURLU_NON_SUPPORT_SCHEME also
    // accepts schemes this libcurl build does not support.
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* h = nullptr;
    char* p = nullptr;
    ok = ok && curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        host = lowerAscii(h);
        port = p;
    }
    curl_free(h);
    curl_free(p);
    curl_url_cleanup(u);
    return ok;
}

std::string secondsText(std::int64_t ms)
{
    const double s = static_cast<double>(ms) / 1000.0;
    char buf[32];
    // 1500 ms gives "1.5", 12400 ms gives "12".
    std::snprintf(buf, sizeof buf, s < 10 ? "%.1f" : "%.0f", s);
    return buf;
}

} // namespace

ServerSignal signalOfStatus(int status)
{
    // Only these four codes are Busy; 500, 404 and every other status count as Good, and Nothing
    // never comes from here.
    switch (status) {
    case 429:
    case 502:
    case 503:
    case 504: return ServerSignal::Busy;
    default: return ServerSignal::Good;
    }
}

std::string resolveHostAddress(const std::string& rawHost)
{
    std::string host = lowerAscii(rawHost);
    // "[::1]" becomes "::1" for getaddrinfo; "[]" is left as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // ".localhost" is 10 characters: "a.localhost" matches, "xlocalhost" does not.
    if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
        return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    // Only the first result is used; a family other than IPv6 is read as IPv4.
    const void* address = found->ai_family == AF_INET6
                              ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr)
                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
    const bool ok = ::inet_ntop(found->ai_family, address, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    return ok ? std::string(text) : std::string();
}

// Empty callables get the defaults; a fixed seed repeats the same jitter, so tests can predict
// delays.
ServerGate::ServerGate(Clock clock, Resolver resolver, std::uint32_t seed)
    : m_clock(clock ? std::move(clock) : Clock(&steadyNowMs)),
      m_resolver(resolver ? std::move(resolver) : Resolver(&resolveHostAddress)), m_rng(seed)
{
}

void ServerGate::setPolicy(const GatePolicy& policy)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_policy = policy;
        // A limit below 1 becomes 1, so a server always has a slot; the other fields are taken as
        // given.
        m_policy.limit = std::max(1, policy.limit);
    }
    m_changed.notify_all();
}

GatePolicy ServerGate::policy() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_policy;
}

void ServerGate::setLimit(int limit)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_policy.limit = std::max(1, limit);
    }
    m_changed.notify_all();
}

void ServerGate::setResolver(Resolver resolver)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_resolver = resolver ? std::move(resolver) : Resolver(&resolveHostAddress);
    // Cached addresses from the previous resolver are dropped.
    m_resolved.clear();
}

std::string ServerGate::serverOf(const std::string& url, const std::string& proxyUrl)
{
    // With a proxy every URL is one server, whatever its host.
    if (!proxyUrl.empty())
        return "proxy " + proxyUrl;
    std::string host;
    std::string port;
    // A URL that does not parse is its own key, unresolved.
    if (!hostAndPort(url, host, port))
        return url;
    Resolver resolver;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto it = m_resolved.find(host);
        // Resolved at 1000 and asked at 301000: 300000 is not below 300000, so it resolves again.
        // A failed resolution is cached too and yields the host name.
        if (it != m_resolved.end() && m_clock() - it->second.atMs < kResolvedForMs)
            return (it->second.address.empty() ? host : it->second.address) + ":" + port;
        resolver = m_resolver;
    }
    // Resolved outside the lock: a slow name server holds up only this request.
    std::string address = resolver(host);
    // An IPv6 address is bracketed so the port suffix stays apart, as "[::1]:443".
    if (address.find(':') != std::string::npos)
        address = "[" + address + "]";
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Two threads may resolve one host at once; the later write wins.
        m_resolved[host] = {address, m_clock()};
    }
    return (address.empty() ? host : address) + ":" + port;
}

ServerGate::Server& ServerGate::serverLocked(const std::string& server)
{
    // A server seen for the first time starts with allowed 0, set to the limit here; a lowered
    // limit also clamps allowed down.
    Server& s = m_servers[server];
    if (s.allowed <= 0 || s.allowed > m_policy.limit)
        s.allowed = m_policy.limit;
    return s;
}

std::int64_t ServerGate::tryEnter(const std::string& server)
{
    return admit(server, nullptr);
}

std::int64_t ServerGate::admit(const std::string& server, bool* backingOff)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Server& s = serverLocked(server);
    const std::int64_t now = m_clock();
    if (backingOff)
        *backingOff = now < s.resumeAtMs;
    // A back-off wait is its remaining time, which enter compares with the patience.
    if (now < s.resumeAtMs)
        return s.resumeAtMs - now;
    if (s.inFlight >= s.allowed)
        return kWaitStepMs;
    s.inFlight += 1;
    return 0;
}

GateEntry ServerGate::enter(const std::string& server, const std::atomic<bool>* stop, std::atomic<bool>* waiting,
                            std::int64_t patienceMs)
{
    GateEntry entry = GateEntry::Stopped;
    bool waited = false;
    // When the stop is already true, no admission is tried and no slot is taken.
    while (!(stop && stop->load())) {
        bool backingOff = false;
        const std::int64_t waitMs = admit(server, &backingOff);
        if (waitMs == 0) {
            entry = GateEntry::Entered;
            break;
        }
        // Patience applies only to back-off: a full server is always waited for. Back-off with
        // 20000 ms left and patience 3000 gives HeldBack at once.
        if (backingOff && patienceMs >= 0 && waitMs > patienceMs) {
            entry = GateEntry::HeldBack;
            break;
        }
        if (!waited && waiting)
            waiting->store(true);
        waited = true;
        // Woken early when a slot comes back or the limit changes.
        std::unique_lock<std::mutex> lock(m_mutex);
        // Sleeps at most 50 ms even through a long back-off, so the stop flag keeps being polled.
        m_changed.wait_for(lock, std::chrono::milliseconds(std::min(waitMs, kWaitStepMs)));
    }
    // Cleared only by the call that set it.
    if (waited && waiting)
        waiting->store(false);
    return entry;
}

std::string ServerGate::leave(const std::string& server, ServerSignal signal, std::int64_t startedAtMs,
                              std::int64_t retryAfterMs, std::string_view why)
{
    std::string note;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Server& s = serverLocked(server);
        // Never below zero, even for a leave without a matching entry.
        s.inFlight = std::max(0, s.inFlight - 1);
        const std::int64_t now = m_clock();
        if (signal == ServerSignal::Good) {
            s.busyStreak = 0;
            s.failingSinceMs = -1;
            // With recoverAfter 8, climbing from 1 back to 4 allowed takes 24 good answers in a
            // row.
            if (s.allowed < m_policy.limit && ++s.goodStreak >= m_policy.recoverAfter) {
                s.allowed += 1;
                s.goodStreak = 0;
            }
        } else if (signal == ServerSignal::Busy) {
            // A streak of busy signals nobody added to for a while is over: the next one starts anew.
            if (s.failingSinceMs < 0 || now - s.lastBusyMs > kStreakGapFactor * m_policy.backoffMaxMs)
                s.failingSinceMs = now;
            s.lastBusyMs = now;
        }
        // slowedAtMs starts at -1, so the first busy signal always counts; a Nothing signal only
        // frees the slot.
        if (signal == ServerSignal::Busy && startedAtMs >= s.slowedAtMs) {
            // A request sent before the last slow-down is part of that episode; only later ones count.
            s.goodStreak = 0;
            s.busyStreak += 1;
            // Doublings stop at 16 so the shift stays bounded. Base 1000: streak 1 gives 1000, 3
            // gives 4000, 7 gives 64000, capped at 60000.
            const int doublings = std::min(s.busyStreak - 1, 16);
            std::int64_t delay = std::min(m_policy.backoffMaxMs, m_policy.backoffBaseMs << doublings);
            // Full jitter between half and all of it, so many clients of one server do not come back together.
            delay = delay / 2 + std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(0, delay / 2))(m_rng);
            // A longer Retry-After wins, capped: 900000 is taken as 600000.
            delay = std::max(delay, std::min(retryAfterMs, m_policy.retryAfterMaxMs));
            // 4 becomes 2, then 1, never 0.
            s.allowed = std::max(1, s.allowed / 2);
            // A later resume time already set is kept.
            s.resumeAtMs = std::max(s.resumeAtMs, now + delay);
            s.slowedAtMs = now;
            note = "服务器 " + server + " 忙" + (why.empty() ? std::string() : "（" + std::string(why) + "）") +
                   "，放慢发送：" + secondsText(delay) + " 秒后再发，同时请求数降为 " + std::to_string(s.allowed);
        }
    }
    m_changed.notify_all();
    return note;
}

ServerState ServerGate::state(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ServerState out;
    const auto it = m_servers.find(server);
    out.allowed = m_policy.limit;
    if (it == m_servers.end())
        return out;
    out.inFlight = it->second.inFlight;
    // allowed 0, or above a lowered limit, is reported as the limit.
    out.allowed = it->second.allowed > 0 ? std::min(it->second.allowed, m_policy.limit) : m_policy.limit;
    out.busyStreak = it->second.busyStreak;
    out.resumeAtMs = it->second.resumeAtMs;
    out.failingSinceMs = it->second.failingSinceMs;
    return out;
}

bool ServerGate::streakOnLocked(const std::string& server) const
{
    const auto it = m_servers.find(server);
    // The same staleness rule leave uses: with backoffMaxMs 60000, a streak last fed over 120000
    // ms ago is over.
    return it != m_servers.end() && it->second.failingSinceMs >= 0 &&
           m_clock() - it->second.lastBusyMs <= kStreakGapFactor * m_policy.backoffMaxMs;
}

bool ServerGate::failing(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return streakOnLocked(server);
}

std::int64_t ServerGate::failingForMs(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!streakOnLocked(server))
        return 0;
    const Server& s = m_servers.at(server);
    // From the first busy signal to the last, not to now; a single busy signal spans 0.
    return s.lastBusyMs - s.failingSinceMs;
}

void ServerGate::forgetStreaks()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Only the streak start is cleared; resumeAtMs, allowed and busyStreak stay.
    for (auto& [name, s] : m_servers)
        s.failingSinceMs = -1;
}

bool ServerGate::givenUp(const std::string& server) const
{
    // Takes the lock twice; a streak of length 0 is never given up.
    const std::int64_t failing = failingForMs(server);
    return failing > 0 && failing >= policy().giveUpAfterMs;
}

ServerGate& processGate()
{
    // Created on first use and never deleted, so it stays valid during process exit.
    static ServerGate* gate = new ServerGate;
    return *gate;
}

} // namespace sq
