#include "app/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sq {

FileLock::~FileLock()
{
    release();
}

FileLock::Result FileLock::acquire(const std::filesystem::path& file)
{
    release();
    std::filesystem::path lockPath = file;
    lockPath += ".lock";
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return Result::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return busy ? Result::Busy : Result::Failed;
        }
        // The holder before us may have removed the lock file after we opened it: then our lock is
        // on a file nobody else sees, so take it again on the current one.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            m_fd = fd;
            m_lockPath = std::move(lockPath);
            return Result::Held;
        }
        ::close(fd);
    }
    return Result::Busy;
}

void FileLock::release()
{
    if (m_fd < 0)
        return;
    ::unlink(m_lockPath.c_str()); // still locked: nobody can take it in between
    ::close(m_fd);
    m_fd = -1;
}

bool FileLock::held() const
{
    return m_fd >= 0;
}

} // namespace sq
