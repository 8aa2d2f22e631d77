/*
 * Keeps the publish ledger in a SQLite database in the run directory. A runs table holds run ids
 * and start times, and an attempts table holds one row per attempt, created as 'sending' and later
 * marked posted, failed, unclear or withdrawn. open takes the file exclusively, creates the schema
 * and prepares four statements that are reused. beginRun records a run and settles earlier
 * 'sending' rows, and beginAttempt needs a begun run. Public methods take m_mutex, and a SQLite
 * failure goes through failedLocked, which stores the message and a LedgerFault and, during a run,
 * marks the run failed.
 */
#include "ledger/PublishLedger.h"

#include "support/TextModel.h"
#include "support/TimeFormat.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <utility>

namespace sq {

namespace {

// WAL: a commit appends its pages to the log, no page of the database is rewritten in place.
// NORMAL sync: a killed process loses nothing that was committed; only a power cut can take back the
// last commits. Exclusive locking: the file is taken by this connection for as long as it is open,
// so a second program on the same run directory cannot open it (and no shared-memory file is used).
const char* const kPragmas = "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
// Another process holds the ledger for its whole run: a second one waits only for one that is closing.
constexpr int kBusyMs = 1000;

// Extended result codes keep the primary code in the low byte, so the mask sends for example
// SQLITE_IOERR_WRITE to WriteError.
LedgerFault faultOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_OK:
        return LedgerFault::None;
    case SQLITE_FULL:
        return LedgerFault::DiskFull;
    case SQLITE_IOERR:
        return LedgerFault::WriteError;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return LedgerFault::NotWritable;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LedgerFault::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return LedgerFault::Damaged;
    default:
        return LedgerFault::Other;
    }
}

// Every statement uses IF NOT EXISTS, so open can run this schema on every start against an
// existing ledger.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS runs(
    seq INTEGER PRIMARY KEY,
    run_id TEXT NOT NULL UNIQUE,
    started TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS attempts(
    id INTEGER PRIMARY KEY,
    run_id TEXT NOT NULL,
    run_start TEXT NOT NULL,
    domain TEXT NOT NULL,
    user TEXT NOT NULL,
    content_hash TEXT NOT NULL,
    site_key INTEGER NOT NULL, -- 64 bits of domain and user, for the index
    hash_key INTEGER NOT NULL, -- the first 64 bits of the content hash, for the index
    file_name TEXT NOT NULL,
    title TEXT NOT NULL,
    state TEXT NOT NULL,
    address TEXT NOT NULL DEFAULT '',
    category INTEGER NOT NULL DEFAULT 0,
    alias TEXT NOT NULL DEFAULT '',
    reason TEXT NOT NULL DEFAULT '',
    time INTEGER NOT NULL -- Unix seconds of the last change
);
-- Small integer keys keep the index pages few; every lookup also compares the full columns.
CREATE INDEX IF NOT EXISTS attempts_by_article ON attempts(site_key, hash_key);
)";

// readAttempts reads the columns by position 0 to 13 in exactly this order, so the two must change
// together.
const char* const kColumns =
    "id, run_id, run_start, domain, user, content_hash, file_name, title, state, address, category, alias, reason, time";

// Any other name, 'sending' included, maps to Sending.
LedgerState stateFromName(const std::string& name)
{
    if (name == "posted")
        return LedgerState::Posted;
    if (name == "failed")
        return LedgerState::Failed;
    if (name == "unclear")
        return LedgerState::Unclear;
    if (name == "withdrawn")
        return LedgerState::Withdrawn;
    return LedgerState::Sending;
}

// FNV-1a over domain, a line break and user.
std::int64_t siteKey(const std::string& domain, const std::string& user)
{
    // These are the 64-bit FNV-1a offset basis and prime. The line break keeps "ab"+"c" apart from
    // "a"+"bc". Keys can still collide, which is why every query also compares domain and user.
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const std::string& text) {
        for (unsigned char c : text) {
            h ^= c;
            h *= 1099511628211ull;
        }
    };
    add(domain);
    add("\n");
    add(user);
    return static_cast<std::int64_t>(h);
}

// The first 16 hex digits of a content hash as a number (0 for anything else).
std::int64_t hashKey(const std::string& contentHash)
{
    std::uint64_t v = 0;
    // For example, "00ff" followed by more digits gives 0x00ff… in the top bits. A character that
    // is not a lower-case hex digit adds a 0 digit, and a shorter text uses fewer digits, so ""
    // gives 0.
    for (std::size_t i = 0; i < 16 && i < contentHash.size(); ++i) {
        const char c = contentHash[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    // The value is cast to signed because SQLite integers are signed 64-bit. Keys with the top bit
    // set become negative, but the same text always gives the same key, so lookups still match.
    return static_cast<std::int64_t>(v);
}

std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Start time plus random hex digits: unique even for two runs started in the same second.
std::string newRunId()
{
    std::random_device device;
    // The seed mixes the random device with the steady clock.
    std::mt19937 rng(device() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char suffix[16];
    // 24 random bits printed as six hex digits, which fits the 16-byte buffer with its terminator.
    std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(rng() & 0xFFFFFF));
    return formatTime(TimeDateAndClock, "-") + "-" + suffix;
}

} // namespace

const char* ledgerStateName(LedgerState state)
{
    switch (state) {
    case LedgerState::Sending: return "sending";
    case LedgerState::Posted: return "posted";
    case LedgerState::Failed: return "failed";
    case LedgerState::Unclear: return "unclear";
    case LedgerState::Withdrawn: return "withdrawn";
    }
    // Reached only for a value outside the enumeration.
    return "sending";
}

std::string PublishLedger::fileName()
{
    return "发布记录.db";
}

PublishLedger::PublishLedger() = default;

PublishLedger::~PublishLedger()
{
    close();
}

// Callers already hold m_mutex. It always returns false, so callers can write "return
// failedLocked();" or "q.done() || failedLocked()". m_runFailed is set only while a run id is
// held, and open and beginRun reset it.
bool PublishLedger::failedLocked() const
{
    m_error = m_db.error();
    m_fault = faultOf(m_db.errorCode());
    if (m_fault == LedgerFault::None) { // a failure SQLite gave no code for
        m_fault = LedgerFault::Other;
        if (m_error.empty() || m_error == "not an error")
            m_error = "unknown error";
    }
    m_runFailed = m_runFailed || !m_runId.empty();
    return false;
}

bool PublishLedger::open(const std::filesystem::path& runDir)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // An open ledger returns true at once, leaving m_error, m_fault and the run untouched.
    if (m_db.isOpen())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(runDir, ec);
    const std::filesystem::path file = runDir / std::filesystem::path(toUtf8(fileName()));
    m_error.clear();
    m_fault = LedgerFault::None;
    m_runFailed = false;
    // kBusyMs lets open wait briefly for another connection that is closing, not for one in the
    // middle of a run.
    if (!m_db.open(file.string(), kBusyMs))
        return failedLocked();
    // The write transaction takes the file for this connection (exclusive locking) before anything
    // else is touched: a second program on the same run directory stops here.
    if (!m_db.exec(kPragmas) || !m_db.exec("BEGIN IMMEDIATE") || !m_db.exec(kSchema) || !m_db.exec("COMMIT")) {
        failedLocked();
        if (m_db.inTransaction())
            m_db.exec("ROLLBACK");
        m_db.close();
        return false;
    }
    // New rows always start as 'sending'. The key columns are computed from the same strings that
    // are bound as text, so the index and the full comparison agree.
    m_insert = m_db.prepare("INSERT INTO attempts(run_id, run_start, domain, user, content_hash, file_name, title, "
                            "state, category, alias, time, site_key, hash_key) "
                            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 'sending', ?8, ?9, ?10, ?11, ?12)");
    // An empty address keeps the stored one. For example, markUnclear after an address was
    // recorded leaves that address in place, while reason is always replaced.
    m_mark = m_db.prepare("UPDATE attempts SET state = ?2, address = CASE WHEN ?3 = '' THEN address ELSE ?3 END, "
                          "reason = ?4, time = ?5 WHERE id = ?1");
    // The integer keys come first in the WHERE clause so the index narrows the rows, and the text
    // columns then rule out key collisions.
    m_history = m_db.prepare(std::string("SELECT ") + kColumns +
                             " FROM attempts WHERE site_key = ?4 AND hash_key = ?5 AND domain = ?1 AND user = ?2 "
                             "AND content_hash = ?3 "
                             "ORDER BY id DESC LIMIT 1");
    // This checks every attempt of the article on the site, not only the newest one.
    m_everPosted = m_db.prepare("SELECT 1 FROM attempts WHERE site_key = ?4 AND hash_key = ?5 AND domain = ?1 "
                                "AND user = ?2 AND content_hash = ?3 "
                                "AND state = 'posted' LIMIT 1");
    // If any statement fails to prepare, the connection is closed, so the ledger is either fully
    // ready or closed.
    if (!m_insert.valid() || !m_mark.valid() || !m_history.valid() || !m_everPosted.valid()) {
        failedLocked();
        dropStatements();
        m_db.close();
        return false;
    }
    // New attempts used to wait in this side file before they reached the database; what one holds
    // was never confirmed as sent by this ledger, and the file is no longer read.
    std::filesystem::remove(std::filesystem::path(file.string() + "-attempts"), ec);
    return true;
}

void PublishLedger::close()
{
    std::lock_guard<std::mutex> g(m_mutex);
    // With the run id cleared, beginAttempt returns 0 until beginRun is called again.
    m_runId.clear();
    m_runStart.clear();
    dropStatements();
    m_db.close();
}

bool PublishLedger::isOpen() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_db.isOpen();
}

Utf8Text PublishLedger::error() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return Utf8Text(m_error);
}

LedgerFault PublishLedger::fault() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_fault;
}

bool PublishLedger::failedSinceRunBegan() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_runFailed;
}

std::string PublishLedger::beginRun()
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_db.isOpen())
        return {};
    const std::string id = newRunId();
    const std::string start = formatTime(TimeDateAndClock);
    m_runFailed = false;
    // Both changes or neither: the run is known exactly when its predecessors' open rows are settled.
    SqliteStatement addRun = m_db.prepare("INSERT INTO runs(run_id, started) VALUES(?1, ?2)");
    // The new run is spared by run_id <> ?1. Rows still 'sending' from earlier runs belong to a
    // process that ended mid-send, and they become 'unclear' with that reason.
    SqliteStatement settle =
        m_db.prepare("UPDATE attempts SET state = 'unclear', reason = ?2, time = ?3 WHERE state = 'sending' AND run_id <> ?1");
    const bool ok = m_db.exec("BEGIN IMMEDIATE") && addRun.bind(1, id).bind(2, start).run() &&
                    settle.bind(1, id).bind(2, toUtf8("程序在发送中途结束")).bind(3, nowSeconds()).run() &&
                    m_db.exec("COMMIT");
    if (!ok) {
        // The failure's own message, before a rollback can replace it (SQLite may have rolled back
        // already, e.g. after a full disk).
        failedLocked();
        if (m_db.inTransaction())
            m_db.exec("ROLLBACK");
        return {};
    }
    // The members are set only after the commit, so a failed beginRun leaves m_runId and
    // m_runStart as they were.
    m_runId = id;
    m_runStart = start;
    return id;
}

std::string PublishLedger::runId() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_runId;
}

std::string PublishLedger::previousRunId() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    // The current run is excluded, so during a run this returns the run before it. Before any
    // beginRun, m_runId is empty and the newest recorded run is returned.
    SqliteStatement q = m_db.prepare("SELECT run_id FROM runs WHERE run_id <> ?1 ORDER BY seq DESC LIMIT 1");
    q.bind(1, m_runId);
    if (q.step())
        return q.text(0);
    // No row with a finished step means there is no earlier run: the result is empty and no fault
    // is recorded.
    if (m_db.isOpen() && !q.done())
        failedLocked();
    return {};
}

void PublishLedger::dropStatements()
{
    // Each statement is replaced with an empty one. close() does this before m_db.close(), so no
    // statement outlives the connection it was prepared on.
    for (SqliteStatement* st : {&m_insert, &m_mark, &m_history, &m_everPosted})
        *st = SqliteStatement();
}

// Text columns shown to users go through fromUtf8, while runId, runStart and contentHash stay as
// stored. Unix seconds become local time text. The reset lets the reused statements be bound
// again, and false means stepping stopped on an error.
bool PublishLedger::readAttempts(SqliteStatement& q, std::vector<LedgerAttempt>& out) const
{
    while (q.step()) {
        LedgerAttempt a;
        a.id = q.integer(0);
        a.runId = q.text(1);
        a.runStart = q.text(2);
        a.domain = fromUtf8(q.text(3));
        a.user = fromUtf8(q.text(4));
        a.contentHash = q.text(5);
        a.fileName = fromUtf8(q.text(6));
        a.title = fromUtf8(q.text(7));
        a.state = stateFromName(q.text(8));
        a.address = fromUtf8(q.text(9));
        a.category = static_cast<int>(q.integer(10));
        a.alias = fromUtf8(q.text(11));
        a.reason = fromUtf8(q.text(12));
        a.time = formatTime(TimeDateAndClock, {}, localTimeOf(static_cast<std::time_t>(q.integer(13))));
        out.push_back(std::move(a));
    }
    const bool ok = q.done() || failedLocked();
    q.reset();
    return ok;
}

LedgerHistory PublishLedger::history(const LedgerSite& site, const std::string& contentHash) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    LedgerHistory h;
    if (!m_db.isOpen())
        return h;
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    const std::int64_t sk = siteKey(domain, user), hk = hashKey(contentHash);
    m_history.bind(1, domain).bind(2, user).bind(3, contentHash).bind(4, sk).bind(5, hk);
    std::vector<LedgerAttempt> last;
    // A read error and an article with no rows both return h with any left false.
    if (!readAttempts(m_history, last) || last.empty())
        return h;
    h.any = true;
    h.last = std::move(last.front());
    // A posted newest row already proves everPosted, which saves the second query.
    if (h.last.state == LedgerState::Posted) {
        h.everPosted = true;
    } else {
        m_everPosted.bind(1, domain).bind(2, user).bind(3, contentHash).bind(4, sk).bind(5, hk);
        h.everPosted = m_everPosted.step();
        // A false step with done() means no posted row exists; otherwise the step failed.
        if (!h.everPosted && !m_everPosted.done())
            failedLocked();
        m_everPosted.reset();
    }
    return h;
}

bool PublishLedger::siteArticles(const LedgerSite& site, std::unordered_map<std::string, LedgerBrief>& out) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    out.clear();
    if (!m_db.isOpen())
        return false;
    SqliteStatement q = m_db.prepare(
        "SELECT id, content_hash, state FROM attempts WHERE site_key = ?3 AND domain = ?1 AND user = ?2 ORDER BY id");
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    q.bind(1, domain).bind(2, user).bind(3, siteKey(domain, user));
    while (q.step()) {
        // Rows come in ascending id order, so later attempts overwrite lastId and lastState while
        // everPosted accumulates. For example, posted and then failed gives lastState Failed with
        // everPosted true.
        LedgerBrief& b = out[q.text(1)];
        b.lastId = q.integer(0);
        b.lastState = stateFromName(q.text(2));
        b.everPosted = b.everPosted || b.lastState == LedgerState::Posted;
    }
    return q.done() || failedLocked();
}

LedgerAttempt PublishLedger::attempt(std::int64_t id) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    SqliteStatement q = m_db.prepare(std::string("SELECT ") + kColumns + " FROM attempts WHERE id = ?1");
    q.bind(1, id);
    std::vector<LedgerAttempt> found;
    // A closed ledger, an unknown id or a read error all give a default LedgerAttempt.
    if (!m_db.isOpen() || !readAttempts(q, found) || found.empty())
        return LedgerAttempt{};
    return found.front();
}

std::int64_t PublishLedger::beginAttempt(const LedgerSite& site, const std::string& contentHash,
                                         const std::string& fileName, const std::string& title, int category,
                                         const std::string& alias)
{
    // Converted before anything is locked: other sites go on meanwhile.
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    const std::string file = toUtf8(fileName), utf8Title = toUtf8(title), utf8Alias = toUtf8(alias);
    std::lock_guard<std::mutex> g(m_mutex);
    // Returns 0 when the ledger is closed or no run has begun. mark rejects ids of 0 or below, so
    // a 0 from here never changes a row.
    if (!m_db.isOpen() || m_runId.empty())
        return 0;
    // One statement outside BEGIN: SQLite commits it before step returns, or reports why not.
    const bool ok = m_insert.bindView(1, m_runId)
                        .bindView(2, m_runStart)
                        .bindView(3, domain)
                        .bindView(4, user)
                        .bindView(5, contentHash)
                        .bindView(6, file)
                        .bindView(7, utf8Title)
                        .bind(8, category)
                        .bindView(9, utf8Alias)
                        .bind(10, nowSeconds())
                        .bind(11, siteKey(domain, user))
                        .bind(12, hashKey(contentHash))
                        .run();
    if (!ok) {
        failedLocked();
        return 0;
    }
    // Read while the mutex is still held, so no other thread's insert can come in between.
    return m_db.lastInsertId();
}

bool PublishLedger::mark(std::int64_t id, LedgerState state, const std::string& address, const std::string& reason)
{
    // Converted before locking, as in beginAttempt.
    const std::string utf8Address = toUtf8(address), utf8Reason = toUtf8(reason);
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_db.isOpen() || id <= 0)
        return false;
    const bool ok = m_mark.bind(1, id)
                        .bindView(2, ledgerStateName(state))
                        .bindView(3, utf8Address)
                        .bindView(4, utf8Reason)
                        .bind(5, nowSeconds())
                        .run();
    if (!ok)
        return failedLocked();
    // True only when exactly one row matched: an unknown id gives false without recording a fault.
    return m_db.changes() == 1;
}

bool PublishLedger::markPosted(std::int64_t id, const std::string& address)
{
    // An empty reason is passed, so marking an article posted clears any reason left from an
    // earlier state.
    return mark(id, LedgerState::Posted, address, {});
}

bool PublishLedger::markFailed(std::int64_t id, const std::string& reason)
{
    return mark(id, LedgerState::Failed, {}, reason);
}

bool PublishLedger::markUnclear(std::int64_t id, const std::string& reason)
{
    return mark(id, LedgerState::Unclear, {}, reason);
}

bool PublishLedger::markWithdrawn(std::int64_t id, const std::string& reason)
{
    return mark(id, LedgerState::Withdrawn, {}, reason);
}

std::set<std::string> PublishLedger::failedInRun(const std::string& runId, const LedgerSite& site) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::set<std::string> out;
    // Only articles whose newest attempt on the site belongs to runId and failed are returned. For
    // example, an article that failed in this run and was posted in a later one is left out.
    SqliteStatement q = m_db.prepare(
        "SELECT a.content_hash FROM attempts a WHERE a.site_key = ?4 AND a.run_id = ?1 AND a.domain = ?2 "
        "AND a.user = ?3 AND a.state = 'failed' AND a.id = (SELECT MAX(b.id) FROM attempts b WHERE "
        "b.site_key = a.site_key AND b.hash_key = a.hash_key AND b.domain = a.domain AND b.user = a.user "
        "AND b.content_hash = a.content_hash)");
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    q.bind(1, runId).bind(2, domain).bind(3, user).bind(4, siteKey(domain, user));
    while (q.step())
        out.insert(q.text(0));
    if (m_db.isOpen() && !q.done())
        failedLocked();
    return out;
}

std::vector<LedgerAttempt> PublishLedger::postedAttempts(const LedgerSite* site) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    SqliteStatement q = m_db.prepare(std::string("SELECT ") + kColumns +
                                     " FROM attempts WHERE state = 'posted' AND (?1 = 0 OR (domain = ?2 AND user = ?3))"
                                     " ORDER BY id DESC");
    // ?1 = 0 makes the site condition always true, so a null site lists posted attempts of all
    // sites.
    q.bind(1, site ? 1 : 0).bind(2, site ? toUtf8(site->domain) : "").bind(3, site ? toUtf8(site->user) : "");
    std::vector<LedgerAttempt> out;
    // A closed ledger gives an empty list. After a read error, the attempts read so far are
    // returned, and the fault is recorded by readAttempts.
    if (m_db.isOpen())
        readAttempts(q, out);
    return out;
}

std::vector<LedgerAttempt> PublishLedger::attemptsOfRun(const std::string& runId) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    SqliteStatement q =
        m_db.prepare(std::string("SELECT ") + kColumns + " FROM attempts WHERE run_id = ?1 ORDER BY id");
    q.bind(1, runId);
    std::vector<LedgerAttempt> out;
    if (m_db.isOpen())
        readAttempts(q, out);
    return out;
}

std::vector<std::pair<std::string, std::string>> PublishLedger::runs() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<std::pair<std::string, std::string>> out;
    if (!m_db.isOpen())
        return out;
    // seq follows insertion order, so runs are listed oldest first.
    SqliteStatement q = m_db.prepare("SELECT run_id, started FROM runs ORDER BY seq");
    while (q.step())
        out.emplace_back(q.text(0), q.text(1));
    if (!q.done())
        failedLocked();
    return out;
}

std::vector<LedgerAttempt> PublishLedger::attemptsSince(std::int64_t unixSeconds) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    SqliteStatement q =
        m_db.prepare(std::string("SELECT ") + kColumns + " FROM attempts WHERE time >= ?1 ORDER BY id");
    q.bind(1, unixSeconds);
    std::vector<LedgerAttempt> out;
    if (m_db.isOpen())
        readAttempts(q, out);
    return out;
}

int PublishLedger::postedCount(const LedgerSite& site, std::int64_t from, std::int64_t to) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_db.isOpen())
        return -1;
    SqliteStatement q = m_db.prepare("SELECT COUNT(*) FROM attempts WHERE site_key = ?3 AND domain = ?1 AND user = ?2 "
                                     "AND state = 'posted' AND time >= ?4 AND time < ?5");
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    q.bind(1, domain).bind(2, user).bind(3, siteKey(domain, user)).bind(4, from).bind(5, to);
    if (!q.step()) {
        failedLocked();
        return -1;
    }
    return static_cast<int>(q.integer(0));
}

} // namespace sq
