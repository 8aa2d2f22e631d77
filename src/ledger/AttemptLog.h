#pragma once
// The attempt log: a side file of the publish ledger to which every new attempt is appended before
// its request goes out, so that no request waits for a database commit. The file's first MiB is
// reserved on disk and mapped shared: an append is a copy into the system's page cache, which
// survives the process however it ends, at no system call. Records past that (or when the file
// system cannot reserve or map) are written with one write call each. The ledger copies the logged
// attempts into its database a few at a time and then empties the log; opening the ledger copies in
// whatever a killed process left there. Each record carries its length and a CRC-32, so a record cut
// short at the end is recognised and dropped. Not thread-safe: the ledger serialises its use.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

// One new attempt as logged; texts UTF-8.
struct LoggedAttempt {
    std::int64_t id = 0;
    std::int64_t time = 0; // Unix seconds
    int category = 0;
    std::string runId, runStart, domain, user, contentHash, fileName, title, alias;
};

// The bytes of one record, and the intact records at the start of a log's bytes (intactBytes: how
// many bytes they take).
std::string encodeLoggedAttempt(const LoggedAttempt& attempt);
std::vector<LoggedAttempt> decodeLoggedAttempts(std::string_view bytes, std::size_t* intactBytes = nullptr);

class AttemptLog {
public:
    AttemptLog() = default;
    ~AttemptLog();
    AttemptLog(const AttemptLog&) = delete;
    AttemptLog& operator=(const AttemptLog&) = delete;

    // Opens (creating) the log; the intact records it already holds are returned through found.
    bool open(const std::filesystem::path& file, std::vector<LoggedAttempt>& found);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Appends one record with one write call. False (error() says why) when it is not wholly written;
    // the next record then goes where this one started.
    bool append(const LoggedAttempt& attempt);
    // Empties the log (every record it held is in the database).
    bool clear();
    std::uint64_t size() const { return m_size; }
    std::string error() const { return m_error; }

private:
    bool write(const std::string& record, std::uint64_t at);

    int m_fd = -1;
    std::uint64_t m_size = 0; // bytes of whole records
    char* m_map = nullptr;    // the mapped start of the file (nullptr: written with write calls)
    std::string m_error;
};

} // namespace sq
