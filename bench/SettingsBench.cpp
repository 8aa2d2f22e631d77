// Settings file speed: save and load of 5 000 site profiles, and one check mark written through to
// the 5 000-profile file in kept-open mode.

#include "app/CategoryTreeData.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

using namespace sq;
namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of this process: on a busy machine it shows what the wall-clock figure would be
// without waiting for the processor.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are joined into one fractional second count, so the save and load
    // processor times subtract directly.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void fillProfiles(SiteList& list, int count)
{
    for (int i = 0; i < count; ++i) {
        // Each profile starts from the form defaults and gets distinct text, Chinese multi-line
        // lists and a category tree, so its section has a realistic size.
        SiteProfile p = formDefaultProfile();
        p.domain = "www.site" + std::to_string(i) + ".example.com";
        p.user = "editor" + std::to_string(i % 7);
        p.password = "secret-" + std::to_string(i * 7919);
        p.keywordGroup = "关键词一\r\n关键词二\r\n关键词三\r\n长尾关键词" + std::to_string(i);
        p.tagGroup = "标签甲\r\n标签乙";
        p.bodyKeywordList = "正文词一\r\n正文词二\r\n正文词三";
        p.titleKeywordList = "最新\r\n热门\r\n推荐";
        p.articleDir = "/data/文章/站点" + std::to_string(i);
        p.updateCount = i % 50;
        std::vector<CategoryNode> tree;
        // Eight categories; c % 3 == 0 ticks only nodes 3 and 6, so the joined ticked ids come
        // from those two.
        for (int c = 1; c <= 8; ++c)
            tree.push_back({c > 4 ? 3 : -1, "栏目" + std::to_string(c) + "[" + std::to_string(c) + "]", 0, 0, c,
                            false, c % 3 == 0 ? kTicked : kUnticked, true});
        p.categoryTree = serializeCategoryTree(tree);
        p.categoryIds = joinCategoryIds(tickedCategoryIds(tree));
        list.append(p);
    }
}

} // namespace

int main()
{
    // A random suffix keeps runs that happen at the same time from sharing a folder.
    const fs::path dir = fs::temp_directory_path() / ("sq-settings-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const fs::path file = settingsFilePath(dir);
    constexpr int kProfiles = 5000;
    SiteList list;
    fillProfiles(list, kProfiles);
    list.currentIndex = 17;

    double saveSeconds = 0, loadSeconds = 0, resaveSeconds = 0, saveCpu = 0, loadCpu = 0;
    {
        SettingsStore store;
        store.open(file, StoreMode::KeptOpen);
        auto t0 = std::chrono::steady_clock::now();
        double c0 = cpuSeconds();
        saveSites(store, list);
        saveSeconds = secondsSince(t0);
        saveCpu = cpuSeconds() - c0;
        // A second save over the existing sections, with some values changed.
        for (int i = 0; i < kProfiles; i += 3)
            list.at(i).updateCount += 100;
        t0 = std::chrono::steady_clock::now();
        saveSites(store, list);
        resaveSeconds = secondsSince(t0);
    }
    {
        SettingsStore store;
        SiteList loaded;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        // Opening the file is inside the timed span, so reading it counts toward the load figure
        // along with loadSites.
        store.open(file, StoreMode::KeptOpen);
        loadSites(store, loaded);
        loadSeconds = secondsSince(t0);
        loadCpu = cpuSeconds() - c0;
        // Both the profile count and the last profile's domain must match, so a load that stops
        // early or shifts profiles fails the run.
        if (loaded.count() != kProfiles || loaded.at(4999).domain != list.at(4999).domain) {
            std::fprintf(stderr, "load gave %d profiles\n", loaded.count());
            return 1;
        }
    }
    std::vector<double> writes;
    {
        SettingsStore store;
        store.open(file, StoreMode::KeptOpen);
        for (int i = 0; i < 15; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            // Stepping by 997 modulo 5 000 spreads the 15 writes across the file: i = 0, 1, 2 give
            // sections 1, 998, 1995, and i = 6 wraps to 983.
            store.selectSection(profileSection(1 + (i * 997) % kProfiles));
            // The value alternates between true and false, so every write changes the stored mark.
            store.writeBool("启用", i % 2 == 0);
            writes.push_back(secondsSince(t0) * 1000);
        }
    }
    // After sorting, the 15 times give the median at index 7 and the slowest at the back.
    std::sort(writes.begin(), writes.end());
    std::printf("BENCH settings.save5000 %.3f s\n", saveSeconds);
    std::printf("BENCH settings.save5000.cpu %.3f s\n", saveCpu);
    std::printf("BENCH settings.resave5000 %.3f s\n", resaveSeconds);
    std::printf("BENCH settings.load5000 %.3f s\n", loadSeconds);
    std::printf("BENCH settings.load5000.cpu %.3f s\n", loadCpu);
    std::printf("BENCH settings.writeBool5000 %.1f ms\n", writes[writes.size() / 2]);
    std::printf("BENCH settings.writeBool5000.max %.1f ms\n", writes.back());
    // The error_code overload lets a failed cleanup pass without throwing.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
