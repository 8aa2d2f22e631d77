// Drip publishing with 1 000 sites: how long planning a day takes (drawing every site's count and
// times and keeping them in the plan file), and the CPU time the drip loop spends over an idle hour
// (no slot due), on a stepped clock whose waits return at once.

#include "drip/DripLoop.h"
#include "drip/DripPlanStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSites = 1000;
constexpr int kOffset = 8 * 3600;
constexpr int kDay = 20801; // 2026-12-14

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<sq::DripSite> sites()
{
    std::vector<sq::DripSite> out;
    for (int i = 0; i < kSites; ++i) {
        sq::DripSite s;
        s.row = i;
        s.domain = "site" + std::to_string(i) + ".test";
        s.user = "admin";
        // A mix of windows, one in five across midnight.
        s.rule = i % 5 == 0 ? sq::DripRule{true, 2, 5, 21 * 60, 1 * 60} : sq::DripRule{true, 3, 6, 8 * 60, 20 * 60 + 30};
        out.push_back(s);
    }
    return out;
}

struct NoPublisher : sq::DripPublisher {
    int published = 0;
    void publish(const std::vector<int>& rows) override { published += static_cast<int>(rows.size()); }
};

} // namespace

int main()
{
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "sq-drip-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    const std::vector<sq::DripSite> all = sites();

    // Planning a day for every site, kept in one transaction; the median of seven days.
    std::vector<double> ms;
    {
        sq::DripPlanStore store;
        if (!store.open(dir)) {
            std::fprintf(stderr, "plan file: %s\n", store.error().c_str());
            return 1;
        }
        sq::SteppedDripClock clock(sq::fixedOffsetMoment(kDay, 0, kOffset), kOffset);
        std::mt19937_64 rng(1);
        for (int d = 0; d < 7; ++d) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<sq::DripDayPlan> plans;
            plans.reserve(all.size());
            for (const sq::DripSite& s : all) {
                sq::DripPlanSource source;
                plans.push_back(sq::dripPlanFor(store, clock, s, kDay + d, clock.now(), rng, source));
            }
            std::vector<const sq::DripDayPlan*> toSave;
            for (const auto& p : plans)
                toSave.push_back(&p);
            if (!store.save(toSave)) {
                std::fprintf(stderr, "plan file: %s\n", store.error().c_str());
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(ms.begin(), ms.end());

    // The loop over an idle hour (02:00 to 03:00, no window open), after it planned the day at
    // midnight; the publish ledger of the run directory is asked as in a real run.
    double idleCpu = 0;
    int wakes = 0;
    int published = 0;
    {
        sq::DripPlanStore store;
        store.open(dir);
        sq::SteppedDripClock clock(sq::fixedOffsetMoment(kDay + 10, 0, kOffset), kOffset);
        sq::LedgerPublishedCount counted(dir);
        NoPublisher publisher;
        sq::DripLoop loop(clock, store, counted, publisher, {});
        loop.setSites(all);
        loop.run(sq::fixedOffsetMoment(kDay + 10, 2 * 60, kOffset));
        const int wakesBefore = clock.waits();
        const double before = cpuSeconds();
        loop.run(sq::fixedOffsetMoment(kDay + 10, 3 * 60, kOffset));
        idleCpu = cpuSeconds() - before;
        wakes = clock.waits() - wakesBefore;
        published = publisher.published;
    }
    fs::remove_all(dir);
    std::printf("BENCH drip.plan1000 %.2f ms\n", ms[ms.size() / 2]);
    std::printf("BENCH drip.idleCpuPerHour %.4f s\n", idleCpu);
    std::fprintf(stderr, "(idle hour: %d wakes, %d publications before it)\n", wakes, published);
    return 0;
}
