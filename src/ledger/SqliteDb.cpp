/*
 * Wraps one SQLite connection and its prepared statements behind null-tolerant calls. A statement
 * whose prepare failed is held as null, so binds do nothing, step and run return false, and reads
 * give "" or 0. step records whether the run finished, which lets callers tell the end of the rows
 * from an error. The connection keeps its own open failure, because the handle is gone by the time
 * error() is asked.
 */
#include "ledger/SqliteDb.h"

#include <sqlite3.h>

#include <utility>

namespace sq {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql)
{
    // On a failed prepare the handle is finalised and left null, so later calls on the statement
    // never reach SQLite.
    if (db && sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

// The source is emptied, so only one destructor finalises the handle.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_done(other.m_done)
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_done = other.m_done;
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int pos, std::string_view text)
{
    if (m_stmt)
        sqlite3_bind_text(m_stmt, pos, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindView(int pos, std::string_view text)
{
    if (m_stmt)
        sqlite3_bind_text(m_stmt, pos, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int pos, std::int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, pos, value);
    return *this;
}

bool SqliteStatement::step()
{
    if (!m_stmt) {
        m_done = false;
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    // A false step with m_done false means SQLite reported an error or busy, not the end of the
    // rows.
    m_done = rc == SQLITE_DONE;
    return rc == SQLITE_ROW;
}

bool SqliteStatement::run()
{
    const bool row = step();
    // A row counts as success: a query run this way stops after its first row, then resets.
    const bool ok = row || m_done;
    reset();
    return ok;
}

void SqliteStatement::reset()
{
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    // Clearing the bindings makes any parameter left unbound next time NULL instead of the last
    // value.
    sqlite3_clear_bindings(m_stmt);
}

std::string SqliteStatement::text(int col) const
{
    const auto* p = m_stmt ? sqlite3_column_text(m_stmt, col) : nullptr;
    if (!p)
        return {};
    // The byte count is taken, so text with embedded zero bytes comes back whole.
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)));
}

std::int64_t SqliteStatement::integer(int col) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, col) : 0;
}

SqliteDb::~SqliteDb()
{
    close();
}

bool SqliteDb::open(const std::string& utf8Path, int busyMs)
{
    close();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(utf8Path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        // The message and code are copied before close() frees the handle; a null handle means
        // SQLite could not allocate one.
        m_openError = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        m_openErrorCode = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM;
        close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyMs);
    return true;
}

void SqliteDb::close()
{
    if (m_db) {
        // close_v2 lets SQLite finish closing once any statements still open on the handle are
        // finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SqliteDb::exec(std::string_view sql)
{
    return m_db && sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t SqliteDb::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool SqliteDb::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

int SqliteDb::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

std::string SqliteDb::error() const
{
    // Once the handle is closed, the saved open failure is what remains.
    return m_db ? sqlite3_errmsg(m_db) : m_openError;
}

int SqliteDb::errorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : m_openErrorCode;
}

} // namespace sq
