// Many sites on one shared server: 30 sites on a fake server with 4 PHP workers (a listen backlog of
// 16, 30 ms of work per request, as a small PHP pool answers), published once with 4 sites at once
// and once with all 30 at once, the per-server limit at its default. The server is the limit, so
// more sites at once cannot be faster; the figure says whether they are as fast, without failures.
//
// Figures: farm.rate4 and farm.rate30 (articles per second), farm.rateRatio = rate30 / rate4 (goal
// 0.9 or more), farm.failures = articles failed or unclear and sites given up, in both runs (goal
// 0), farm.badGateway = requests the server's gateway turned away (502).
//
// Usage: farm_bench [ARTICLES_PER_SITE]   (default 4)

#include "BenchSites.h"
#include "FakeSharedServer.h"
#include "app/SiteList.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSites = 30;

struct FarmRun {
    int published = 0;
    int failures = 0;
    int badGateway = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? published / seconds : 0.0; }
};

FarmRun runFarm(int atOnce, int perSite, const std::filesystem::path& dir)
{
    sq::fakes::FakeSharedServerOptions serverOptions;
    serverOptions.workers = 4;
    serverOptions.backlog = 16;
    serverOptions.workMs = 30;
    sq::fakes::FakeSharedServer server(serverOptions);
    for (int s = 0; s < kSites; ++s)
        server.addSite("site" + std::to_string(s) + ".localhost");
    if (!server.start()) {
        std::fprintf(stderr, "the shared server did not start\n");
        std::exit(1);
    }
    sq::SiteList list;
    for (int s = 0; s < kSites; ++s) {
        const auto folder = dir / ("site" + std::to_string(s));
        sq::bench::writeBenchArticles(folder, s, perSite);
        list.append(sq::bench::benchSite(server.domainOf("site" + std::to_string(s) + ".localhost"), folder));
    }
    sq::RunOptionValues values;
    values.independentMode = true;
    values.concurrentSites = atOnce;
    sq::RunOptions options(values);
    sq::NullRunSink sink;
    sq::RunController controller(list, nullptr, dir, options, sink);

    FarmRun run;
    const auto t0 = std::chrono::steady_clock::now();
    const sq::RunSummary summary = controller.run(false);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.published = summary.publishedTotal;
    run.failures = summary.failedTotal + summary.unclearTotal + summary.sitesFailed +
                   (kSites * perSite - summary.publishedTotal - summary.failedTotal - summary.unclearTotal);
    run.badGateway = server.badGatewayAnswers();
    server.stop();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int perSite = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 4;
    sq::setAdminAccessMode(sq::AccessMode::Component);
    const auto base = std::filesystem::temp_directory_path() / ("sq-farm-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    const FarmRun four = runFarm(4, perSite, base / "four");
    const FarmRun thirty = runFarm(kSites, perSite, base / "thirty");
    std::filesystem::remove_all(base);

    std::printf("BENCH farm.rate4 %.2f articles/s\n", four.rate());
    std::printf("BENCH farm.rate30 %.2f articles/s\n", thirty.rate());
    std::printf("BENCH farm.rateRatio %.3f ratio\n", four.rate() > 0 ? thirty.rate() / four.rate() : 0.0);
    std::printf("BENCH farm.failures %d count\n", four.failures + thirty.failures);
    std::printf("BENCH farm.badGateway %d count\n", four.badGateway + thirty.badGateway);
    return 0;
}
