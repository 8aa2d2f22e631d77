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
    takePending(); // a change that raced a close belongs to the file closed, never to this one
    if (!m_db.openWithWalBuffer(file.string(), kCheckpointPages)) {
        m_error = m_db.error();
        return false;
    }
    if (!m_db.exec(kPragmas) || !m_db.exec(kSchema)) {
        m_error = m_db.error();
        m_db.close();
        return false;
    }
    m_insert = m_db.prepare("INSERT INTO attempts(run_id, run_start, domain, user, content_hash, file_name, title, "
                            "state, category, alias, time, site_key, hash_key) "
                            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 'sending', ?8, ?9, ?10, ?11, ?12)");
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
        !m_commit.valid() || !m_rollback.valid()) {
        m_error = m_db.error();
        dropStatements();
        m_db.close();
        return false;
    }
    m_open.store(true);
    return true;
}

void PublishLedger::close()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_open.store(false);
    // What cannot be written now stays `sending` in the file and is settled by the next run.
    flushLocked();
    {
        std::lock_guard<std::mutex> q(m_pendingMutex);
        m_pending.clear();
    }
    dropStatements();
    m_db.close();
    m_runId.clear();
}

bool PublishLedger::isOpen() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_db.isOpen();
}

std::string PublishLedger::error() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_error.empty() ? m_db.error() : m_error;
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
    if (!m_db.exec("BEGIN IMMEDIATE"))
        return {};
    SqliteStatement addRun = m_db.prepare("INSERT INTO runs(run_id, started) VALUES(?1, ?2)");
    SqliteStatement settle =
        m_db.prepare("UPDATE attempts SET state = 'unclear', reason = ?2, time = ?3 WHERE state = 'sending' AND run_id <> ?1");
    const bool ok = addRun.bind(1, id).bind(2, start).run() &&
                    settle.bind(1, id).bind(2, toUtf8("程序在发送中途结束")).bind(3, nowSeconds()).run();
    if (!ok || !m_db.exec("COMMIT")) {
        m_db.exec("ROLLBACK");
        return {};
    }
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
    SqliteStatement q = m_db.prepare("SELECT run_id FROM runs WHERE run_id <> ?1 ORDER BY seq DESC LIMIT 1");
    q.bind(1, m_runId);
    return q.step() ? q.text(0) : std::string();
}

void PublishLedger::dropStatements()
{
    for (SqliteStatement* st : {&m_insert, &m_mark, &m_history, &m_everPosted, &m_begin, &m_commit, &m_rollback})
        *st = SqliteStatement();
}

std::vector<PublishLedger::PendingMark> PublishLedger::takePending() const
{
    std::lock_guard<std::mutex> q(m_pendingMutex);
    return std::exchange(m_pending, {});
}

void PublishLedger::restorePending(std::vector<PendingMark> marks) const
{
    if (marks.empty())
        return;
    std::lock_guard<std::mutex> q(m_pendingMutex);
    marks.insert(marks.end(), std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end()));
    m_pending = std::move(marks);
}

bool PublishLedger::writeMarksLocked(const std::vector<PendingMark>& marks) const
{
    for (const PendingMark& p : marks) {
        if (!m_mark.bind(1, p.id)
                 .bindView(2, ledgerStateName(p.state))
                 .bindView(3, p.address)
                 .bindView(4, p.reason)
                 .bind(5, p.time)
                 .run())
            return false;
    }
    return true;
}

bool PublishLedger::flushLocked() const
{
    std::vector<PendingMark> marks = takePending();
    if (marks.empty() || !m_db.isOpen())
        return true;
    if (!m_begin.run() || !writeMarksLocked(marks) || !m_commit.run()) {
        m_rollback.run();
        restorePending(std::move(marks));
        return false;
    }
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
    // Converted before anything is locked: other sites commit meanwhile.
    AttemptRequest request;
    request.domain = toUtf8(site.domain);
    request.user = toUtf8(site.user);
    request.contentHash = contentHash;
    request.fileName = toUtf8(fileName);
    request.title = toUtf8(title);
    request.alias = toUtf8(alias);
    request.category = category;
    request.time = nowSeconds();
    std::unique_lock<std::mutex> queue(m_pendingMutex);
    m_waiting.push_back(&request);
    // While another caller commits, this one waits: either that commit's successor takes this
    // attempt along, or this caller is handed the lead and commits everything waiting by then.
    if (m_leading)
        request.wake.wait(queue, [&request] { return request.done || request.lead; });
    if (!request.done) {
        m_leading = true;
        commitGroup(queue);
    }
    return request.id;
}

void PublishLedger::commitGroup(std::unique_lock<std::mutex>& queue)
{
    const std::vector<AttemptRequest*> group = std::exchange(m_waiting, {});
    queue.unlock();
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The queued changes are taken with the connection held, so two commits never apply the
        // changes of one attempt out of order.
        std::vector<PendingMark> marks = takePending();
        if (!writeGroupLocked(marks, group))
            restorePending(std::move(marks));
    }
    queue.lock();
    // Woken under the queue lock: a caller cannot return (and its request go) before its wake-up.
    for (AttemptRequest* r : group) {
        r->done = true;
        r->wake.notify_one();
    }
    if (m_waiting.empty()) {
        m_leading = false;
    } else {
        m_waiting.front()->lead = true;
        m_waiting.front()->wake.notify_one();
    }
}

bool PublishLedger::writeGroupLocked(const std::vector<PendingMark>& marks, const std::vector<AttemptRequest*>& group)
{
    if (!m_db.isOpen() || m_runId.empty())
        return false;
    // A lone new attempt is a transaction of its own.
    const bool transaction = marks.size() + group.size() > 1;
    if (transaction && !m_begin.run())
        return false;
    std::vector<std::int64_t> ids;
    ids.reserve(group.size());
    bool ok = writeMarksLocked(marks);
    for (std::size_t k = 0; ok && k < group.size(); ++k) {
        const AttemptRequest& r = *group[k];
        // Every text outlives the statement's run, which resets it.
        m_insert.bindView(1, m_runId)
            .bindView(2, m_runStart)
            .bindView(3, r.domain)
            .bindView(4, r.user)
            .bindView(5, r.contentHash)
            .bindView(6, r.fileName)
            .bindView(7, r.title)
            .bind(8, r.category)
            .bindView(9, r.alias)
            .bind(10, r.time)
            .bind(11, siteKey(r.domain, r.user))
            .bind(12, hashKey(r.contentHash));
        ok = m_insert.run();
        ids.push_back(m_db.lastInsertId());
    }
    if (ok && transaction)
        ok = m_commit.run();
    if (!ok) {
        if (transaction)
            m_rollback.run();
        return false;
    }
    for (std::size_t k = 0; k < group.size(); ++k)
        group[k]->id = ids[k];
    return true;
}

bool PublishLedger::mark(std::int64_t id, LedgerState state, const std::string& address, const std::string& reason)
{
    if (!m_open.load() || id <= 0)
        return false;
    PendingMark p{id, state, toUtf8(address), toUtf8(reason), nowSeconds()};
    // Only the queue is taken: a state change never waits for a commit of another site.
    std::lock_guard<std::mutex> q(m_pendingMutex);
    m_pending.push_back(std::move(p));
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
