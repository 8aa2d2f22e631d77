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
// A new attempt (`sending`) is committed (WAL journal) before beginAttempt returns, so no request
// ever goes out unrecorded. New attempts of several sites that arrive while a commit is under way
// are committed together by one of them (group commit), so a busy run makes fewer, larger commits
// instead of a queue of sites each waiting for the connection. The later state changes of attempts
// are queued and committed in the same short transaction as the next new attempts, or by flush(),
// close() or any read, whichever comes first: at most one commit per article instead of two. A process killed in between leaves those rows
// `sending`, which the next run settles from the site's article index like any answer it never saw;
// so nothing can be sent twice, and callers flush() whenever a pause begins. While open, the file
// belongs to this connection alone. Safe to use from several threads. Texts in and out are internal
// text.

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

    // A new attempt waiting for its commit; texts already UTF-8. Lives on its caller's stack.
    struct AttemptRequest {
        std::string domain, user, contentHash, fileName, title, alias;
        int category = 0;
        std::int64_t time = 0;
        std::int64_t id = 0;          // set by the commit, 0 when it failed
        bool done = false;            // committed (or failed)
        bool lead = false;            // this caller commits the next group
        std::condition_variable wake; // done or lead changed
    };

    // With the queue held: commits the waiting attempts as the leader, then wakes their callers and
    // hands the lead to the next one waiting.
    void commitGroup(std::unique_lock<std::mutex>& queue);
    // With the connection held: writes the marks and attempts in one transaction; false when nothing was written.
    bool writeGroupLocked(const std::vector<PendingMark>& marks, const std::vector<AttemptRequest*>& group);
    bool mark(std::int64_t id, LedgerState state, const std::string& address, const std::string& reason);
    // The queued changes, taken out of the queue; and put back in front when they were not written.
    std::vector<PendingMark> takePending() const;
    void restorePending(std::vector<PendingMark> marks) const;
    // With the connection held: writes changes inside the caller's transaction.
    bool writeMarksLocked(const std::vector<PendingMark>& marks) const;
    // With the connection held: commits the queued changes in a transaction of their own.
    bool flushLocked() const;
    std::vector<LedgerAttempt> readAttempts(SqliteStatement& query) const;
    void dropStatements();

    mutable std::mutex m_mutex; // the connection
    SqliteDb m_db; // declared before the statements, so they are finalised first
    std::string m_runId;
    std::string m_runStart;
    std::string m_error; // why the last open failed
    mutable SqliteStatement m_insert, m_mark, m_history, m_everPosted, m_begin, m_commit, m_rollback;
    std::atomic<bool> m_open{false}; // state changes are taken
    // Queued state changes and attempts waiting for a commit, under their own lock; a read commits
    // the changes first, which changes nothing a caller can see.
    mutable std::mutex m_pendingMutex;
    mutable std::vector<PendingMark> m_pending;
    std::vector<AttemptRequest*> m_waiting; // attempts not yet taken by a leader
    bool m_leading = false;                 // some caller is committing a group
};

} // namespace sq
