/*
 * Keeps drip plans in one SQLite table keyed by site and day, with the slot times stored as
 * comma-joined text. open creates the directory and schema and prepares four statements. load,
 * save, saveNext and plansOfDay reuse those statements, resetting each one before binding and
 * again after use. Every failure goes through failed(), which records the database's message and
 * returns false. readPlan repairs damaged rows so that count matches the times and next stays
 * within range.
 */
#include "drip/DripPlanStore.h"

#include "support/TextModel.h"

#include <cstdlib>

namespace sq {

namespace {

// The (site, day) key makes the INSERT OR REPLACE in save overwrite the earlier plan of that site
// and day.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS plans(
    site TEXT NOT NULL,
    day INTEGER NOT NULL,      -- days since 1970-01-01 of the drip day
    rule TEXT NOT NULL,        -- the quota and window the plan was drawn under
    count INTEGER NOT NULL,
    times TEXT NOT NULL,       -- Unix seconds of the slots, ascending, separated by ","
    next INTEGER NOT NULL,     -- slots before this index are taken
    PRIMARY KEY(site, day)
);
)sql";

std::string joinTimes(const std::vector<std::int64_t>& times)
{
    std::string out;
    for (const std::int64_t t : times) {
        if (!out.empty())
            out += ',';
        out += std::to_string(t);
    }
    return out;
}

// Parses numbers until one cannot be read: "10,20" gives {10, 20}, "10,x" gives {10}, and empty
// text gives no times.
std::vector<std::int64_t> splitTimes(const std::string& text)
{
    std::vector<std::int64_t> out;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p)
            break;
        out.push_back(static_cast<std::int64_t>(v));
        // Only a comma is skipped; any other character is left for strtoll, which skips leading
        // white space.
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

void readPlan(const SqliteStatement& q, DripDayPlan& plan)
{
    plan.site = q.text(0);
    plan.day = static_cast<int>(q.integer(1));
    plan.rule = q.text(2);
    plan.count = static_cast<int>(q.integer(3));
    plan.times = splitTimes(q.text(4));
    plan.next = static_cast<int>(q.integer(5));
    // A damaged row must not make the loop run past its slots.
    if (plan.times.size() != static_cast<std::size_t>(plan.count))
        plan.count = static_cast<int>(plan.times.size());
    // A next outside [0, count] marks every slot as taken, so a damaged row publishes nothing more
    // that day.
    if (plan.next < 0 || plan.next > plan.count)
        plan.next = plan.count;
}

} // namespace

std::string DripPlanStore::fileName()
{
    return "滴灌计划.db";
}

// Always returns false, so callers can return its result; "unknown error" keeps error() non-empty
// after a failure.
bool DripPlanStore::failed()
{
    m_error = m_db.error();
    if (m_error.empty())
        m_error = "unknown error";
    return false;
}

bool DripPlanStore::open(const std::filesystem::path& runDir)
{
    // A store that is already open stays on its first file, even when it is given another run
    // directory.
    if (m_db.isOpen())
        return true;
    std::error_code ec;
    // Errors here are ignored; a directory that cannot be made shows up as a failure of m_db.open
    // below.
    std::filesystem::create_directories(runDir, ec);
    const std::filesystem::path file = runDir / std::filesystem::path(toUtf8(fileName()));
    m_error.clear();
    if (!m_db.open(file.string(), 5000))
        return failed();
    if (!m_db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !m_db.exec(kSchema)) {
        failed();
        m_db.close();
        return false;
    }
    const char* const columns = "SELECT site, day, rule, count, times, next FROM plans ";
    m_load = m_db.prepare(std::string(columns) + "WHERE site = ?1 AND day = ?2");
    m_ofDay = m_db.prepare(std::string(columns) + "WHERE day = ?1 ORDER BY site");
    m_save = m_db.prepare("INSERT OR REPLACE INTO plans(site, day, rule, count, times, next) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    m_next = m_db.prepare("UPDATE plans SET next = ?3 WHERE site = ?1 AND day = ?2");
    // If any statement fails to prepare, close() drops all of them before closing the database.
    if (!m_load.valid() || !m_ofDay.valid() || !m_save.valid() || !m_next.valid()) {
        failed();
        close();
        return false;
    }
    return true;
}

void DripPlanStore::close()
{
    // The statements are cleared before the database is closed.
    m_load = {};
    m_save = {};
    m_next = {};
    m_ofDay = {};
    m_db.close();
}

DripPlanStore::Found DripPlanStore::load(const std::string& site, int day, DripDayPlan& out)
{
    if (!m_db.isOpen())
        return Found::Error;
    m_load.reset();
    m_load.bind(1, site).bind(2, day);
    Found found = Found::No;
    // When step() gives no row, done() tells an absent plan (No) apart from a read error (Error).
    if (m_load.step()) {
        readPlan(m_load, out);
        found = Found::Yes;
    } else if (!m_load.done()) {
        failed();
        found = Found::Error;
    }
    m_load.reset();
    return found;
}

bool DripPlanStore::save(const std::vector<const DripDayPlan*>& plans)
{
    if (!m_db.isOpen())
        return false;
    // An empty list succeeds without opening a transaction.
    if (plans.empty())
        return true;
    // BEGIN IMMEDIATE takes the write lock up front, so either all the plans land or none do.
    if (!m_db.exec("BEGIN IMMEDIATE"))
        return failed();
    for (const DripDayPlan* plan : plans) {
        m_save.reset();
        m_save.bind(1, plan->site)
            .bind(2, plan->day)
            .bind(3, plan->rule)
            .bind(4, plan->count)
            .bind(5, joinTimes(plan->times))
            .bind(6, plan->next);
        if (!m_save.run()) {
            failed();
            m_save.reset();
            // The rollback is issued only while a transaction is still open.
            if (m_db.inTransaction())
                m_db.exec("ROLLBACK");
            return false;
        }
    }
    m_save.reset();
    if (!m_db.exec("COMMIT")) {
        failed();
        if (m_db.inTransaction())
            m_db.exec("ROLLBACK");
        return false;
    }
    return true;
}

// Changes only the next column of an existing row; the count and times stay as they were saved.
bool DripPlanStore::saveNext(const std::string& site, int day, int next)
{
    if (!m_db.isOpen())
        return false;
    m_next.reset();
    m_next.bind(1, site).bind(2, day).bind(3, next);
    const bool ok = m_next.run();
    if (!ok)
        failed();
    m_next.reset();
    return ok;
}

std::vector<DripDayPlan> DripPlanStore::plansOfDay(int day)
{
    std::vector<DripDayPlan> out;
    if (!m_db.isOpen())
        return out;
    m_ofDay.reset();
    m_ofDay.bind(1, day);
    // When a step fails partway, the plans read before the failure are still returned, and error()
    // holds the reason.
    while (m_ofDay.step())
        readPlan(m_ofDay, out.emplace_back());
    if (!m_ofDay.done())
        failed();
    m_ofDay.reset();
    return out;
}

} // namespace sq
