#pragma once
// The publish ledger: the durable fate of every publication attempt, kept in an SQLite file in the
// run directory, so that an article is never sent twice to a site that already holds it, whatever
// happened to the process or the connection.
//
// One row per attempt: the site (domain + user), the article (content hash of the file's bytes,
// file name, title), the run (id and start time) and a state:
//   sending  written before the request goes out;
//   posted   the back end confirmed it (or it was found in the site's article index later);
//   failed   the back end refused it (the reason line kept);
//   unclear  the answer was lost, or the process ended while the row said sending;
//   withdrawn a posted article taken back (deleted on the site, or no longer there): it may go again.
// Every state change is one short SQLite transaction, committed before the call returns: a new
// attempt (`sending`) is committed before beginAttempt returns, so no request ever goes out
// unrecorded, and posted / failed / unclear are committed as soon as they are known. The database
// runs in WAL mode with synchronous=NORMAL: a commit survives any end of the process; only a power
// cut can take back the last commits, and then the rows stay `sending` (or at their earlier state),
// which the next run settles from the site's article index like any answer it never saw.
// While open, the file belongs to this connection alone (exclusive locking): a second process on the
// same run directory cannot open it. Safe to use from several threads. Texts in and out are internal
// text; error() is SQLite's own message.

#include "ledger/SqliteDb.h"
#include "support/Utf8Text.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sq {

enum class LedgerState : int { Sending = 0, Posted, Failed, Unclear, Withdrawn };

// "sending", "posted", "failed", "unclear", "withdrawn".
const char* ledgerStateName(LedgerState state);

// What kind of failure kept the ledger from opening, reading or writing, as far as SQLite tells.
enum class LedgerFault : int {
    None = 0,
    DiskFull,    // no space left (SQLite: "database or disk is full")
    WriteError,  // the system refused a read or write (e.g. a file size limit: "disk I/O error")
    NotWritable, // read-only folder or file, no permission, not a file
    Busy,        // another process holds the ledger
    Damaged,     // the file is not a database or is corrupt
    Other,
};

// A site as the ledger knows it.
struct LedgerSite {
    std::string domain;
    std::string user;
};

struct LedgerAttempt {
    std::int64_t id = 0;
    std::string runId;
    std::string runStart; // "Y-M-D h:m:s"
    std::string domain, user;
    std::string contentHash, fileName, title;
    LedgerState state = LedgerState::Sending;
    std::string address; // public address when known
    int category = 0;
    std::string alias;
    std::string reason; // why it failed or is unclear
    std::string time;   // "Y-M-D h:m:s" of the last change
};

// The short form of what the ledger knows about one article on one site.
struct LedgerBrief {
    std::int64_t lastId = 0; // the latest attempt
    LedgerState lastState = LedgerState::Sending;
    bool everPosted = false;
};

// What the ledger knows about one article on one site.
struct LedgerHistory {
    bool any = false;        // at least one attempt
    LedgerAttempt last;      // the latest attempt (when any)
    bool everPosted = false; // some attempt is posted
};

class PublishLedger {
public:
    // Name of the ledger file in the run directory.
    static std::string fileName(); // "发布记录.db"

    PublishLedger();
    ~PublishLedger();
    PublishLedger(const PublishLedger&) = delete;
    PublishLedger& operator=(const PublishLedger&) = delete;

    // Opens (creating) the ledger of a run directory and takes it for this connection; a side file
    // an earlier version left beside it is removed. False when it cannot; error() says why.
    bool open(const std::filesystem::path& runDir);
    void close();
    bool isOpen() const;
    // SQLite's message and the kind of the last failure (open, read or write); "" and None before any.
    Utf8Text error() const;
    LedgerFault fault() const;
    // Whether a read or write failed since beginRun: the run's record may be incomplete.
    bool failedSinceRunBegan() const;

    // Starts a run: a fresh run id, and attempts still `sending` from another run become `unclear`
    // (that process ended while their request was out); both in one transaction. Returns the run id
    // ("" when closed or not written; error() says why).
    std::string beginRun();
    // The current run's id ("" before beginRun).
    std::string runId() const;
    // The latest run other than the current one ("" when none).
    std::string previousRunId() const;

    LedgerHistory history(const LedgerSite& site, const std::string& contentHash) const;
    // Every article ever attempted on the site, by content hash, read in one go (a run reads its
    // site's once instead of asking for every article). False when it could not be read.
    bool siteArticles(const LedgerSite& site, std::unordered_map<std::string, LedgerBrief>& out) const;
    // One attempt by its id (id 0 when there is none or it could not be read).
    LedgerAttempt attempt(std::int64_t id) const;

    // A new attempt of the current run in state sending, committed. Returns its id, 0 when it was not
    // written (error() says why): its request must not go out.
    std::int64_t beginAttempt(const LedgerSite& site, const std::string& contentHash, const std::string& fileName,
                              const std::string& title, int category, const std::string& alias);
    // A state change of an attempt, committed; false when closed, id is not an attempt, or it was not
    // written (error() says why; the row keeps its earlier state).
    bool markPosted(std::int64_t id, const std::string& address);
    bool markFailed(std::int64_t id, const std::string& reason);
    bool markUnclear(std::int64_t id, const std::string& reason);
    // A posted attempt taken back; the reason says how (deleted, no longer on the site).
    bool markWithdrawn(std::int64_t id, const std::string& reason);

    // Content hashes of the articles whose latest attempt on the site is failed and belongs to runId.
    std::set<std::string> failedInRun(const std::string& runId, const LedgerSite& site) const;
    // Posted attempts, newest first; only those of one site when given.
    std::vector<LedgerAttempt> postedAttempts(const LedgerSite* site = nullptr) const;
    // Every attempt of a run, in the order they were made.
    std::vector<LedgerAttempt> attemptsOfRun(const std::string& runId) const;
    // Every run as (run id, start "Y-M-D h:m:s"), oldest first.
    std::vector<std::pair<std::string, std::string>> runs() const;
    // Every attempt whose last change is at or after the Unix time, in the order they were made.
    std::vector<LedgerAttempt> attemptsSince(std::int64_t unixSeconds) const;
    // How many of the site's attempts became posted in [from, to) (Unix seconds), any run; -1 when
    // it could not be read (drip quotas count them).
    int postedCount(const LedgerSite& site, std::int64_t from, std::int64_t to) const;

private:
    bool mark(std::int64_t id, LedgerState state, const std::string& address, const std::string& reason);
    // With the connection held: notes the connection's last failure (before anything else runs on it)
    // and returns false.
    bool failedLocked() const;
    // With the connection held: reads every row of a query; false (noted) when it ends in an error.
    bool readAttempts(SqliteStatement& query, std::vector<LedgerAttempt>& out) const;
    void dropStatements();

    mutable std::mutex m_mutex; // the connection and everything below
    SqliteDb m_db; // declared before the statements, so they are finalised first
    mutable SqliteStatement m_insert, m_mark, m_history, m_everPosted;
    mutable std::string m_error;
    mutable LedgerFault m_fault = LedgerFault::None;
    mutable bool m_runFailed = false; // a read or write failed since beginRun
    std::string m_runId;              // the run new attempts belong to ("" before beginRun and after close)
    std::string m_runStart;
};

} // namespace sq
