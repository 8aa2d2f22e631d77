#include "CountingProxy.h"

#include <httplib.h>

namespace sq::fakes {

CountingProxy::CountingProxy() : m_server(std::make_unique<httplib::Server>())
{
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_targets.push_back(req.target);
        }
        res.set_content("via proxy", "text/plain");
    };
    m_server->Get(".*", answer);
    m_server->Post(".*", answer);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CountingProxy::~CountingProxy()
{
    m_server->stop();
    m_thread.join();
}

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
