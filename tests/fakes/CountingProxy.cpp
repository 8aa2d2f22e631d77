/*
 * Starts a loopback HTTP server that answers every GET and POST with "via proxy" and records each
 * request target under a mutex, so targets() can read the list while server threads append to it.
 */
#include "CountingProxy.h"

#include <httplib.h>

namespace sq::fakes {

CountingProxy::CountingProxy()
{
    auto server = std::make_unique<httplib::Server>();
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_targets.push_back(req.target);
        }
        res.set_content("via proxy", "text/plain");
    };
    server->Get(".*", answer);
    server->Post(".*", answer);
    // Port 0 lets the server bind any free port; address() uses the bound one.
    m_port = m_http.start(std::move(server), 0);
}

CountingProxy::~CountingProxy() = default;

std::string CountingProxy::address() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> CountingProxy::targets() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_targets;
}

} // namespace sq::fakes
