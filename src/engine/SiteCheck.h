#pragma once
// The pre-flight check of the ticked sites before a group update: for each site, connect and log
// in, read its categories and confirm that every category it will publish to still exists and takes
// articles, and confirm that its article folder holds matching files. One verdict per site: OK, or
// the first problem in words a user understands.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sq {

struct SiteList;
struct SiteProfile;

struct SiteCheckResult {
    int row = -1;      // 0-based position in the site list
    std::string label; // domain(user)
    bool ok = false;
    std::string problem; // empty when ok
};

struct SiteCheckOptions {
    int concurrency = 5;          // sites checked at the same time (below 1 counts as 1)
    double timeoutSeconds = 30;   // longest wait for any one request
    const std::atomic<bool>* stop = nullptr; // sites not yet started are left out once it turns true
    // Called for every verdict as it comes, from the checking threads (may be empty).
    std::function<void(const SiteCheckResult&)> onResult;
};

// Checks one site; profile is copied, so the list is not touched. Login failure pages are saved in
// runDir as a run's are.
SiteCheckResult checkSite(const SiteProfile& profile, const std::filesystem::path& runDir, double timeoutSeconds);

// Checks the ticked sites of the list (only the one at onlyRow when it is 0 or above), several at
// once. The verdicts come back in list order.
std::vector<SiteCheckResult> checkSites(const SiteList& list, const std::filesystem::path& runDir,
                                        const SiteCheckOptions& options, int onlyRow = -1);

// Why no TCP connection to the site's host and port can be made within timeoutMs: the name does not
// resolve, the connection is refused, or it times out. Empty when a connection can be made.
std::string connectionProblem(const SiteProfile& profile, int timeoutMs);

} // namespace sq
