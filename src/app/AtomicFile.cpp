/*
 * Reads whole files and replaces files in place by writing a temporary beside the target, syncing
 * it, renaming it over the target and syncing the directory. writeFileAtomically drives
 * writeTempFile, then rename, then syncDirectory. Every temporary name starts with the prefix from
 * tempPrefix, which is how removeStaleTemporaries finds ones left by a killed writer. The name
 * counter is a process-wide atomic, so threads of one process do not draw the same name.
 */
#include "app/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace sq {

namespace fs = std::filesystem;

namespace {

// Temporaries are named "." + target name + ".tmp-" + std::to_string(::getpid()) + "-" + counter.
std::string tempPrefix(const fs::path& target)
{
    // The leading dot and the target's name let removeMatching pick out one target's temporaries.
    return "." + target.filename().string() + ".tmp-";
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // write may write fewer bytes than asked, so the loop drops what was written and retries
        // the rest; EINTR retries without progress.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

bool readWholeFile(const fs::path& file, std::string& out)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    out.clear();
    // The fstat size is only a reservation hint; reading goes on until read returns 0, so a file
    // that grows while read still comes in whole.
    if (ok && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 is end of file and counts as success; any other error, such as reading
            // a folder, fails.
            ok = n == 0;
            break;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool writeTempFile(const fs::path& target, std::string_view data, bool sync, fs::path& temp)
{
    static std::atomic<unsigned> counter{0};
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // O_EXCL makes open fail with EEXIST when a name is taken; the next counter value is then
    // tried, up to 16 names.
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = dir / (tempPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool ok = writeAll(fd, data) && (!sync || ::fsync(fd) == 0);
        // errno is saved before close, which may overwrite it; when the write succeeded but close
        // failed, close's errno is reported instead.
        const int writeError = errno;
        if (::close(fd) != 0 || !ok) {
            const int error = ok ? errno : writeError;
            ::unlink(temp.c_str());
            errno = error; // the caller reports the reason
            return false;
        }
        return true;
    }
    return false;
}

void syncDirectory(const fs::path& dir)
{
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFileSystemOf(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

bool writeFileAtomically(const fs::path& target, std::string_view data)
{
    fs::path temp;
    if (!writeTempFile(target, data, true, temp))
        return false;
    // On a failed rename the temporary is removed and errno is restored afterwards, since unlink
    // may change it.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The directory sync makes the rename itself durable; its outcome is not checked and does not
    // change the result.
    syncDirectory(target.has_parent_path() ? target.parent_path() : fs::path("."));
    return true;
}

namespace {

void removeMatching(const fs::path& dir, const std::string& prefix)
{
    std::error_code ec;
    std::vector<fs::path> stale;
    // The error_code forms end the loop quietly on an unreadable folder; paths are collected first
    // and removed after the iteration.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && name.find(".tmp-") != std::string::npos)
            stale.push_back(it->path());
    }
    for (const fs::path& p : stale)
        fs::remove(p, ec);
}

} // namespace

void removeStaleTemporaries(const fs::path& target)
{
    removeMatching(target.has_parent_path() ? target.parent_path() : fs::path("."), tempPrefix(target));
}

void removeStaleTemporariesIn(const fs::path& dir)
{
    // A prefix of "." matches every dotted name that holds ".tmp-", so the temporaries of all
    // targets in the folder are removed.
    removeMatching(dir, ".");
}

} // namespace sq
