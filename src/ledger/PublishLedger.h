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
//   unclear  the answer was lost, or the process ended while the row said sending.
// A new attempt (`sending`) is on disk before beginAttempt returns, so no request ever goes out
// unrecorded: it is appended to the ledger's attempt log (AttemptLog.h) with one write call, and
// copied into the database with the attempts and state changes gathered since, in one short
// transaction, once a few have gathered (kAttemptsPerCommit), or by flush(), close() or any read,
// whichever comes first. State changes (posted, failed, unclear) are queued the same way. A process
// killed in between leaves its latest attempts `sending` (the next open copies them in from the log),
// which the next run settles from the site's article index like any answer it never saw; so nothing
// can be sent twice, and callers flush() whenever a pause begins. While open, the files belong to this
// connection alone. Safe to use from several threads. Texts in and out are internal text.

#include "ledger/AttemptLog.h"
#include "ledger/SqliteDb.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace sq {

enum class LedgerState : int { Sending = 0, Posted, Failed, Unclear };

// "sending", "posted", "failed", "unclear".
const char* ledgerStateName(LedgerState state);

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

    // Opens (creating) the ledger of a run directory. False when it cannot; error() says why.
    bool open(const std::filesystem::path& runDir);
    void close();
    bool isOpen() const;
    std::string error() const;

    // Starts a run: a fresh run id, and attempts still `sending` from another run become `unclear`
    // (that process ended while their request was out). Returns the run id ("" when closed).
    std::string beginRun();
    // The current run's id ("" before beginRun).
    std::string runId() const;
    // The latest run other than the current one ("" when none).
    std::string previousRunId() const;

    LedgerHistory history(const LedgerSite& site, const std::string& contentHash) const;
    // Every article ever attempted on the site, by content hash, read in one go (a run reads its
    // site's once instead of asking for every article).
    std::unordered_map<std::string, LedgerBrief> siteArticles(const LedgerSite& site) const;
    // One attempt by its id (id 0 when there is none).
    LedgerAttempt attempt(std::int64_t id) const;

    // A new attempt of the current run in state sending. Returns its id, 0 when it was not written.
    std::int64_t beginAttempt(const LedgerSite& site, const std::string& contentHash, const std::string& fileName,
                              const std::string& title, int category, const std::string& alias);
    // Queue a state change of an attempt (see above); false when closed or id is not an attempt.
    bool markPosted(std::int64_t id, const std::string& address);
    bool markFailed(std::int64_t id, const std::string& reason);
    bool markUnclear(std::int64_t id, const std::string& reason);
    // Commits the queued state changes now. False when they could not be written (they stay queued).
    bool flush();

    // Content hashes of the articles whose latest attempt on the site is failed and belongs to runId.
    std::set<std::string> failedInRun(const std::string& runId, const LedgerSite& site) const;
    // Posted attempts, newest first; only those of one site when given.
    std::vector<LedgerAttempt> postedAttempts(const LedgerSite* site = nullptr) const;
    // Every attempt of a run, in the order they were made.
    std::vector<LedgerAttempt> attemptsOfRun(const std::string& runId) const;

private:
    // A state change waiting for the next commit; texts already UTF-8.
    struct PendingMark {
        std::int64_t id = 0;
        LedgerState state = LedgerState::Posted;
        std::string address, reason;
        std::int64_t time = 0;
    };
    // What waits for the next commit.
    struct Pending {
        std::vector<LoggedAttempt> attempts;
        std::vector<PendingMark> marks;
        bool empty() const { return attempts.empty() && marks.empty(); }
    };

    bool mark(std::int64_t id, LedgerState state, const std::string& address, const std::string& reason);
    // The waiting attempts and changes, taken out of the queue; and put back in front when they were
    // not written.
    Pending takePending() const;
    void restorePending(Pending pending) const;
    // With the connection held: writes attempts, then changes, in one transaction.
    bool writeLocked(const Pending& pending) const;
    // With the connection held: commits everything waiting; the attempt log is emptied once it is
    // all in the database.
    bool flushLocked() const;
    // With the connection held: copies what a killed process left in the attempt log.
    bool recoverLogLocked(const std::filesystem::path& logFile);
    std::vector<LedgerAttempt> readAttempts(SqliteStatement& query) const;
    void dropStatements();

    mutable std::mutex m_mutex; // the connection
    SqliteDb m_db; // declared before the statements, so they are finalised first
    std::string m_error; // why the last open failed
    mutable SqliteStatement m_insert, m_mark, m_history, m_everPosted, m_begin, m_commit, m_rollback;
    std::atomic<bool> m_open{false}; // state changes are taken
    // The queue and the attempt log, under their own lock (taken after the connection's, never before);
    // a read commits the queue first, which changes nothing a caller can see.
    mutable std::mutex m_pendingMutex;
    mutable Pending m_pending;
    mutable AttemptLog m_log;
    std::int64_t m_nextId = 1;    // id of the next attempt
    std::string m_runId;          // the run new attempts belong to ("" before beginRun and after close)
    std::string m_runStart;
    std::string m_attemptError;   // why the last attempt could not be logged
};

} // namespace sq
