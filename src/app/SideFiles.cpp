/*
 * Maps a section and key to one file in the side folder and reads, writes or removes it. Deferred
 * writes are kept as target-to-temporary pairs in m_pending until flush renames them. read prefers
 * a pending temporary, so a batch sees its own writes, and write first discards any earlier
 * pending temporary of the same target. The folder is created once per bind or setFolder, as
 * m_folderReady records, and failures go to the owner's lastError slot.
 */
#include "app/SideFiles.h"

#include "app/AtomicFile.h"
#include "support/TextModel.h"

#include <cerrno>
#include <sys/stat.h>

namespace sq {

namespace fs = std::filesystem;

namespace {

// True when file exists with exactly this content (a missing file never matches).
bool sameFileContent(const fs::path& file, std::string_view value)
{
    struct stat st {};
    // Comparing the size from stat first rules out most changed values without reading the file.
    if (::stat(file.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) != value.size())
        return false;
    std::string current;
    return readWholeFile(file, current) && current == value;
}

} // namespace

void SideFiles::bind(const fs::path& settingsFile)
{
    m_settingsFile = settingsFile;
    m_folder.clear();
    m_folderReady = false;
}

void SideFiles::setFolder(const fs::path& folder)
{
    m_folder = folder;
    m_folderReady = false;
}

fs::path SideFiles::folder() const
{
    return m_folder.empty() ? m_settingsFile.parent_path() / "inibin" : m_folder;
}

fs::path SideFiles::pathOf(std::string_view section, std::string_view key) const
{
    if (m_settingsFile.empty())
        return {};
    std::string name(section);
    name += '-';
    name.append(key);
    // A slash would place the file in a subfolder and a NUL would cut the name short. For example,
    // section "a/b" with key "c" gives no path, so read returns "" and write returns false.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return {};
    return folder() / fs::path(toUtf8(name) + ".ibn");
}

std::string SideFiles::read(std::string_view section, std::string_view key) const
{
    const fs::path file = pathOf(section, key);
    if (file.empty())
        return {};
    const auto pending = m_pending.find(file);
    std::string content;
    if (!readWholeFile(pending != m_pending.end() ? pending->second : file, content))
        return {};
    return content;
}

bool SideFiles::write(std::string_view section, std::string_view key, std::string_view value, bool deferred)
{
    const fs::path file = pathOf(section, key);
    if (file.empty())
        return false;
    std::error_code ec;
    if (const auto pending = m_pending.find(file); pending != m_pending.end()) {
        fs::remove(pending->second, ec);
        m_pending.erase(pending);
    }
    // An empty value removes the file at once, even when the write is deferred, and a missing file
    // still counts as success.
    if (value.empty()) {
        fs::remove(file, ec);
        return !ec;
    }
    if (sameFileContent(file, value))
        return true;
    if (!m_folderReady) {
        if (fs::create_directories(file.parent_path(), ec))
            ::chmod(file.parent_path().c_str(), 0700); // owner only, like the settings file
        m_folderReady = !ec;
        if (ec) {
            m_lastError = ec.value();
            return false;
        }
    }
    bool written;
    if (deferred) {
        fs::path temp;
        written = writeTempFile(file, value, false, temp);
        if (written)
            m_pending.emplace(file, temp);
    } else {
        written = writeFileAtomically(file, value);
    }
    // EIO stands in when errno is 0, so a failure always leaves lastError nonzero.
    if (!written)
        m_lastError = errno != 0 ? errno : EIO;
    return written;
}

void SideFiles::flush()
{
    if (m_pending.empty())
        return;
    // One sync for all temporaries, then the renames and one directory sync.
    syncFileSystemOf(m_pending.begin()->second);
    for (const auto& [target, temp] : m_pending) {
        std::error_code ec;
        // A failed rename drops only that temporary, and the remaining renames still run.
        fs::rename(temp, target, ec);
        if (ec) {
            m_lastError = ec.value();
            fs::remove(temp, ec);
        }
    }
    syncDirectory(m_pending.begin()->first.parent_path());
    m_pending.clear();
}

} // namespace sq
