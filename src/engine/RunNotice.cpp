/*
 * Builds and sends the end-of-run notice: collectRunNotice gathers the summary's counts and each
 * enabled failing site with its streak from recent reports, runNoticeJson turns that into JSON
 * text, and notifyRunEnd posts it through postWebhook and logs the outcome with the address passed
 * through redactedUrl. Nothing is sent for a dry run or an empty webhook address.
 */
#include "engine/RunNotice.h"

#include "engine/JsonText.h"
#include "engine/RunReports.h"
#include "engine/SiteWorker.h"
#include "engine/RunSink.h"
#include "net/HttpEngine.h"
#include "support/TextModel.h"
#include "support/TimeFormat.h"

namespace sq {

namespace {

// The streaks are read from this many newest reports.
constexpr std::size_t kStreakReports = 30;

// Internal text becomes UTF-8 first, then a quoted JSON string.
std::string utf8(const std::string& internal)
{
    return jsonString(toUtf8(internal));
}

} // namespace

RunNotice collectRunNotice(const RunContext& ctx, const RunSummary& summary, const std::string& runId,
                           const std::string& started)
{
    RunNotice n;
    n.runId = runId;
    n.started = started;
    n.ended = formatTime(TimeDateAndClock);
    n.published = summary.publishedTotal;
    n.failed = summary.failedTotal;
    n.unclear = summary.unclearTotal;
    n.skipped = summary.skippedTotal;
    n.sitesFailed = summary.sitesFailed;
    n.stopped = summary.stopped;
    n.reportPath = summary.reportPath;
    n.problem = summary.ledgerFailure;
    // Streaks are keyed by the site's row text, the same key looked up below; a site absent from
    // the recent reports gets streak 0.
    const std::map<std::string, int> streaks = failureStreaks(readRecentReports(ctx.runDir, kStreakReports));
    for (int i = 1; i <= ctx.list.count(); ++i) {
        const SiteProfile& site = ctx.list.at(i - 1);
        // ctx.sites runs parallel to the list, so row i-1 of both is the same site.
        const SiteRun& run = *ctx.sites[static_cast<std::size_t>(i - 1)];
        // Only enabled sites with a failed article or a site-level failure are named.
        if (!site.enabled || (run.failed == 0 && !run.siteFailed))
            continue;
        const auto streak = streaks.find(site.rowText());
        n.failedSites.push_back({site.rowText(), run.failed, run.lastError, streak == streaks.end() ? 0 : streak->second});
    }
    return n;
}

std::string runNoticeJson(const RunNotice& n)
{
    std::string out = "{\"event\":\"run-finished\",\"runId\":" + jsonString(n.runId) + ",\"started\":" +
                      jsonString(n.started) + ",\"ended\":" + jsonString(n.ended) +
                      ",\"published\":" + std::to_string(n.published) + ",\"failed\":" + std::to_string(n.failed) +
                      ",\"unclear\":" + std::to_string(n.unclear) + ",\"skipped\":" + std::to_string(n.skipped) +
                      ",\"sitesFailed\":" + std::to_string(n.sitesFailed) +
                      ",\"stopped\":" + (n.stopped ? "true" : "false") + ",\"reportPath\":" + jsonString(n.reportPath.bytes()) +
                      ",\"problem\":" + utf8(n.problem) + ",\"failedSites\":[";
    std::string streaks;
    for (std::size_t i = 0; i < n.failedSites.size(); ++i) {
        const RunNotice::Site& s = n.failedSites[i];
        out += std::string(i ? "," : "") + "{\"site\":" + utf8(s.site) + ",\"failed\":" + std::to_string(s.failed) +
               ",\"reason\":" + utf8(s.reason) + ",\"streak\":" + std::to_string(s.streak) + "}";
        // With the alarm at 3, a site whose streak is 3 is listed in streakSites, while one at 2
        // appears only in failedSites.
        if (s.streak >= kFailureStreakAlarm)
            streaks += (streaks.empty() ? "" : ",") + utf8(s.site);
    }
    return out + "],\"streakSites\":[" + streaks + "]}";
}

std::string redactedUrl(const std::string& url)
{
    std::string s = url.substr(0, url.find_first_of("?#"));
    const auto scheme = s.find("://");
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const auto pathStart = s.find('/', hostStart);
    // rfind takes the last '@' before the path, so a password containing '@' is removed whole and
    // an '@' inside the path is left alone.
    const auto at = s.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at != std::string::npos && at >= hostStart)
        s.erase(hostStart, at + 1 - hostStart);
    return s;
}

std::string postWebhook(const std::string& url, const std::string& json, double timeoutSeconds)
{
    RequestOptions options;
    options.postBytes = json;
    options.contentType = "application/json; charset=utf-8";
    options.timeoutSeconds = timeoutSeconds;
    std::string problem;
    // Each attempt uses a fresh HttpEngine; the problem of the last attempt made is what gets
    // returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HttpEngine http;
        const HttpAnswer answer = http.requestThreaded(url, options);
        if (answer.received && answer.status >= 200 && answer.status < 300)
            return {};
        if (answer.received) {
            problem = "接收方回答 HTTP " + std::to_string(answer.status);
            if (answer.status < 500) // refused: sending the same again will not help
                break;
        } else {
            // The engine's note names the address; only its reason is kept.
            const std::string& note = answer.failureNote;
            // Keeps only the text between the first opening and the last closing full-width
            // bracket; a note without both gives the bare no-answer text.
            const auto open = note.find("（"), close = note.rfind("）");
            problem = open != std::string::npos && close != std::string::npos && close > open
                          ? "没有应答（" + note.substr(open + 2, close - open - 2) + "）"
                          : std::string("没有应答");
        }
    }
    return problem;
}

void notifyRunEnd(RunContext& ctx, const RunSummary& summary, const std::string& runId, const std::string& started)
{
    // The address is read from a fresh snapshot, so the value current at the run's end is the one
    // used.
    const std::string url = ctx.options.snapshot().webhookUrl;
    if (url.empty() || ctx.dryRun) // a dry run sends nothing anywhere
        return;
    // Each attempt uses the default timeout, kWebhookTimeoutSeconds.
    const std::string problem = postWebhook(url, runNoticeJson(collectRunNotice(ctx, summary, runId, started)));
    // Both outcomes go to the log as global lines (site index 0); a failure never changes the
    // summary.
    if (problem.empty())
        ctx.log.write("运行结果已通知 " + fromUtf8(redactedUrl(url)), 0);
    else
        ctx.log.write("运行结果通知没有送到 " + fromUtf8(redactedUrl(url)) + "：" + problem + "（不影响本次更新）", 0);
}

} // namespace sq
