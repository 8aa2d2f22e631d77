#pragma once
// A thin owner of one SQLite connection and its prepared statements. Values are bound by position,
// never pasted into SQL text. Not thread-safe by itself: the owner serialises its use.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sq {

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool valid() const { return m_stmt != nullptr; }

    // Positions are 1-based; each returns *this so bindings chain.
    SqliteStatement& bind(int pos, std::string_view text);
    SqliteStatement& bind(int pos, std::int64_t value);
    SqliteStatement& bind(int pos, int value) { return bind(pos, static_cast<std::int64_t>(value)); }
    // Binds without a copy: the text must stay alive and unchanged until the statement is reset.
    SqliteStatement& bindView(int pos, std::string_view text);

    // Runs to the next row: true when a row is there. done() tells a finished run from an error.
    bool step();
    bool done() const { return m_done; }
    // Runs a statement that yields no rows; true on success.
    bool run();
    // Ready for new bindings and another run.
    void reset();

    std::string text(int col) const;
    std::int64_t integer(int col) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_done = false;
};

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating) the database file; a write lock held by another connection is waited for up
    // to busyMs. On failure error() says why.
    bool open(const std::string& utf8Path, int busyMs = 5000);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Inside a transaction begun with BEGIN (and not yet ended, nor rolled back by SQLite itself).
    bool inTransaction() const;

    // Runs one or more statements without parameters (schema, pragmas).
    bool exec(std::string_view sql);
    SqliteStatement prepare(std::string_view sql) const { return SqliteStatement(m_db, sql); }
    std::int64_t lastInsertId() const;
    // Rows changed by the last statement.
    int changes() const;
    // SQLite's message and extended result code of the last failure (read them before anything else
    // runs on the connection: a ROLLBACK after a failed COMMIT replaces them).
    std::string error() const;
    int errorCode() const;

private:
    sqlite3* m_db = nullptr;
    std::string m_openError;
    int m_openErrorCode = 0;
};

} // namespace sq
