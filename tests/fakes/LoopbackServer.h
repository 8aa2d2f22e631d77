#pragma once
// The HTTP server of a fake peer on 127.0.0.1 and the thread that serves it.

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace sq::fakes {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds the server (port 0: any free port) and serves it on a thread of its own; returns the
    // port, or -1 when the port cannot be had. A port another process listens on is refused, not
    // shared: the library's default SO_REUSEPORT is replaced by SO_REUSEADDR alone, which still lets
    // a stopped fake take its own port back at once.
    int start(std::unique_ptr<httplib::Server> server, int port);
    // Stops serving and waits for the thread; nothing when not serving.
    void stop();
    bool serving() const { return m_server != nullptr; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

} // namespace sq::fakes
