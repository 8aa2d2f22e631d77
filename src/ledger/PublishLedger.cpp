#include "ledger/PublishLedger.h"

#include "support/TextModel.h"
#include "support/TimeFormat.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <utility>

namespace sq {

namespace {

// WAL: a commit appends to the journal without rewriting pages, in one write call (the WAL write
// buffer). NORMAL sync: a killed process loses nothing that was committed; only a power cut can take
// back the last commits. The file is held by this connection alone while it is open (no file lock
// per transaction). Pages of 4 KiB hold a dozen attempts each, so most commits write two pages.
const char* const kPragmas = "PRAGMA page_size=4096; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; "
                             "PRAGMA synchronous=NORMAL;";
// The log is copied into the database once it holds this many pages (64 MiB), so checkpoints and
// their syncs stay out of the per-article path.
constexpr int kCheckpointPages = 16384;
// New attempts are copied from the attempt log into the database once this many have gathered: a
// commit then serves several articles. Small enough that the attempts a kill can leave `sending` are
// all on the first page of their site's article index (20 articles).
constexpr std::size_t kAttemptsPerCommit = 8;
// The attempt log is emptied once everything in it is in the database and it has grown this large.
constexpr std::uint64_t kLogClearBytes = 256 * 1024;

// The attempt log beside the database file.
std::filesystem::path attemptLogOf(const std::filesystem::path& dbFile)
{
    return std::filesystem::path(dbFile.string() + "-attempts");
}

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

const char* const kColumns =
    "id, run_id, run_start, domain, user, content_hash, file_name, title, state, address, category, alias, reason, time";

LedgerState stateFromName(const std::string& name)
{
    if (name == "posted")
        return LedgerState::Posted;
    if (name == "failed")
        return LedgerState::Failed;
    if (name == "unclear")
        return LedgerState::Unclear;
    return LedgerState::Sending;
}

// FNV-1a over domain, a line break and user.
std::int64_t siteKey(const std::string& domain, const std::string& user)
{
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
    for (std::size_t i = 0; i < 16 && i < contentHash.size(); ++i) {
        const char c = contentHash[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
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
    std::mt19937 rng(device() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char suffix[16];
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
    }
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

bool PublishLedger::open(const std::filesystem::path& runDir)
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::error_code ec;
    std::filesystem::create_directories(runDir, ec);
    const std::filesystem::path file = runDir / std::filesystem::path(toUtf8(fileName()));
    m_error.clear();
    takePending(); // what raced a close belongs to the files closed, never to these
    if (!m_db.openWithWalBuffer(file.string(), kCheckpointPages)) {
        m_error = m_db.error();
        return false;
    }
    // The write transaction takes the file for this connection (exclusive locking) before the
    // attempt log is touched: a second program on the same run directory stops here.
    if (!m_db.exec(kPragmas) || !m_db.exec(kSchema) || !m_db.exec("BEGIN IMMEDIATE; COMMIT;")) {
        m_error = m_db.error();
        m_db.close();
        return false;
    }
    m_insert = m_db.prepare("INSERT OR IGNORE INTO attempts(id, run_id, run_start, domain, user, content_hash, "
                            "file_name, title, state, category, alias, time, site_key, hash_key) "
                            "VALUES(?13, ?1, ?2, ?3, ?4, ?5, ?6, ?7, 'sending', ?8, ?9, ?10, ?11, ?12)");
    m_mark = m_db.prepare("UPDATE attempts SET state = ?2, address = CASE WHEN ?3 = '' THEN address ELSE ?3 END, "
                          "reason = ?4, time = ?5 WHERE id = ?1");
    m_history = m_db.prepare(std::string("SELECT ") + kColumns +
                             " FROM attempts WHERE site_key = ?4 AND hash_key = ?5 AND domain = ?1 AND user = ?2 "
                             "AND content_hash = ?3 "
                             "ORDER BY id DESC LIMIT 1");
    m_everPosted = m_db.prepare("SELECT 1 FROM attempts WHERE site_key = ?4 AND hash_key = ?5 AND domain = ?1 "
                                "AND user = ?2 AND content_hash = ?3 "
                                "AND state = 'posted' LIMIT 1");
    m_begin = m_db.prepare("BEGIN IMMEDIATE");
    m_commit = m_db.prepare("COMMIT");
    m_rollback = m_db.prepare("ROLLBACK");
    if (!m_insert.valid() || !m_mark.valid() || !m_history.valid() || !m_everPosted.valid() || !m_begin.valid() ||
        !m_commit.valid() || !m_rollback.valid() || !recoverLogLocked(attemptLogOf(file))) {
        if (m_error.empty())
            m_error = m_db.error();
        {
            std::lock_guard<std::mutex> q(m_pendingMutex);
            m_log.close(); // as it is: what it holds is copied in by the next open that can
        }
        dropStatements();
        m_db.close();
        return false;
    }
    m_open.store(true);
    return true;
}

bool PublishLedger::recoverLogLocked(const std::filesystem::path& logFile)
{
    std::vector<LoggedAttempt> found;
    std::lock_guard<std::mutex> q(m_pendingMutex);
    if (!m_log.open(logFile, found)) {
        m_error = toUtf8("发布记录的附属文件打不开：") + m_log.error();
        return false;
    }
    // Attempts of a killed process: in the database as it left them (sending), unless a commit of
    // theirs had already landed.
    if (!found.empty()) {
        Pending left;
        left.attempts = std::move(found);
        if (!writeLocked(left))
            return false;
    }
    if (!m_log.clear()) {
        m_error = toUtf8("发布记录的附属文件清不掉：") + m_log.error();
        return false;
    }
    SqliteStatement last = m_db.prepare("SELECT coalesce(max(id), 0) FROM attempts");
    if (!last.step())
        return false;
    m_nextId = last.integer(0) + 1;
    return true;
}

void PublishLedger::close()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_open.store(false);
    {
        std::lock_guard<std::mutex> q(m_pendingMutex);
        m_runId.clear(); // no new attempts from here on
        m_runStart.clear();
    }
    // What cannot be written now stays in the attempt log and is copied in at the next open.
    const bool written = m_db.isOpen() && flushLocked();
    {
        std::lock_guard<std::mutex> q(m_pendingMutex);
        if (written)
            m_log.clear();
        m_log.close();
        m_pending = Pending();
    }
    dropStatements();
    m_db.close();
}

bool PublishLedger::isOpen() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_db.isOpen();
}

std::string PublishLedger::error() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_error.empty())
        return m_error;
    {
        std::lock_guard<std::mutex> q(m_pendingMutex);
        if (!m_attemptError.empty())
            return m_attemptError;
    }
    return m_db.error();
}

std::string PublishLedger::beginRun()
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_db.isOpen())
        return {};
    const std::string id = newRunId();
    const std::string start = formatTime(TimeDateAndClock);
    if (!flushLocked())
        return {};
    // Both changes or neither: the run is known exactly when its predecessors' open rows are settled.
    if (!m_begin.run())
        return {};
    SqliteStatement addRun = m_db.prepare("INSERT INTO runs(run_id, started) VALUES(?1, ?2)");
    SqliteStatement settle =
        m_db.prepare("UPDATE attempts SET state = 'unclear', reason = ?2, time = ?3 WHERE state = 'sending' AND run_id <> ?1");
    const bool ok = addRun.bind(1, id).bind(2, start).run() &&
                    settle.bind(1, id).bind(2, toUtf8("程序在发送中途结束")).bind(3, nowSeconds()).run();
    if (!ok || !m_commit.run()) {
        m_rollback.run();
        return {};
    }
    std::lock_guard<std::mutex> q(m_pendingMutex);
    m_runId = id;
    m_runStart = start;
    return id;
}

std::string PublishLedger::runId() const
{
    std::lock_guard<std::mutex> q(m_pendingMutex);
    return m_runId;
}

std::string PublishLedger::previousRunId() const
{
    const std::string current = runId();
    std::lock_guard<std::mutex> g(m_mutex);
    SqliteStatement q = m_db.prepare("SELECT run_id FROM runs WHERE run_id <> ?1 ORDER BY seq DESC LIMIT 1");
    q.bind(1, current);
    return q.step() ? q.text(0) : std::string();
}

void PublishLedger::dropStatements()
{
    for (SqliteStatement* st : {&m_insert, &m_mark, &m_history, &m_everPosted, &m_begin, &m_commit, &m_rollback})
        *st = SqliteStatement();
}

PublishLedger::Pending PublishLedger::takePending() const
{
    std::lock_guard<std::mutex> q(m_pendingMutex);
    return std::exchange(m_pending, Pending());
}

void PublishLedger::restorePending(Pending pending) const
{
    if (pending.empty())
        return;
    std::lock_guard<std::mutex> q(m_pendingMutex);
    const auto putBack = [](auto& older, auto& queue) {
        older.insert(older.end(), std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
        queue = std::move(older);
    };
    putBack(pending.attempts, m_pending.attempts);
    putBack(pending.marks, m_pending.marks);
}

bool PublishLedger::writeLocked(const Pending& pending) const
{
    if (!m_db.isOpen())
        return false;
    if (!m_begin.run())
        return false;
    bool ok = true;
    // Every text outlives the statement's run, which resets it.
    for (std::size_t k = 0; ok && k < pending.attempts.size(); ++k) {
        const LoggedAttempt& a = pending.attempts[k];
        ok = m_insert.bindView(1, a.runId)
                 .bindView(2, a.runStart)
                 .bindView(3, a.domain)
                 .bindView(4, a.user)
                 .bindView(5, a.contentHash)
                 .bindView(6, a.fileName)
                 .bindView(7, a.title)
                 .bind(8, a.category)
                 .bindView(9, a.alias)
                 .bind(10, a.time)
                 .bind(11, siteKey(a.domain, a.user))
                 .bind(12, hashKey(a.contentHash))
                 .bind(13, a.id)
                 .run();
    }
    // Changes after the attempts they concern, in the order they were made.
    for (std::size_t k = 0; ok && k < pending.marks.size(); ++k) {
        const PendingMark& p = pending.marks[k];
        ok = m_mark.bind(1, p.id)
                 .bindView(2, ledgerStateName(p.state))
                 .bindView(3, p.address)
                 .bindView(4, p.reason)
                 .bind(5, p.time)
                 .run();
    }
    if (ok && m_commit.run())
        return true;
    m_rollback.run();
    return false;
}

bool PublishLedger::flushLocked() const
{
    Pending pending = takePending();
    if (pending.empty())
        return true;
    if (!writeLocked(pending)) {
        restorePending(std::move(pending));
        return false;
    }
    std::lock_guard<std::mutex> q(m_pendingMutex);
    // Every attempt logged so far is in the database once none waits: the log can start again.
    if (m_pending.attempts.empty() && m_log.size() >= kLogClearBytes)
        m_log.clear();
    return true;
}

bool PublishLedger::flush()
{
    std::lock_guard<std::mutex> g(m_mutex);
    return flushLocked();
}

std::vector<LedgerAttempt> PublishLedger::readAttempts(SqliteStatement& q) const
{
    std::vector<LedgerAttempt> out;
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
    q.reset();
    return out;
}

LedgerHistory PublishLedger::history(const LedgerSite& site, const std::string& contentHash) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    flushLocked();
    LedgerHistory h;
    if (!m_db.isOpen())
        return h;
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    const std::int64_t sk = siteKey(domain, user), hk = hashKey(contentHash);
    m_history.bind(1, domain).bind(2, user).bind(3, contentHash).bind(4, sk).bind(5, hk);
    std::vector<LedgerAttempt> last = readAttempts(m_history);
    if (last.empty())
        return h;
    h.any = true;
    h.last = std::move(last.front());
    if (h.last.state == LedgerState::Posted) {
        h.everPosted = true;
    } else {
        m_everPosted.bind(1, domain).bind(2, user).bind(3, contentHash).bind(4, sk).bind(5, hk);
        h.everPosted = m_everPosted.step();
        m_everPosted.reset();
    }
    return h;
}

std::unordered_map<std::string, LedgerBrief> PublishLedger::siteArticles(const LedgerSite& site) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    flushLocked();
    std::unordered_map<std::string, LedgerBrief> out;
    SqliteStatement q = m_db.prepare(
        "SELECT id, content_hash, state FROM attempts WHERE site_key = ?3 AND domain = ?1 AND user = ?2 ORDER BY id");
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    q.bind(1, domain).bind(2, user).bind(3, siteKey(domain, user));
    while (q.step()) {
        LedgerBrief& b = out[q.text(1)];
        b.lastId = q.integer(0);
        b.lastState = stateFromName(q.text(2));
        b.everPosted = b.everPosted || b.lastState == LedgerState::Posted;
    }
    return out;
}

LedgerAttempt PublishLedger::attempt(std::int64_t id) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    flushLocked();
    SqliteStatement q = m_db.prepare(std::string("SELECT ") + kColumns + " FROM attempts WHERE id = ?1");
    q.bind(1, id);
    std::vector<LedgerAttempt> found = readAttempts(q);
    return found.empty() ? LedgerAttempt{} : found.front();
}

std::int64_t PublishLedger::beginAttempt(const LedgerSite& site, const std::string& contentHash,
                                         const std::string& fileName, const std::string& title, int category,
                                         const std::string& alias)
{
    // Converted before anything is locked: other sites go on meanwhile.
    LoggedAttempt a;
    a.domain = toUtf8(site.domain);
    a.user = toUtf8(site.user);
    a.contentHash = contentHash;
    a.fileName = toUtf8(fileName);
    a.title = toUtf8(title);
    a.alias = toUtf8(alias);
    a.category = category;
    a.time = nowSeconds();
    std::int64_t id = 0;
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> q(m_pendingMutex);
        if (m_runId.empty())
            return 0;
        a.id = m_nextId;
        a.runId = m_runId;
        a.runStart = m_runStart;
        // On disk before the request goes out; logged and queued together, so the log is emptied
        // only when every attempt in it has been committed.
        if (!m_log.append(a)) {
            m_attemptError = m_log.error();
            return 0;
        }
        m_attemptError.clear();
        id = m_nextId++;
        m_pending.attempts.push_back(std::move(a));
        waiting = m_pending.attempts.size();
    }
    if (waiting >= kAttemptsPerCommit) {
        // Enough gathered: committed now, unless another caller holds the connection (it may be
        // committing them already); past twice as many, this caller waits for its turn. What cannot be
        // written stays logged and queued, and the next flush says so.
        std::unique_lock<std::mutex> g(m_mutex, std::defer_lock);
        if (waiting >= 2 * kAttemptsPerCommit)
            g.lock();
        else
            g.try_lock();
        if (g.owns_lock())
            flushLocked();
    }
    return id;
}

bool PublishLedger::mark(std::int64_t id, LedgerState state, const std::string& address, const std::string& reason)
{
    if (!m_open.load() || id <= 0)
        return false;
    PendingMark p{id, state, toUtf8(address), toUtf8(reason), nowSeconds()};
    // Only the queue is taken: a state change never waits for a commit of another site.
    std::lock_guard<std::mutex> q(m_pendingMutex);
    m_pending.marks.push_back(std::move(p));
    return true;
}

bool PublishLedger::markPosted(std::int64_t id, const std::string& address)
{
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

std::set<std::string> PublishLedger::failedInRun(const std::string& runId, const LedgerSite& site) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    flushLocked();
    std::set<std::string> out;
    SqliteStatement q = m_db.prepare(
        "SELECT a.content_hash FROM attempts a WHERE a.site_key = ?4 AND a.run_id = ?1 AND a.domain = ?2 "
        "AND a.user = ?3 AND a.state = 'failed' AND a.id = (SELECT MAX(b.id) FROM attempts b WHERE "
        "b.site_key = a.site_key AND b.hash_key = a.hash_key AND b.domain = a.domain AND b.user = a.user "
        "AND b.content_hash = a.content_hash)");
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    q.bind(1, runId).bind(2, domain).bind(3, user).bind(4, siteKey(domain, user));
    while (q.step())
        out.insert(q.text(0));
    return out;
}

std::vector<LedgerAttempt> PublishLedger::postedAttempts(const LedgerSite* site) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    flushLocked();
    SqliteStatement q = m_db.prepare(std::string("SELECT ") + kColumns +
                                     " FROM attempts WHERE state = 'posted' AND (?1 = 0 OR (domain = ?2 AND user = ?3))"
                                     " ORDER BY id DESC");
    q.bind(1, site ? 1 : 0).bind(2, site ? toUtf8(site->domain) : "").bind(3, site ? toUtf8(site->user) : "");
    return readAttempts(q);
}

std::vector<LedgerAttempt> PublishLedger::attemptsOfRun(const std::string& runId) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    flushLocked();
    SqliteStatement q =
        m_db.prepare(std::string("SELECT ") + kColumns + " FROM attempts WHERE run_id = ?1 ORDER BY id");
    q.bind(1, runId);
    return readAttempts(q);
}

} // namespace sq
