#include "LoopbackServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>

namespace sq::fakes {

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer()
{
    stop();
}

int LoopbackServer::start(std::unique_ptr<httplib::Server> server, int port)
{
    if (m_server)
        return -1;
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int bound =
        port == 0 ? server->bind_to_any_port("127.0.0.1") : (server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        return -1;
    m_server = std::move(server);
    httplib::Server* raw = m_server.get();
    m_thread = std::thread([raw] { raw->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void LoopbackServer::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

} // namespace sq::fakes
