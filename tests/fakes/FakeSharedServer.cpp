/*
 * Each request is routed by its Host header to a site. It then passes an outage check, a bounded
 * wait for a free worker and a worker delay before its site handles it, and a lateness check may
 * then swap in the gateway's 504 page. One mutex guards the counters, the outage state and the
 * slow-request settings. A condition variable wakes queued requests when a worker frees up or the
 * server stops. siteFor reads m_sites without the lock, so sites must be added before requests
 * arrive.
 */
#include "FakeSharedServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>

namespace sq::fakes {

namespace {

std::string lowerHost(std::string s)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The gateway's own pages, as nginx writes them.
std::string gatewayPage(const std::string& statusLine)
{
    return "<html>\r\n<head><title>" + statusLine + "</title></head>\r\n<body>\r\n<center><h1>" + statusLine +
           "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

void gatewayAnswer(httplib::Response& res, int status, const std::string& statusLine)
{
    // Clearing the headers keeps a site's own headers off a 504 page that replaces its answer.
    res.headers.clear();
    res.status = status;
    res.set_content(gatewayPage(statusLine), "text/html");
}

} // namespace

FakeSharedServer::FakeSharedServer(FakeSharedServerOptions options) : m_options(options) {}

FakeSharedServer::~FakeSharedServer()
{
    stop();
}

FakeTwcms& FakeSharedServer::addSite(const std::string& hostName, FakeTwcmsOptions options)
{
    // All sites share m_guard, so wrong passwords from one address add up across the whole server.
    options.loginGuard = m_guard;
    options.maxFailedLogins = m_options.maxFailedLogins;
    options.lockoutSeconds = m_options.lockoutSeconds;
    auto site = std::make_unique<FakeTwcms>(std::move(options));
    FakeTwcms& added = *site;
    m_sites[lowerHost(hostName)] = std::move(site);
    return added;
}

std::string FakeSharedServer::domainOf(const std::string& hostName) const
{
    return hostName + ":" + std::to_string(m_port);
}

bool FakeSharedServer::start(int port)
{
    // Ignoring SIGPIPE keeps a write to a client that already closed its connection from ending
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    {
        std::lock_guard lock(m_mutex);
        // Clearing m_stopping lets a stopped server be started again.
        m_stopping = false;
    }
    auto server = std::make_unique<httplib::Server>();
    // The web server takes many connections at once (each client may keep two alive); the pool of
    // workers behind it is what is scarce.
    server->new_task_queue = [] { return new httplib::ThreadPool(160); };
    server->set_keep_alive_timeout(1);
    server->set_payload_max_length(64 * 1024 * 1024);
    routeEveryRequest(*server, [this](const httplib::Request& req, httplib::Response& res, std::string body) {
        handle(req, res, std::move(body));
    });
    const int bound = m_http.start(std::move(server), port);
    // A bound port of zero or less means the listen failed.
    if (bound <= 0)
        return false;
    m_port = bound;
    return true;
}

void FakeSharedServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The flag is set before notifying, so queued requests and worker delays both see it and end
    // at once.
    m_changed.notify_all();
    m_http.stop();
}

void FakeSharedServer::setSlowRequests(const std::string& part, int ms)
{
    std::lock_guard lock(m_mutex);
    m_slowPart = part;
    m_slowMs = ms;
}

void FakeSharedServer::setGatewayTimeoutMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_options.gatewayTimeoutMs = ms;
}

void FakeSharedServer::scheduleOutage(const std::string& part, int requests, int status, int downMs,
                                      const std::string& onlyFor)
{
    std::lock_guard lock(m_mutex);
    m_outage.part = part;
    m_outage.requestsBefore = requests;
    m_outage.status = status;
    m_outage.downMs = downMs;
    m_outage.onlyFor = onlyFor;
    m_outage.on = false;
    // A count of zero or less starts the outage now; otherwise handle counts matching requests
    // down to it.
    if (requests <= 0)
        beginOutageLocked();
}

void FakeSharedServer::beginOutageLocked()
{
    // -1 keeps the countdown in handle from starting the outage a second time.
    m_outage.requestsBefore = -1;
    m_outage.on = true;
    // A downMs of -1 makes until "now", but inOutageLocked never checks until when downMs is
    // negative, so that outage lasts until endOutage.
    m_outage.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, m_outage.downMs));
}

void FakeSharedServer::endOutage()
{
    std::lock_guard lock(m_mutex);
    m_outage.on = false;
    m_outage.requestsBefore = -1;
}

int FakeSharedServer::outageAnswers() const
{
    std::lock_guard lock(m_mutex);
    return m_outage.answers;
}

bool FakeSharedServer::inOutageLocked(const std::string& hostAndTarget)
{
    // A timed outage ends lazily, on the first request that arrives after until.
    if (m_outage.on && m_outage.downMs >= 0 && std::chrono::steady_clock::now() >= m_outage.until)
        m_outage.on = false;
    // For example, onlyFor "site1.localhost:" matches "site1.localhost:PORT/…" but not site2's
    // requests.
    const bool answers = m_outage.on && (m_outage.onlyFor.empty() || hostAndTarget.find(m_outage.onlyFor) != std::string::npos);
    m_outage.answers += answers ? 1 : 0;
    return answers;
}

int FakeSharedServer::badGatewayAnswers() const
{
    std::lock_guard lock(m_mutex);
    return m_badGateway;
}

int FakeSharedServer::gatewayTimeOuts() const
{
    std::lock_guard lock(m_mutex);
    return m_timedOut;
}

int FakeSharedServer::peakBusyWorkers() const
{
    std::lock_guard lock(m_mutex);
    return m_peakBusy;
}

int FakeSharedServer::failedLogins(const std::string& address) const
{
    return m_guard->failedLogins(address);
}

bool FakeSharedServer::lockedOut(const std::string& address) const
{
    return m_guard->lockedOut(address);
}

FakeTwcms* FakeSharedServer::siteFor(const httplib::Request& req)
{
    std::string host = lowerHost(req.get_header_value("Host"));
    // The port is stripped, so "Site7.localhost:8080" looks up "site7.localhost".
    if (const auto colon = host.rfind(':'); colon != std::string::npos)
        host.erase(colon);
    const auto it = m_sites.find(host);
    return it == m_sites.end() ? nullptr : it->second.get();
}

void FakeSharedServer::waitInterruptibly(std::unique_lock<std::mutex>& lock, int ms)
{
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void FakeSharedServer::handle(const httplib::Request& req, httplib::Response& res, std::string body)
{
    const auto arrived = std::chrono::steady_clock::now();
    FakeTwcms* site = siteFor(req);
    if (!site) {
        gatewayAnswer(res, 404, "404 Not Found");
        return;
    }
    int workMs = 0;
    int gatewayTimeoutMs = 0;
    {
        std::unique_lock lock(m_mutex);
        // Outage answers come before any worker accounting, so they never count as busy and never
        // reach a site.
        if (inOutageLocked(lowerHost(req.get_header_value("Host")) + req.target)) {
            const int status = m_outage.status;
            lock.unlock();
            gatewayAnswer(res, status, status == 502 ? "502 Bad Gateway" : "503 Service Temporarily Unavailable");
            return;
        }
        // With 4 workers and a backlog of 16, a 21st request arriving while 4 are busy and 16 wait
        // gets a 502 at once.
        if (m_busy >= m_options.workers) {
            if (m_queued >= m_options.backlog) {
                ++m_badGateway;
                lock.unlock();
                gatewayAnswer(res, 502, "502 Bad Gateway");
                return;
            }
            ++m_queued;
            m_changed.wait(lock, [this] { return m_stopping || m_busy < m_options.workers; });
            --m_queued;
        }
        ++m_busy;
        m_peakBusy = std::max(m_peakBusy, m_busy);
        workMs = !m_slowPart.empty() && req.target.find(m_slowPart) != std::string::npos ? m_slowMs : m_options.workMs;
        gatewayTimeoutMs = m_options.gatewayTimeoutMs;
        // wait_for releases the mutex during the delay, so other requests can queue; stop cuts the
        // delay short.
        waitInterruptibly(lock, workMs);
    }
    // The site is served outside the lock, so up to `workers` sites run at once.
    site->serve(req, res, std::move(body));
    bool late = false;
    {
        std::lock_guard lock(m_mutex);
        --m_busy;
        // Lateness counts from arrival, so time spent queued counts too. A 700 ms slow publish
        // against a 500 ms limit gets a 504 even though the site stored it.
        late = std::chrono::steady_clock::now() - arrived > std::chrono::milliseconds(gatewayTimeoutMs);
        m_timedOut += late ? 1 : 0;
        // Only requests that reached their site count toward a planned outage, and an empty part
        // matches every target.
        if (m_outage.requestsBefore > 0 && req.target.find(m_outage.part) != std::string::npos &&
            --m_outage.requestsBefore == 0)
            beginOutageLocked();
    }
    m_changed.notify_all();
    if (late)
        gatewayAnswer(res, 504, "504 Gateway Time-out");
}

} // namespace sq::fakes
