// fake-twcms: the fake TWCMS admin back end as a program, to try the desktop program and the
// command-line front end by hand. It listens on 127.0.0.1 only.
#include "FakeTwcms.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: fake-twcms [--port N] [--user U] [--password P] [--state DIR] [--gbk]\n"
                 "                  [--fault none|slow|timeout|http500|garbage|truncated|expired|noformhash|remoteimage|\n"
                 "                           gbk-utf8-header|drop-after-store]\n"
                 "                  [--slow-ms N] [--max-failures N] [--lockout-seconds N]\n");
}

bool parseFault(const std::string& s, sq::fakes::FakeFault& out)
{
    using F = sq::fakes::FakeFault;
    static const std::pair<const char*, F> names[] = {
        {"none", F::None},          {"slow", F::SlowAnswer},       {"timeout", F::TimeOut},
        {"http500", F::Http500},    {"garbage", F::Garbage},       {"truncated", F::Truncated},
        {"expired", F::ExpiredSession}, {"noformhash", F::NoFormHash}, {"remoteimage", F::RemoteImageFailure},
        {"gbk-utf8-header", F::GbkUnderUtf8Header}, {"drop-after-store", F::StoreThenDrop}};
    for (const auto& [name, fault] : names) {
        if (s == name) {
            out = fault;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    sq::fakes::FakeTwcmsOptions options;
    int port = 8080;
    int slowMs = -1;
    sq::fakes::FakeFault fault = sq::fakes::FakeFault::None;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--gbk") {
            options.gbk = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!hasValue) {
            usage();
            return 2;
        } else if (arg == "--port") {
            port = std::atoi(argv[++i]);
        } else if (arg == "--user") {
            options.user = argv[++i];
        } else if (arg == "--password") {
            options.password = argv[++i];
        } else if (arg == "--state") {
            options.stateDir = argv[++i];
        } else if (arg == "--slow-ms") {
            slowMs = std::atoi(argv[++i]);
        } else if (arg == "--max-failures") {
            options.maxFailedLogins = std::atoi(argv[++i]);
        } else if (arg == "--lockout-seconds") {
            options.lockoutSeconds = std::atoi(argv[++i]);
        } else if (arg == "--fault") {
            if (!parseFault(argv[++i], fault)) {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }

    sq::fakes::FakeTwcms server(options);
    server.setFault(fault);
    if (slowMs >= 0)
        server.setSlowAnswerMs(slowMs);
    if (!server.start(port)) {
        std::fprintf(stderr, "fake-twcms: cannot listen on 127.0.0.1:%d (the port is in use or not allowed)\n", port);
        return 1;
    }
    std::printf("fake-twcms listening on http://%s/ (admin path: any, e.g. /admin/index.php?u=index-login)\n",
                server.host().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
