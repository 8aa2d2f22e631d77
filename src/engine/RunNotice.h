#pragma once
// The notice at the end of a group update: a JSON summary (counts, the sites that failed and why,
// the sites that failed several runs in a row, the run id and the report's path) sent by POST to the
// webhook address of the run options. One request with a time-out and at most one retry (after no
// answer or a server error), so a dead receiver never holds a run up for long or gets a storm of
// requests. The address may carry secrets (user:password@, a key in the query): logs only ever show
// it without them. A notice that fails is a log line; it never fails the run.

#include "support/Utf8Text.h"

#include <string>
#include <vector>

namespace sq {

struct RunContext;
struct RunSummary;

constexpr double kWebhookTimeoutSeconds = 10;
// A site failing this many runs in a row is named in the notice's "streakSites".
constexpr int kFailureStreakAlarm = 3;

struct RunNotice {
    std::string runId;
    std::string started, ended; // "Y-M-D h:m:s"
    int published = 0, failed = 0, unclear = 0, skipped = 0, sitesFailed = 0;
    bool stopped = false;
    Utf8Text reportPath;
    std::string problem;    // the ledger failure that ended the run, if any
    struct Site {
        std::string site;   // domain(user)
        int failed = 0;
        std::string reason; // the site's last error
        int streak = 0;     // runs in a row the site failed, this one included
    };
    std::vector<Site> failedSites;
};

// The notice of the run that just ended in ctx (its report already written).
RunNotice collectRunNotice(const RunContext& ctx, const RunSummary& summary, const std::string& runId,
                           const std::string& started);

// The JSON document (UTF-8): {"event":"run-finished", "runId", "started", "ended", "published",
// "failed", "unclear", "skipped", "sitesFailed", "stopped", "reportPath", "problem",
// "failedSites":[{"site","failed","reason","streak"}], "streakSites":[names with streak >= alarm]}.
std::string runNoticeJson(const RunNotice& notice);

// The address as logs may show it: scheme, host, port and path; no user, password, query or fragment.
std::string redactedUrl(const std::string& url);

// POSTs the JSON (Content-Type application/json). Empty when the receiver answered 2xx, else why
// not, in words that never contain the address's secrets.
std::string postWebhook(const std::string& url, const std::string& json, double timeoutSeconds = kWebhookTimeoutSeconds);

// At the end of a run: when the run options name a webhook, sends the notice and logs the outcome.
void notifyRunEnd(RunContext& ctx, const RunSummary& summary, const std::string& runId, const std::string& started);

} // namespace sq
