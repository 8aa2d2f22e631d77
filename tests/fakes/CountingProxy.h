#pragma once
// A forward proxy stand-in on 127.0.0.1: it records the target of every request it receives (the
// absolute address a client sends to a proxy) and answers each one itself with "via proxy".

#include "LoopbackServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace sq::fakes {

class CountingProxy {
public:
    CountingProxy(); // listens at once, on a free port
    ~CountingProxy();
    CountingProxy(const CountingProxy&) = delete;
    CountingProxy& operator=(const CountingProxy&) = delete;

    // "http://127.0.0.1:<port>": what a proxy setting or variable takes.
    std::string address() const;
    std::vector<std::string> targets() const;

private:
    LoopbackServer m_http;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
};

} // namespace sq::fakes
