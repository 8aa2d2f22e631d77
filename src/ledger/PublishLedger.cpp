#include "ledger/PublishLedger.h"

#include "support/TextModel.h"
#include "support/TimeFormat.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace sq {

namespace {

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
    file_name TEXT NOT NULL,
    title TEXT NOT NULL,
    state TEXT NOT NULL,
    address TEXT NOT NULL DEFAULT '',
    category INTEGER NOT NULL DEFAULT 0,
    alias TEXT NOT NULL DEFAULT '',
    reason TEXT NOT NULL DEFAULT '',
    time TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS attempts_by_article ON attempts(domain, user, content_hash, id);
CREATE INDEX IF NOT EXISTS attempts_by_run ON attempts(run_id, id);
CREATE INDEX IF NOT EXISTS attempts_by_state ON attempts(state);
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

// Local time, sortable: "2024-05-06 07:08:09".
std::string now()
{
    return formatTime(TimeDateAndClock);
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
    if (!m_db.open(file.string())) {
        m_error = m_db.error();
        return false;
    }
    // WAL: a commit appends to the journal without rewriting pages, and readers never block the
    // writer. NORMAL sync: a killed process loses nothing that was committed; only a power cut can
    // take back the last commits.
    if (!m_db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !m_db.exec(kSchema)) {
        m_error = m_db.error();
        m_db.close();
        return false;
    }
    m_insert = m_db.prepare("INSERT INTO attempts(run_id, run_start, domain, user, content_hash, file_name, title, "
                            "state, category, alias, time) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 'sending', ?8, ?9, ?10)");
    m_mark = m_db.prepare("UPDATE attempts SET state = ?2, address = CASE WHEN ?3 = '' THEN address ELSE ?3 END, "
                          "reason = ?4, time = ?5 WHERE id = ?1");
    m_history = m_db.prepare(std::string("SELECT ") + kColumns +
                             " FROM attempts WHERE domain = ?1 AND user = ?2 AND content_hash = ?3 "
                             "ORDER BY id DESC LIMIT 1");
    m_everPosted = m_db.prepare("SELECT 1 FROM attempts WHERE domain = ?1 AND user = ?2 AND content_hash = ?3 "
                                "AND state = 'posted' LIMIT 1");
    if (!m_insert.valid() || !m_mark.valid() || !m_history.valid() || !m_everPosted.valid()) {
        m_error = m_db.error();
        dropStatements();
        m_db.close();
        return false;
    }
    return true;
}

void PublishLedger::close()
{
    std::lock_guard<std::mutex> g(m_mutex);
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
    const std::string start = now();
    // Both changes or neither: the run is known exactly when its predecessors' open rows are settled.
    if (!m_db.exec("BEGIN IMMEDIATE"))
        return {};
    SqliteStatement addRun = m_db.prepare("INSERT INTO runs(run_id, started) VALUES(?1, ?2)");
    SqliteStatement settle =
        m_db.prepare("UPDATE attempts SET state = 'unclear', reason = ?2, time = ?3 WHERE state = 'sending' AND run_id <> ?1");
    const bool ok = addRun.bind(1, id).bind(2, start).run() &&
                    settle.bind(1, id).bind(2, toUtf8("程序在发送中途结束")).bind(3, start).run();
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
    for (SqliteStatement* st : {&m_insert, &m_mark, &m_history, &m_everPosted})
        *st = SqliteStatement();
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
        a.time = q.text(13);
        out.push_back(std::move(a));
    }
    q.reset();
    return out;
}

LedgerHistory PublishLedger::history(const LedgerSite& site, const std::string& contentHash) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    LedgerHistory h;
    if (!m_db.isOpen())
        return h;
    const std::string domain = toUtf8(site.domain), user = toUtf8(site.user);
    m_history.bind(1, domain).bind(2, user).bind(3, contentHash);
    std::vector<LedgerAttempt> last = readAttempts(m_history);
    if (last.empty())
        return h;
    h.any = true;
    h.last = std::move(last.front());
    if (h.last.state == LedgerState::Posted) {
        h.everPosted = true;
    } else {
        m_everPosted.bind(1, domain).bind(2, user).bind(3, contentHash);
        h.everPosted = m_everPosted.step();
        m_everPosted.reset();
    }
    return h;
}

std::int64_t PublishLedger::beginAttempt(const LedgerSite& site, const std::string& contentHash,
                                         const std::string& fileName, const std::string& title, int category,
                                         const std::string& alias)
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_db.isOpen() || m_runId.empty())
        return 0;
    m_insert.bind(1, m_runId)
        .bind(2, m_runStart)
        .bind(3, toUtf8(site.domain))
        .bind(4, toUtf8(site.user))
        .bind(5, contentHash)
        .bind(6, toUtf8(fileName))
        .bind(7, toUtf8(title))
        .bind(8, category)
        .bind(9, toUtf8(alias))
        .bind(10, now());
    return m_insert.run() ? m_db.lastInsertId() : 0;
}

bool PublishLedger::mark(std::int64_t id, LedgerState state, const std::string& address, const std::string& reason)
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_db.isOpen() || id <= 0)
        return false;
    return m_mark.bind(1, id)
        .bind(2, ledgerStateName(state))
        .bind(3, toUtf8(address))
        .bind(4, toUtf8(reason))
        .bind(5, now())
        .run();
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
    std::set<std::string> out;
    SqliteStatement q = m_db.prepare(
        "SELECT a.content_hash FROM attempts a WHERE a.run_id = ?1 AND a.domain = ?2 AND a.user = ?3 "
        "AND a.state = 'failed' AND a.id = (SELECT MAX(b.id) FROM attempts b WHERE b.domain = a.domain "
        "AND b.user = a.user AND b.content_hash = a.content_hash)");
    q.bind(1, runId).bind(2, toUtf8(site.domain)).bind(3, toUtf8(site.user));
    while (q.step())
        out.insert(q.text(0));
    return out;
}

std::vector<LedgerAttempt> PublishLedger::postedAttempts(const LedgerSite* site) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    SqliteStatement q = m_db.prepare(std::string("SELECT ") + kColumns +
                                     " FROM attempts WHERE state = 'posted' AND (?1 = 0 OR (domain = ?2 AND user = ?3))"
                                     " ORDER BY id DESC");
    q.bind(1, site ? 1 : 0).bind(2, site ? toUtf8(site->domain) : "").bind(3, site ? toUtf8(site->user) : "");
    return readAttempts(q);
}

std::vector<LedgerAttempt> PublishLedger::attemptsOfRun(const std::string& runId) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    SqliteStatement q =
        m_db.prepare(std::string("SELECT ") + kColumns + " FROM attempts WHERE run_id = ?1 ORDER BY id");
    q.bind(1, runId);
    return readAttempts(q);
}

} // namespace sq
