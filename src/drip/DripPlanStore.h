#pragma once
// The drip plans of a run directory, kept in SQLite beside the publish ledger ("滴灌计划.db"), so a
// restart keeps each site's day: its count, its times and which slots were taken. One row per site
// and drip day. WAL with synchronous=NORMAL and ordinary locking: the `plan` command may read and
// add plans while `drip` runs. Not thread-safe: its owner serialises use. Texts are internal text.

#include "drip/DripPlan.h"
#include "ledger/SqliteDb.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sq {

class DripPlanStore {
public:
    static std::string fileName(); // "滴灌计划.db"

    DripPlanStore() = default;
    DripPlanStore(const DripPlanStore&) = delete;
    DripPlanStore& operator=(const DripPlanStore&) = delete;

    // Opens (creating) the plan file of a run directory; false with error() when it cannot.
    bool open(const std::filesystem::path& runDir);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    // SQLite's message of the last failure ("" before any).
    std::string error() const { return m_error; }

    enum class Found { Yes, No, Error };
    Found load(const std::string& site, int day, DripDayPlan& out);
    // Writes (or replaces) the plans in one transaction.
    bool save(const std::vector<const DripDayPlan*>& plans);
    // Notes which slots of a plan are taken.
    bool saveNext(const std::string& site, int day, int next);
    // Every plan of a day, by site.
    std::vector<DripDayPlan> plansOfDay(int day);

private:
    bool failed();

    SqliteDb m_db; // declared before the statements, so they are finalised first
    SqliteStatement m_load, m_save, m_next, m_ofDay;
    std::string m_error;
};

} // namespace sq
