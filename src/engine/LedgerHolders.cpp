/*
 * A process-wide registry counting, per run directory, the runs that hold its publish ledger, with
 * a condition variable that wakes waiters when a hold is given back.
 */
#include "engine/LedgerHolders.h"

#include <chrono>

namespace sq {

LedgerHolders& LedgerHolders::process()
{
    // Allocated once and never deleted, so the registry stays usable even while other static
    // objects are being destroyed.
    static LedgerHolders* holders = new LedgerHolders;
    return *holders;
}

std::string LedgerHolders::keyOf(const std::filesystem::path& runDir)
{
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(runDir, ec);
    // "dir/./x" and "dir/x" both normalise to one key. If canonicalisation fails, the raw path is
    // only normalised lexically.
    return (ec ? runDir : canonical).lexically_normal().string();
}

void LedgerHolders::hold(const std::filesystem::path& runDir)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A counter, not a flag: two holds on one directory need two releases before it counts as
    // free.
    m_holders[keyOf(runDir)] += 1;
}

void LedgerHolders::release(const std::filesystem::path& runDir)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto it = m_holders.find(keyOf(runDir));
        // Releasing a directory nobody holds changes nothing. The entry is erased at zero, so
        // heldHere and waitUntilFree only test whether a key exists.
        if (it != m_holders.end() && --it->second <= 0)
            m_holders.erase(it);
    }
    m_released.notify_all();
}

bool LedgerHolders::heldHere(const std::filesystem::path& runDir) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_holders.count(keyOf(runDir)) > 0;
}

bool LedgerHolders::waitUntilFree(const std::filesystem::path& runDir, const std::atomic<bool>& stop)
{
    const std::string key = keyOf(runDir);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_holders.count(key) > 0) {
        if (stop.load())
            return false;
        // The stop flag is checked every tenth of a second; a release wakes the wait at once.
        m_released.wait_for(lock, std::chrono::milliseconds(100));
    }
    // Even when the directory is free, a stop that arrived during the last wait makes the result
    // false.
    return !stop.load();
}

} // namespace sq
