#include "ledger/WalWriteBuffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>

namespace sq {

namespace {

constexpr const char* kVfsName = "sq-walbuffer";
// Gathered bytes beyond this go out at once (a large transaction does not grow the buffer freely).
constexpr std::size_t kMaxBuffered = 1u << 20;
// The most one write call of the base layer takes: its Unix layer keeps only the low 17 bits of a
// length (it is built for page-sized writes), so a longer write would come out short and fail as a
// full disk.
constexpr std::size_t kMaxWriteCall = 64u * 1024;

sqlite3_vfs* g_base = nullptr; // the default layer everything is passed to
sqlite3_vfs g_vfs{};

// A write-ahead log: the base layer's file object follows this header in the same allocation.
struct WalFile {
    sqlite3_file head; // pMethods = g_walMethods
    sqlite3_file* base = nullptr;
    std::string pending;         // contiguous bytes not yet written
    sqlite3_int64 pendingAt = 0; // their offset in the file
};

constexpr std::size_t kBaseOffset = (sizeof(WalFile) + 7) & ~static_cast<std::size_t>(7);

WalFile* walOf(sqlite3_file* file)
{
    return reinterpret_cast<WalFile*>(file);
}

int writePending(WalFile* f)
{
    for (std::size_t done = 0; done < f->pending.size();) {
        const std::size_t amount = std::min(f->pending.size() - done, kMaxWriteCall);
        const int rc = f->base->pMethods->xWrite(f->base, f->pending.data() + done, static_cast<int>(amount),
                                                 f->pendingAt + static_cast<sqlite3_int64>(done));
        if (rc != SQLITE_OK) {
            // What went out stays written; the rest is tried again by the next flush.
            f->pending.erase(0, done);
            f->pendingAt += static_cast<sqlite3_int64>(done);
            return rc;
        }
        done += amount;
    }
    f->pending.clear();
    return SQLITE_OK;
}

// A call passed on to the base layer's method. Every operation but a write sees the file as
// written so far, so the gathered bytes go out first.
template <typename... Params, typename... Args>
int passOn(sqlite3_file* file, int (*sqlite3_io_methods::*method)(sqlite3_file*, Params...), Args... args)
{
    WalFile* f = walOf(file);
    const int rc = writePending(f);
    return rc != SQLITE_OK ? rc : (f->base->pMethods->*method)(f->base, args...);
}

int walClose(sqlite3_file* file)
{
    WalFile* f = walOf(file);
    const int written = writePending(f);
    const int closed = f->base->pMethods->xClose(f->base);
    f->~WalFile();
    return written != SQLITE_OK ? written : closed;
}

int walWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    WalFile* f = walOf(file);
    if (!f->pending.empty() && offset != f->pendingAt + static_cast<sqlite3_int64>(f->pending.size())) {
        const int rc = writePending(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (f->pending.empty())
        f->pendingAt = offset;
    try {
        f->pending.append(static_cast<const char*>(data), static_cast<std::size_t>(amount));
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    }
    return f->pending.size() >= kMaxBuffered ? writePending(f) : SQLITE_OK;
}

// Version 1: shared memory and memory mapping belong to a database file, never to its log, so
// SQLite asks a log for neither.
const sqlite3_io_methods g_walMethods = {
    1,
    walClose,
    [](sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
        return passOn(f, &sqlite3_io_methods::xRead, out, amount, offset);
    },
    walWrite,
    [](sqlite3_file* f, sqlite3_int64 size) { return passOn(f, &sqlite3_io_methods::xTruncate, size); },
    [](sqlite3_file* f, int flags) { return passOn(f, &sqlite3_io_methods::xSync, flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return passOn(f, &sqlite3_io_methods::xFileSize, size); },
    [](sqlite3_file* f, int level) { return passOn(f, &sqlite3_io_methods::xLock, level); },
    [](sqlite3_file* f, int level) { return passOn(f, &sqlite3_io_methods::xUnlock, level); },
    [](sqlite3_file* f, int* out) { return passOn(f, &sqlite3_io_methods::xCheckReservedLock, out); },
    [](sqlite3_file* f, int op, void* arg) { return passOn(f, &sqlite3_io_methods::xFileControl, op, arg); },
    [](sqlite3_file* f) { return walOf(f)->base->pMethods->xSectorSize(walOf(f)->base); },
    [](sqlite3_file* f) { return walOf(f)->base->pMethods->xDeviceCharacteristics(walOf(f)->base); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Only write-ahead logs get the buffer; every other file is the base layer's own object.
int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    if (!(flags & SQLITE_OPEN_WAL))
        return g_base->xOpen(g_base, name, file, flags, outFlags);
    WalFile* f = new (file) WalFile();
    f->head.pMethods = nullptr;
    f->base = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kBaseOffset);
    f->base->pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, f->base, flags, outFlags);
    if (rc != SQLITE_OK) {
        f->~WalFile();
        file->pMethods = nullptr;
        return rc;
    }
    f->head.pMethods = &g_walMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_base->xDelete(g_base, name, syncDir);
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_base->xAccess(g_base, name, flags, out);
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_base->xFullPathname(g_base, name, size, out);
}

void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return g_base->xDlOpen(g_base, name);
}

void vfsDlError(sqlite3_vfs*, int size, char* out)
{
    g_base->xDlError(g_base, size, out);
}

void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}

void vfsDlClose(sqlite3_vfs*, void* handle)
{
    g_base->xDlClose(g_base, handle);
}

int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_base->xRandomness(g_base, size, out);
}

int vfsSleep(sqlite3_vfs*, int micro)
{
    return g_base->xSleep(g_base, micro);
}

int vfsCurrentTime(sqlite3_vfs*, double* out)
{
    return g_base->xCurrentTime(g_base, out);
}

int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_base->xCurrentTimeInt64(g_base, out);
}

// The log of the connection's main database when it is one of ours.
WalFile* walOfConnection(sqlite3* db, const char* schema)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_JOURNAL_POINTER, &file) != SQLITE_OK || !file ||
        file->pMethods != &g_walMethods)
        return nullptr;
    return walOf(file);
}

int committed(void* arg, sqlite3* db, const char* schema, int pages)
{
    if (WalFile* f = walOfConnection(db, schema)) {
        const int rc = writePending(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    const auto limit = reinterpret_cast<std::intptr_t>(arg);
    if (limit > 0 && pages >= limit)
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

} // namespace

const char* walWriteBufferVfs()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        // No memory statistics: they take a process-wide lock on every allocation SQLite makes.
        // Only possible before SQLite starts; later it is simply refused.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base)
            return;
        g_vfs.iVersion = g_base->iVersion < 2 ? g_base->iVersion : 2;
        g_vfs.szOsFile = static_cast<int>(kBaseOffset) + g_base->szOsFile;
        g_vfs.mxPathname = g_base->mxPathname;
        g_vfs.zName = kVfsName;
        g_vfs.xOpen = vfsOpen;
        g_vfs.xDelete = vfsDelete;
        g_vfs.xAccess = vfsAccess;
        g_vfs.xFullPathname = vfsFullPathname;
        g_vfs.xDlOpen = vfsDlOpen;
        g_vfs.xDlError = vfsDlError;
        g_vfs.xDlSym = vfsDlSym;
        g_vfs.xDlClose = vfsDlClose;
        g_vfs.xRandomness = vfsRandomness;
        g_vfs.xSleep = vfsSleep;
        g_vfs.xCurrentTime = vfsCurrentTime;
        g_vfs.xGetLastError = vfsGetLastError;
        g_vfs.xCurrentTimeInt64 = g_base->iVersion >= 2 ? vfsCurrentTimeInt64 : nullptr;
        registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    });
    return registered ? kVfsName : nullptr;
}

void installWalWriteBuffer(sqlite3* db, int checkpointPages)
{
    sqlite3_wal_hook(db, committed, reinterpret_cast<void*>(static_cast<std::intptr_t>(checkpointPages)));
}

} // namespace sq
