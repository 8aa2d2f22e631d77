/*
 * Encodes each attempt as a record of magic, payload length, CRC-32 and a little-endian payload,
 * and appends such records to one file. open reads the whole file and keeps the intact prefix that
 * decodeLoggedAttempts finds. It sets m_size to the length of that prefix, which is the offset
 * that append and clear work from. append copies a record into the shared mapping while it fits
 * inside the first kMappedBytes, otherwise it uses pwrite at m_size. clear zeroes the mapped part
 * or truncates the file.
 */
#include "ledger/AttemptLog.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sq {

namespace {

constexpr char kMagic[4] = {'S', 'Q', 'A', '1'};
// 4 bytes of magic + 4 of length + 4 of CRC = 12.
constexpr std::size_t kHeader = 12;                // magic, payload length, CRC-32 of the payload
// A larger length counts as damage, so a corrupt length field ends decoding instead of claiming up
// to 4 GiB.
constexpr std::uint32_t kMaxPayload = 1024 * 1024; // far above any real attempt
// The mapped start of the file: thousands of attempts, more than ever wait for a commit.
constexpr std::size_t kMappedBytes = 1024 * 1024;

void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Negative values are stored as two's complement through the unsigned cast, and the signed cast in
// decodeLoggedAttempts turns them back.
void putI64(std::string& out, std::int64_t value)
{
    const auto v = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each text has a 4-byte length prefix and no terminator, so texts may hold bytes of any value,
// zero included.
void putText(std::string& out, const std::string& text)
{
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads little-endian values and texts from a payload; any read past its end fails the record.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    std::uint64_t number(int size)
    {
        // For example, with 10 bytes and m_at at 8, number(4) fails. m_ok never turns true again,
        // so a single ok() check after all the reads covers every one of them.
        if (m_at + static_cast<std::size_t>(size) > m_bytes.size()) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_bytes[m_at + static_cast<std::size_t>(i)]))
                 << (8 * i);
        m_at += static_cast<std::size_t>(size);
        return v;
    }
    std::string text()
    {
        const std::uint64_t size = number(4);
        // The subtraction cannot wrap: number(4) succeeded, so m_at is at most m_bytes.size().
        if (!m_ok || size > m_bytes.size() - m_at) {
            m_ok = false;
            return {};
        }
        std::string out(m_bytes.substr(m_at, static_cast<std::size_t>(size)));
        m_at += static_cast<std::size_t>(size);
        return out;
    }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

std::uint32_t crcOf(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string systemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::string encodeLoggedAttempt(const LoggedAttempt& a)
{
    std::string payload;
    payload.reserve(64 + a.runId.size() + a.runStart.size() + a.domain.size() + a.user.size() +
                    a.contentHash.size() + a.fileName.size() + a.title.size() + a.alias.size());
    // This field order must match the reads in decodeLoggedAttempts: three 8-byte numbers, then
    // the eight texts in the same order.
    putI64(payload, a.id);
    putI64(payload, a.time);
    putI64(payload, a.category);
    for (const std::string* text : {&a.runId, &a.runStart, &a.domain, &a.user, &a.contentHash, &a.fileName,
                                    &a.title, &a.alias})
        putText(payload, *text);
    // The CRC covers only the payload. The magic and the length have their own checks in
    // decodeLoggedAttempts.
    std::string out(kMagic, sizeof kMagic);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    putU32(out, crcOf(payload));
    out += payload;
    return out;
}

std::vector<LoggedAttempt> decodeLoggedAttempts(std::string_view bytes, std::size_t* intactBytes)
{
    std::vector<LoggedAttempt> out;
    const std::size_t total = bytes.size();
    // Decoding stops at the first record that fails any check: magic, length, CRC or payload
    // reads. Everything from there on is treated as a torn tail, including the zeros clear()
    // leaves in the mapped region.
    while (bytes.size() >= kHeader && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0) {
        Reader header(bytes.substr(4, 8));
        const auto length = static_cast<std::uint32_t>(header.number(4));
        const auto crc = static_cast<std::uint32_t>(header.number(4));
        // The second test requires the whole payload to be present. It is written as a
        // subtraction, which the loop condition keeps from wrapping.
        if (length > kMaxPayload || length > bytes.size() - kHeader)
            break;
        const std::string_view payload = bytes.substr(kHeader, length);
        if (crcOf(payload) != crc)
            break;
        Reader r(payload);
        LoggedAttempt a;
        a.id = static_cast<std::int64_t>(r.number(8));
        a.time = static_cast<std::int64_t>(r.number(8));
        // The category is stored as 8 bytes and narrowed to int here.
        a.category = static_cast<int>(static_cast<std::int64_t>(r.number(8)));
        for (std::string* text : {&a.runId, &a.runStart, &a.domain, &a.user, &a.contentHash, &a.fileName, &a.title,
                                  &a.alias})
            *text = r.text();
        if (!r.ok())
            break;
        out.push_back(std::move(a));
        bytes.remove_prefix(kHeader + length);
    }
    if (intactBytes)
        *intactBytes = total - bytes.size();
    return out;
}

AttemptLog::~AttemptLog()
{
    close();
}

bool AttemptLog::open(const std::filesystem::path& file, std::vector<LoggedAttempt>& found)
{
    close();
    found.clear();
    // The descriptor is not inherited by child processes, and a new file is readable and writable
    // by its owner only.
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = systemError("open");
        return false;
    }
    std::string bytes;
    char chunk[65536];
    // The whole file is read, including the reserved region, so up to kMappedBytes of trailing
    // zeros is normal input here.
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = systemError("read");
            close();
            return false;
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t intact = 0;
    found = decodeLoggedAttempts(bytes, &intact);
    m_size = intact; // new records go after the intact ones; a torn tail is overwritten
    // Reserved first, so that a full disk can never strike a copy into the mapping; without the
    // reservation or the mapping, records go out with write calls.
    if (::posix_fallocate(m_fd, 0, static_cast<off_t>(kMappedBytes)) == 0) {
        void* map = ::mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (map != MAP_FAILED)
            m_map = static_cast<char*>(map);
    }
    return true;
}

void AttemptLog::close()
{
    // The mapping is released before the descriptor is closed. m_error is kept, so error() still
    // explains a failed open after its close().
    if (m_map)
        ::munmap(m_map, kMappedBytes);
    m_map = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

bool AttemptLog::append(const LoggedAttempt& attempt)
{
    if (m_fd < 0) {
        m_error = "not open";
        return false;
    }
    const std::string record = encodeLoggedAttempt(attempt);
    // A record that would cross the end of the region goes entirely through pwrite, even when it
    // starts inside the region. For example, m_size 1048500 and a 100-byte record write at offset
    // 1048500.
    if (m_map && m_size + record.size() <= kMappedBytes)
        std::memcpy(m_map + m_size, record.data(), record.size());
    else if (!write(record, m_size))
        return false;
    m_size += record.size();
    return true;
}

bool AttemptLog::write(const std::string& record, std::uint64_t at)
{
    std::size_t done = 0;
    // pwrite may write only part of the record, so the loop resumes at done. EINTR is retried, and
    // a zero result counts as failure so the loop cannot spin forever.
    while (done < record.size()) {
        const ssize_t n =
            ::pwrite(m_fd, record.data() + done, record.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? systemError("write") : std::string("write: nothing written");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AttemptLog::clear()
{
    if (m_fd < 0)
        return false;
    if (m_map) {
        // The reserved start stays; what was written past it goes. Zeroed, so the next open reads
        // nothing twice (a kill in the middle leaves only records already in the database).
        if (m_size > kMappedBytes && ::ftruncate(m_fd, static_cast<off_t>(kMappedBytes)) != 0) {
            m_error = systemError("truncate");
            return false;
        }
        // Only bytes that held records are zeroed. The min covers an m_size that grew past the
        // mapping through pwrite.
        std::memset(m_map, 0, std::min<std::uint64_t>(m_size, kMappedBytes));
    } else if (::ftruncate(m_fd, 0) != 0) {
        m_error = systemError("truncate");
        return false;
    }
    m_size = 0;
    return true;
}

} // namespace sq
