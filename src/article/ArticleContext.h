#pragma once
// What every article step gets: the site with its run state, the site's random generator, the run's
// shared lock and pools, the log, the text services. The article being prepared is an ArticleDraft
// (ArticleDraft.h) handed to each step.

#include "app/SiteProfile.h"
#include "article/ArticleDraft.h"
#include "article/RunPools.h"
#include "article/TextServices.h"

#include <functional>
#include <mutex>
#include <random>
#include <string>

namespace sq {

struct ArticleContext {
    SiteProfile& site;
    int siteIndex = 0;
    // One properly seeded generator per site and run; every uniform draw of the steps uses it.
    std::mt19937& rng;
    RunPools& pools;
    // The run's shared lock in independent mode; nullptr in synchronous mode.
    std::mutex* sharedLock = nullptr;
    // Writes one run-log line for this site.
    std::function<void(std::string)> log;
    // nullptr: no outside text service is available.
    TextServices* services = nullptr;
    // True when the run or this site was asked to stop; not set: never.
    std::function<bool()> stopRequested;

    void write(std::string message) const
    {
        if (log)
            log(std::move(message));
    }
    bool stopping() const { return stopRequested && stopRequested(); }
    // What a text-service call of this site gets: its index, log, the shared lock and the stop state.
    TextServiceCall serviceCall() const
    {
        return {siteIndex, log, sharedLock, [this] { return stopping(); }, nullptr};
    }
};

// Runs f under the shared lock when there is one.
template <typename F>
auto withSharedLock(const ArticleContext& ctx, F&& f)
{
    if (!ctx.sharedLock)
        return f();
    std::lock_guard<std::mutex> guard(*ctx.sharedLock);
    return f();
}

} // namespace sq
