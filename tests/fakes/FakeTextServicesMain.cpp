// fake-text-services: the fake text services as a program, to try the text-service window and a
// group update by hand. It listens on 127.0.0.1 only; point the host settings of "外调接口" at the
// address it prints.
#include "FakeTextServices.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 8090;
    int delayMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--delay-ms" && i + 1 < argc) {
            delayMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: fake-text-services [--port N] [--delay-ms N]\n");
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    sq::fakes::FakeTextServices fake;
    if (!fake.start(port)) {
        std::fprintf(stderr, "fake-text-services: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    fake.setDelayMs(delayMs);
    const sq::fakes::FakeServiceKeys& k = fake.keys();
    std::printf("fake text services on %s\n", fake.baseUrl().c_str());
    std::printf("accepted credentials: Baidu %s / %s, iFlytek %s / %s, 5118 %s %s %s, Quenby %s\n",
                k.baiduApiKey.c_str(), k.baiduSecretKey.c_str(), k.iflytekAppId.c_str(), k.iflytekApiKey.c_str(),
                k.coreword5118Key.c_str(), k.swap5118Key.c_str(), k.rewrite5118Key.c_str(), k.quenbyKey.c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fake.stop();
    return 0;
}
