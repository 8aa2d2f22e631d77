#pragma once
// The runs of this process that hold a run directory's publish ledger. The ledger admits one
// connection at a time; a run of this program that finds it held by another run of this program
// (a drip publication beside a group update, in the same desktop program) waits for that run to
// end instead of not starting. A ledger held by another process is not waited for.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace sq {

class LedgerHolders {
public:
    // The registry of this process.
    static LedgerHolders& process();

    // A run of this process opened the ledger of runDir, and gave it back.
    void hold(const std::filesystem::path& runDir);
    void release(const std::filesystem::path& runDir);
    // Whether a run of this process holds the ledger of runDir.
    bool heldHere(const std::filesystem::path& runDir) const;
    // Waits until no run of this process holds it; false when stop turned true first.
    bool waitUntilFree(const std::filesystem::path& runDir, const std::atomic<bool>& stop);

private:
    static std::string keyOf(const std::filesystem::path& runDir);

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, int> m_holders; // by the run directory's canonical path
};

} // namespace sq
