#pragma once
// What the publish ledger means for one site's articles during a run: whether an article may be
// sent at all, one ledger row per attempt, and what an answer that never came means. Used by the
// site worker on the site's own thread. No request goes out unrecorded: when the ledger cannot be
// read or written, the site stops before sending (one log line with SQLite's reason), and the run
// counts as failed (PublishLedger::failedSinceRunBegan).

#include "cms/SiteMaintenance.h"
#include "ledger/PublishLedger.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sq {

struct ArticleDraft;
struct RunContext;

enum class LedgerVerdict {
    Send,      // no earlier attempt stands in the way
    Skip,      // on the site already, or its fate is unknown: not sent now (one log line written)
    NotWanted, // a retry of the previous run's failures, and this article is not one of them
    Stop       // the ledger cannot be read: the site stops here (one log line written)
};

class SiteLedger {
public:
    // Site index i is 1-based.
    SiteLedger(RunContext& ctx, int i);

    // Before an article file is prepared. An article already on the site is skipped (with the
    // "不重复发布" option, or always when its file should have been deleted: it is deleted now). An
    // article whose last attempt was still out or unclear is looked for in the site's article index:
    // found, it is recorded as posted and skipped; missing, it is sent again; when the index cannot
    // be read it waits for the next run.
    // fileBytes are the article file's bytes (null when it could not be read). In a dry run with the
    // ledger open for reading (RunContext::ledgerReadOnly) the same skips apply, but nothing is written
    // or deleted, and an article of unclear fate is skipped without a look at the site.
    LedgerVerdict check(const std::string& path, const std::string* fileBytes);

    // A new attempt of the article prepared in draft, committed before its request goes out, under the
    // title as the back end stores it (storedTitle), which finds it in the site's index later. False
    // when it could not be written (logged): the request must not go out, and the site stops.
    bool beginAttempt(const ArticleDraft& draft, const std::string& storedTitle, const std::string& fileName);
    // The attempt was refused; the reason comes from the answer.
    void failed(const std::string& answer);
    // The attempt's request never reached the back end (its server turned it away or was not reached).
    void notSent();
    // The attempt's answer was lost (time-out, cut connection): the site's index decides. Found: the
    // caller treats the article as published. NotFound: the attempt failed. Unreadable: it is unclear.
    IndexLookup settleLostAnswer(const std::string& title);
    // The attempt was confirmed; address may be empty when the index did not show it.
    void posted(const std::string& address);

private:
    bool active() const;
    LedgerSite site() const;
    // The site's entry for the current article, kept in step with the rows written.
    LedgerBrief& known();
    void mark(LedgerState state);
    // The ledger could not be read or written: "what（SQLite's reason），consequence。" and what to do
    // is logged, and the reason kept as the site's last error for the run report.
    void trouble(const std::string& what, const std::string& consequence);
    // A state change after the request could not be written.
    void unrecorded();

    RunContext& m_ctx;
    int m_i;
    std::string m_hash;
    std::int64_t m_attempt = 0;
};

// What the user can do about the ledger's last failure (free space, a writable folder, the other
// program, or moving a damaged file aside), for log lines and the run's final message.
std::string ledgerAdvice(const PublishLedger& ledger, const std::filesystem::path& runDir);

// Deletes the file of a published article. A failure is logged with the file and the error, so a
// read-only folder never goes unnoticed. True when the file is gone.
bool deletePublishedFile(RunContext& ctx, int i, const std::string& path);

} // namespace sq
