#pragma once
// The per-site job of a group update and the run-wide state the sites share.
//
// Site indexes are 1-based positions in the site list (index 0 is the run as a whole in the log).
// A run works on its own copies of the profiles, taken when it starts, so the window may edit and
// switch profiles meanwhile. A site's run state lives in its copy and in its SiteRun below; only
// the thread working for the site changes them (the stop flag excepted, which any thread may set).
// The few results the list keeps (remaining custom titles, failure streaks) are handed back
// through RunContext::results.

#include "app/SiteList.h"
#include "article/RunPools.h"
#include "cms/CmsSite.h"
#include "cms/SiteMaintenance.h"
#include "engine/LoginBudget.h"
#include "engine/PreviewWriter.h"
#include "engine/RunLog.h"
#include "engine/RunOptions.h"
#include "engine/RunProgress.h"
#include "engine/RunSink.h"
#include "engine/TakenFile.h"
#include "ledger/PublishLedger.h"
#include "net/HttpEngine.h"
#include "net/ServerGate.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace sq {

struct ArticleContext;
struct ArticleDraft;
struct PublishOutcome;
class SiteLedger;
class SettingsStore;
class TextServices;

// Run state of one site that other threads read, and the site's engine and admin session.
struct SiteRun {
    // A run waits out its servers' back-offs (a server that keeps failing is given up by time).
    explicit SiteRun(std::string sessionKey) : http(std::move(sessionKey))
    {
        http.setServerWaitFlag(&waitingForServer);
        http.setBackoffPatience(kWaitOutAnyBackoff);
    }
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> started{false};
    // True while one of the site's requests waits for its server's turn (the server has its limit
    // of requests in flight, or is slowed down after overload answers). Such a site does not count
    // against "同时站点数"; a progress display may show it as waiting.
    std::atomic<bool> waitingForServer{false};
    HttpEngine http;
    std::unique_ptr<CmsSite> cms;
    std::mt19937 rng;
    // Title pool slot of a site with an inline custom-title list (0 = none).
    int ownTitlePool = 0;
    // Logged in during this run (a site that never did gets no sitemap request).
    std::atomic<bool> loggedIn{false};
    // What did not go out, for the run report; written by the site's thread only.
    int failed = 0;
    int skipped = 0;
    int unclear = 0;
    int previews = 0;         // dry run: preview pages written
    bool lineBreakHintGiven = false; // the plain-text line-break hint was logged for this site
    bool pausedForServer = false;    // publishing waits for the site's server to answer again
    bool serverGivenUp = false;      // the site ended because its server gave no good answer for too long
    // The gate's clock at the first of the site's publications in a row that met no answer, a
    // gateway's page or a turned-away request (-1: none); the back end's own answer ends the row.
    std::int64_t troubleSinceMs = -1;
    bool siteFailed = false;  // settings incomplete or login impossible
    std::string lastError;
    // A retry of the previous run's failures: only these content hashes go out.
    bool retryOnlyFailed = false;
    std::set<std::string> retryHashes;
    // What the ledger knows of the site's articles, read at its first article and kept current.
    bool ledgerRead = false;
    std::unordered_map<std::string, LedgerBrief> ledgerArticles;
};

// What a run hands back to the front end's list for one row.
struct SiteResult {
    int row = 0;                          // 0-based row at the start of the run
    const SiteProfile* source = nullptr;  // the list's record at that row (compared, never followed)
    std::optional<std::string> customTitles; // the custom-title list a finished site left
    std::optional<int> failureStreak;        // carried over to the next run
};

struct RunContext {
    RunContext(SiteList& source, SettingsStore* store, std::filesystem::path runDir, RunOptions& options,
               RunSink& sink)
        : source(source), store(store), runDir(runDir), options(options), sink(sink), log(runDir, &sink),
          addressBook(runDir)
    {
    }

    // The front end's list: touched only on the thread that owns it (taking the copies, handing
    // results back), never by the run's threads.
    SiteList& source;
    // The run's own copies of the profiles (ticked ones whole, others by label only), and the list
    // records they were taken from. Replaced at the start of a run under sitesMutex.
    SiteList list;
    std::vector<const SiteProfile*> sources;
    SettingsStore* store;
    std::filesystem::path runDir;
    RunOptions& options;
    RunSink& sink;
    RunLog log;
    ArticleAddressBook addressBook;
    TextServices* services = nullptr;
    double requestTimeoutLimit = 0;

    // The publish ledger of the run directory; ledgerActive while it records this run.
    PublishLedger ledger;
    bool ledgerEnabled = true;
    bool ledgerActive = false;
    // A dry run reads the ledger (never writes it), so its previews leave out what the site has.
    bool ledgerReadOnly = false;
    bool noRepeat = true;
    // Dry run: previews are written instead of publishing.
    bool dryRun = false;
    // When not empty, the only article files of the run (internal text paths, in this order), in place
    // of every site's folder: a publication of given files.
    std::vector<std::string> givenFiles;
    std::unique_ptr<PreviewWriter> preview;

    bool independentMode = false;
    std::atomic<bool> stopAll{false};
    std::atomic<int> runningSiteCount{0};
    std::atomic<int> publishedTotal{0};
    // Wrong-password logins of this run per server (cleared when a run starts).
    LoginBudget loginBudget;
    // How far the run is, for the front ends and the end summary.
    RunProgress progress;
    // Woken when a site finishes, so the controller starts the next one at once.
    std::mutex finishedMutex;
    std::condition_variable siteFinished;

    // Guards the pools' entries, the list-file cache loading, failure records and the settings
    // writes of workers. Taken only in independent mode.
    std::mutex sharedLock;
    RunPools pools;
    // Title pools whose lines have been read in this run (same indexes as pools.titlePools).
    std::vector<bool> titlePoolLoaded;

    // Run state per site (index i - 1). Replaced at the start of a run under sitesMutex.
    mutable std::mutex sitesMutex;
    std::vector<std::unique_ptr<SiteRun>> sites;

    // Results waiting to be handed back to the list (RunController::applyResults).
    std::mutex resultsMutex;
    std::vector<SiteResult> results;
    void addResult(SiteResult result)
    {
        std::lock_guard<std::mutex> g(resultsMutex);
        results.push_back(std::move(result));
    }

    std::mutex* lockOrNull() { return independentMode ? &sharedLock : nullptr; }
};

class SiteWorker {
public:
    explicit SiteWorker(RunContext& ctx) : m_ctx(ctx) {}

    // Login and loading; attempt 0 in synchronous mode, 1..3 in independent mode. False when the
    // site cannot go on (it is finished then, or was finished before).
    bool prepare(int i, int attempt);
    // Prepares and publishes one article: takes the next file, checks the ledger, shapes the article,
    // sends it (with retries) and records the outcome. Files the ledger passes over do not count: the
    // next one follows in the same turn. False only when ten publications in a row failed (failures
    // of the site's server do not count: the site waits for it, and gives up when the server has
    // given no good answer for its policy's giveUpAfterMs).
    bool publishNext(int i, bool synchronous);
    // Ends the site's job (once per run).
    void finish(int i);
    // The body of an independent-mode worker thread.
    void runIndependent(int i);

    // The update limit of a site: the global count when ticked, else the site's own (0 = all).
    static int updateLimit(const SiteProfile& site, const RunOptionValues& options);

private:
    SiteProfile& profile(int i);
    SiteRun& run(int i);
    bool stopping(int i);
    bool logIn(int i, int attempt);
    void loadPools(int i);
    // The steps of one article file. What became of it:
    enum class FileStep {
        PassedOver,     // not for this run (the ledger's skip): the site may go on to its next file at once
        Done,           // nothing sent (no file left, an empty article, a preview, the site finished)
        Sent,           // sent: published, failed or of unclear fate
        TooManyFailures // failed, and ten publications in a row failed
    };
    FileStep publishOneFile(int i, const RunOptionValues& options);
    // The next file of the site's pool, taken; none when the files are used up or the site stops (it
    // is finished then).
    std::optional<TakenFile> takeFile(int i, const RunOptionValues& options);
    ArticleContext articleContext(int i);
    // Prepares the article of the file into draft; false when there is nothing to send.
    bool shape(int i, ArticleContext& actx, TakenFile& file, const std::string* bytes, ArticleDraft& draft);
    // Held: nothing reached the back end, and the site stops waiting for its server (a stop, or the
    // server is given up): the article was not sent.
    enum class Sent { Published, Failed, Unclear, NotRecorded, Held };
    // Sends the article, again with another alias or after a refusal or a lost answer, each attempt
    // recorded in the ledger first. An attempt whose answer was lost or not the back end's own is
    // settled by the site's article index before anything goes again.
    Sent sendWithRetries(int i, SiteLedger& ledger, ArticleDraft& draft, const RunOptionValues& options,
                         PublishOutcome& outcome);
    // Counts, logs and records what sending did, and gives the file and the custom title back when
    // the article may be sent again.
    FileStep record(int i, ArticleContext& actx, TakenFile& file, SiteLedger& ledger, const ArticleDraft& draft,
                    const PublishOutcome& outcome, Sent sent);
    void recordPublished(int i, const std::string& path, SiteLedger& ledger, const ArticleDraft& draft);
    // Counts and logs a failed article, with the back end's reason; true when ten failed in a row.
    bool recordFailure(int i, const ArticleDraft& draft, const PublishOutcome& outcome);
    void writePreview(int i, const ArticleDraft& draft, const RunOptionValues& options);
    // Logs why requests of the site failed, where the engine knows a reason (an answer too long).
    void logFailureNotes(int i);
    // The server of the site's requests, as the process gate groups them.
    std::string serverOf(int i);
    // After a request that did not reach the back end or went unanswered: true when the site may try
    // again (its requests wait for the server's back-off); the first such wait of a streak is logged
    // and shown. False on a stop or once the server is given up.
    bool waitForServer(int i);
    // An answer of the back end came: a paused site goes on (logged).
    void serverAnswered(int i);
    // A publication of the site met no answer, a gateway's page or a turned-away request: its row of
    // trouble begins (unless one is on).
    void troubleBegins(int i);
    // How long the site has waited for its server: 0 while its own publications are answered (another
    // site's failures never end it), else the longer of its row of trouble and the server's streak of
    // busy signals (other sites' good answers may keep that one short).
    std::int64_t serverTroubleMs(int i);
    // True once that reaches the gate policy's giveUpAfterMs.
    bool serverGivenUp(int i);
    // The site ends for a server that gave no good answer for too long, with the reason.
    void giveUpForServer(int i);

    RunContext& m_ctx;
};

} // namespace sq

namespace sq {

// Creates the slots of the run-wide pools for the ticked sites before any site starts (one article
// pool per distinct folder, one title pool per title file or inline list, the list files read once),
// so that the pool tables never grow while workers read them. Slots are filled by `prepare`.
void reservePoolSlots(RunContext& ctx);

} // namespace sq
