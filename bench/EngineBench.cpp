// Group update throughput: independent mode, 50 sites at once, intervals 0, 20 000 small articles,
// against fake back ends with instant answers. The fakes run in a child process, so the CPU time
// and peak memory measured here are the publisher's own. For comparison the same request mix per
// article (publish post + article index fetch, after one login per site) is sent by a bare HTTP
// client, which gives the rate of the fake back ends themselves. The publisher keeps its publish
// ledger, as the product runs (the ledger's share of a shaped article's cost is measured by the
// engine load benchmark).

#include "BenchSites.h"
#include "FakeTwcms.h"
#include "app/SiteList.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"

#include <httplib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSites = 50;
// 20 000 articles in all unless the first argument gives another total (for quick looks).
int kArticles = 20000;
int kPerSite = kArticles / kSites;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Child: serves 2 x kSites fakes until the parent closes its end of the control pipe.
[[noreturn]] void serveFakes(int portsOut, int controlIn)
{
    std::vector<std::unique_ptr<sq::fakes::FakeTwcms>> fakes;
    for (int i = 0; i < 2 * kSites; ++i) {
        auto f = std::make_unique<sq::fakes::FakeTwcms>();
        if (!f->start())
            _exit(3);
        f->setRecording(false);
        const int port = f->port();
        if (write(portsOut, &port, sizeof port) != sizeof port)
            _exit(3);
        fakes.push_back(std::move(f));
    }
    close(portsOut);
    char c;
    while (read(controlIn, &c, 1) > 0) {
    }
    for (auto& f : fakes)
        f->stop();
    _exit(0);
}

// The bare client: login, then per article the publish post and the index fetch.
void rawSite(int port, std::atomic<int>& done)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    auto login =
        client.Post("/admin/index.php?u=index-login", "FORM_HASH=083d2a4ee6588f55&username=admin&password=admin888",
                    "application/x-www-form-urlencoded");
    if (!login)
        return;
    std::string cookie = login->get_header_value("Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));
    const httplib::Headers headers = {{"Cookie", cookie}};
    for (int n = 0; n < kPerSite; ++n) {
        const std::string body = "cid=2&title=%E6%96%87%E7%AB%A0" + std::to_string(n) +
                                 "&content=%3Cp%3E%E6%AD%A3%E6%96%87%3C%2Fp%3E&alias=&tags=&author=%E4%BD%9C%E8%80%85"
                                 "&source=&views=10&iscomment=0&seo_keywords=&seo_description=&isremote=0";
        if (!client.Post("/admin/index.php?u=article-add-ajax-1", headers, body, "application/x-www-form-urlencoded"))
            return;
        if (!client.Get("/admin/index.php?u=article-index&r=1", headers))
            return;
        done.fetch_add(1);
    }
    client.Post("/admin/index.php?u=sitemap-index-ajax-1", headers, "", "application/x-www-form-urlencoded");
}

struct PublisherRun {
    int published = 0;
    double seconds = 0;
    double cpu = 0;
    double rate() const { return seconds > 0 ? published / seconds : 0.0; }
    double cpuPerArticle() const { return published ? cpu * 1000.0 / published : 0.0; }
};

// One group update over kSites sites of perSite articles each.
PublisherRun runPublisher(const std::vector<int>& ports, const std::filesystem::path& dir, const std::string& tag,
                          int perSite)
{
    sq::SiteList list;
    for (int s = 0; s < kSites; ++s) {
        const auto folder = dir / tag / ("site" + std::to_string(s));
        sq::bench::writeBenchArticles(folder, s, perSite, " (" + tag + ")");
        list.append(sq::bench::benchSite("127.0.0.1:" + std::to_string(ports[static_cast<std::size_t>(kSites + s)]),
                                         folder));
    }
    sq::RunOptionValues values;
    values.independentMode = true;
    values.concurrentSites = kSites;
    values.cycleIntervalSeconds = 0;
    sq::RunOptions options(values);
    sq::NullRunSink sink;
    sq::RunController controller(list, nullptr, dir, options, sink);

    PublisherRun run;
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    run.published = controller.run(false).publishedTotal;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpu = cpuSeconds() - cpu0;
    if (run.published != perSite * kSites)
        std::fprintf(stderr, "%s: published %d of %d articles\n", tag.c_str(), run.published, perSite * kSites);
    // Outside the measure: every article published must be in the ledger as posted.
    sq::PublishLedger check;
    const std::size_t posted = check.open(dir) ? check.postedAttempts().size() : 0;
    if (posted != static_cast<std::size_t>(run.published))
        std::fprintf(stderr, "%s: the ledger holds %zu posted attempts for %d articles published\n", tag.c_str(),
                     posted, run.published);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::atoi(argv[1]) >= kSites) {
        kPerSite = std::atoi(argv[1]) / kSites;
        kArticles = kPerSite * kSites;
    }
    int portsPipe[2], controlPipe[2];
    if (pipe(portsPipe) != 0 || pipe(controlPipe) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(portsPipe[0]);
        close(controlPipe[1]);
        serveFakes(portsPipe[1], controlPipe[0]);
    }
    close(portsPipe[1]);
    close(controlPipe[0]);
    std::vector<int> ports;
    int port = 0;
    while (read(portsPipe[0], &port, sizeof port) == sizeof port)
        ports.push_back(port);
    if (ports.size() != 2 * kSites) {
        std::fprintf(stderr, "fake back ends did not start\n");
        return 1;
    }

    // The bare rate of the back ends (first half of the fakes).
    std::atomic<int> rawDone{0};
    auto t0 = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        for (int s = 0; s < kSites; ++s)
            threads.emplace_back(rawSite, ports[static_cast<std::size_t>(s)], std::ref(rawDone));
        for (auto& t : threads)
            t.join();
    }
    const double rawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rawRate = rawDone.load() / rawSeconds;

    // The publisher (second half of the fakes).
    const auto dir = std::filesystem::temp_directory_path() / ("sq-engine-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    sq::setAdminAccessMode(sq::AccessMode::Component);
    const PublisherRun publisher = runPublisher(ports, dir, "run", kPerSite);

    close(controlPipe[1]);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(dir);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("BENCH engine.articlesPerSecond %.1f /s\n", publisher.rate());
    std::printf("BENCH engine.rawRatePerSecond %.1f /s\n", rawRate);
    std::printf("BENCH engine.ratio %.2f x\n", publisher.rate() / rawRate);
    std::printf("BENCH engine.cpuPerArticle %.3f ms\n", publisher.cpuPerArticle());
    std::printf("BENCH engine.peakRss %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
