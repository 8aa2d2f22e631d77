#pragma once
// A shared server of a site farm: one web server (as nginx) in front of one small pool of PHP
// workers (as PHP-FPM), serving many TWCMS sites told apart by the Host header, on one port of
// 127.0.0.1. What it does, as those two do:
//  - a request waits for one of `workers` workers; up to `backlog` requests wait, and one beyond
//    that is answered at once by the gateway with 502 and its "502 Bad Gateway" page (the pool's
//    listen queue is full: the back end never sees the request);
//  - a worker spends workMs on every request (slowMs on requests whose target contains slowPart),
//    then the site answers it and stores what it stores;
//  - a request that took longer than gatewayTimeoutMs from its arrival gets the gateway's 504 and
//    its "504 Gateway Time-out" page instead of the site's answer; what the site stored stays
//    stored. (A real gateway answers at the time-out while the worker goes on; the fake answers
//    once the worker is done, so the request's work is over when the client hears of it.)
//  - a host it does not serve gets the web server's 404 page;
//  - an outage (scheduleOutage): the web server answers every request at once with 502 (its pool of
//    workers is down) or 503 (it turns requests away), with its page; the sites see none of them;
//  - the sites share one login guard: wrong passwords from one address count for the server, and
//    its lock-out shuts that address out of every site of the server.
// Site names such as "site7.localhost" reach 127.0.0.1 without any name server (libcurl resolves
// "*.localhost" itself).

#include "FakeTwcms.h"
#include "LoopbackServer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sq::fakes {

struct FakeSharedServerOptions {
    int workers = 4;
    int backlog = 16;
    int workMs = 30;
    int gatewayTimeoutMs = 60000;
    int maxFailedLogins = 8; // of the shared login guard
    int lockoutSeconds = 900;
};

class FakeSharedServer {
public:
    explicit FakeSharedServer(FakeSharedServerOptions options = {});
    ~FakeSharedServer();
    FakeSharedServer(const FakeSharedServer&) = delete;
    FakeSharedServer& operator=(const FakeSharedServer&) = delete;

    // Listens on 127.0.0.1 (port 0 = any free port); false when the port cannot be had.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }

    // A site of the server answering for the host name (letter case ignored); its login guard is
    // the server's. Add sites before requests come.
    FakeTwcms& addSite(const std::string& hostName, FakeTwcmsOptions options = {});
    // "<host name>:<port>": what a site record takes as its domain.
    std::string domainOf(const std::string& hostName) const;

    // Requests whose target contains part keep their worker ms milliseconds (e.g. a slow publish).
    void setSlowRequests(const std::string& part, int ms);
    void setGatewayTimeoutMs(int ms);
    // Once `requests` requests whose target contains part have been answered by their site (0: at
    // once), the web server answers everything (only requests whose "host:port/target" contains
    // onlyFor, when given) with status (502 or 503) for downMs milliseconds (-1: until endOutage).
    void scheduleOutage(const std::string& part, int requests, int status, int downMs,
                        const std::string& onlyFor = {});
    void endOutage();

    // What the gateway answered by itself, and the most workers busy at once since the start.
    int badGatewayAnswers() const;
    int gatewayTimeOuts() const;
    int peakBusyWorkers() const;
    int outageAnswers() const;
    // Failed logins the server's guard counts for the address, and whether it is locked out.
    int failedLogins(const std::string& address) const;
    bool lockedOut(const std::string& address) const;

private:
    void handle(const httplib::Request& req, httplib::Response& res, std::string body);
    FakeTwcms* siteFor(const httplib::Request& req);
    void waitInterruptibly(std::unique_lock<std::mutex>& lock, int ms);

    FakeSharedServerOptions m_options;
    std::shared_ptr<FakeLoginGuard> m_guard = std::make_shared<FakeLoginGuard>();
    std::map<std::string, std::unique_ptr<FakeTwcms>> m_sites; // by lower-case host name
    LoopbackServer m_http;
    int m_port = 0;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    bool m_stopping = false;
    int m_busy = 0;
    int m_queued = 0;
    int m_peakBusy = 0;
    int m_badGateway = 0;
    int m_timedOut = 0;
    std::string m_slowPart;
    int m_slowMs = 0;
    struct Outage {
        std::string part;
        int requestsBefore = -1; // matching requests still to serve before it begins (-1: none planned)
        std::string onlyFor;
        int status = 503;
        int downMs = -1;
        bool on = false;
        std::chrono::steady_clock::time_point until;
        int answers = 0;
    } m_outage;
    // True (and counted) when the outage answers this request.
    bool inOutageLocked(const std::string& hostAndTarget);
    void beginOutageLocked();
};

} // namespace sq::fakes
