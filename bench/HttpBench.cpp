// Speed of the HTTP engine against an in-process server on 127.0.0.1: one site's requests in a row
// (connection reuse), and many sites publishing at once in threads of their own (the independent
// run mode), which shares the threaded transport's cookie store between all of them.
#include "net/HttpEngine.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace sq;
using Clock = std::chrono::steady_clock;

namespace {

// Converts the elapsed steady-clock span to fractional seconds; callers scale it to milliseconds
// or divide a request count by it.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    httplib::Server server;
    // A pool of 80 server threads is more than the 50 posting threads below, so each client
    // connection can be served while the others are open.
    server.new_task_queue = [] { return new httplib::ThreadPool(80); };
    server.set_tcp_nodelay(true);
    // A high keep-alive limit lets the 400 sequential gets of each mode stay on one reused
    // connection instead of being closed after a few requests.
    server.set_keep_alive_max_count(100000);
    const std::string page(4096, 'x');
    server.Get("/page", [&](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    server.Post("/publish", [](const httplib::Request& req, httplib::Response& res) {
        // Every publish answer sets a cookie, so each of the 2 000 posts also writes to the
        // engine's cookie store.
        res.set_header("Set-Cookie", "seen=" + std::to_string(req.body.size()) + "; Path=/");
        res.set_content("{\"code\":0}", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    // Listening runs on its own thread so main can act as the client; stop and join at the end end
    // it.
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    int failures = 0;
    // Each mode gets a fresh engine and 400 gets; a request counts as failed when its body is not
    // the 4 096-byte page.
    for (AccessMode mode : {AccessMode::Threaded, AccessMode::Component}) {
        HttpEngine engine;
        const int n = 400;
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            failures += engine.request(mode, base + "/page").body.size() != page.size();
        std::printf("BENCH http.sequential_get_%s %.3f ms\n", mode == AccessMode::Threaded ? "threaded" : "component",
                    secondsSince(start) * 1000.0 / n);
    }

    const int sites = 50;
    const int perSite = 40;
    std::atomic<int> bad{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int s = 0; s < sites; ++s) {
        // Each thread has its own engine but posts through the threaded transport; failures go to
        // the atomic counter because the threads run at once.
        workers.emplace_back([&] {
            HttpEngine engine;
            RequestOptions form;
            form.postText = "title=abc&body=" + std::string(3000, 'y');
            for (int i = 0; i < perSite; ++i) {
                if (!engine.requestThreaded(base + "/publish", form).received)
                    ++bad;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    const double elapsed = secondsSince(start);
    // The rate is all posts over the wall time: 50 sites × 40 = 2 000 requests divided by elapsed
    // seconds.
    std::printf("BENCH http.parallel_%dsites_posts %.0f requests/s\n", sites, sites * perSite / elapsed);

    server.stop();
    serving.join();
    // The server is stopped before this check, so a failing run still ends cleanly with exit code
    // 1.
    if (failures + bad > 0) {
        std::fprintf(stderr, "%d requests failed\n", failures + bad.load());
        return 1;
    }
    return 0;
}
