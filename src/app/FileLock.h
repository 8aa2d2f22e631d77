#pragma once
// The lock that keeps a second copy of the program from writing a file: flock on a "<file>.lock"
// file beside it, taken without waiting. Release removes the lock file while still holding the
// lock, so nobody can take it in between; a taker checks that it locked the file still there.

#include <filesystem>

namespace sq {

class FileLock {
public:
    enum class Result {
        Held,   // this object holds the lock now
        Busy,   // another process (or another FileLock) holds it
        Failed, // the lock file cannot be created or locked
    };
    // Takes the lock of file; a lock held before is released first.
    Result acquire(const std::filesystem::path& file);
    // Releases the lock and removes its file; nothing when none is held.
    void release();
    bool held() const;

    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    std::filesystem::path m_lockPath;
    int m_fd = -1;
};

} // namespace sq
