/*
 * Holds a settings file as INI text in memory (m_text), with typed reads and writes against a
 * selected section, side files for byte values (m_side) and a file lock (m_lock). Edits pass
 * through writeValue or deleteEntry, which apply them at once or queue them behind an edit in
 * progress. After each applied edit, modified() decides about the file: only a kept-open store
 * that holds the lock writes it, and inside a batch the write waits for the outermost endBatch. An
 * in-memory store writes only in saveFile, while it briefly takes the lock. Public methods lock
 * m_mutex and call one another while holding it, so the mutex is entered again on the same thread.
 */
#include "app/SettingsStore.h"

#include "app/AtomicFile.h"

#include <cerrno>
#include <cctype>
#include <charconv>

namespace sq {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Stored form of a line break inside a text value.
const std::string kLineBreakMark = "┊*┊";
// Bools are stored as these two words; when read, only kTrue means true and any other text means
// false.
const std::string kTrue = "真";
const std::string kFalse = "假";
const std::string kGiveUpMessage = "配置模块出现意外，可能导致无法正常保存！详情请咨询Korvel。";

// Replaces each non-overlapping occurrence from left to right: "a\r\nb" with find "\r\n" and the
// mark gives "a┊*┊b".
std::string replaceBytes(std::string_view text, std::string_view find, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = text.find(find, start);
        if (hit == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, hit - start));
        out.append(replacement);
        // Scanning resumes after the replaced occurrence, so the inserted replacement is never
        // searched again.
        start = hit + find.size();
    }
}

} // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::~SettingsStore()
{
    // close ends an open batch, so pending text and side writes are flushed and the lock is
    // released before the store goes away.
    close();
}

// --- whole text ------------------------------------------------------------------------------------

std::string SettingsStore::buffer() const
{
    std::lock_guard lock(m_mutex);
    return m_text.text();
}

std::size_t SettingsStore::bufferSize() const
{
    std::lock_guard lock(m_mutex);
    return m_text.size();
}

void SettingsStore::setBuffer(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    m_text.assign(text);
}

std::string SettingsStore::withCrLf(std::string text)
{
    return IniText::withCrLf(std::move(text));
}

// This takes no lock of its own; openFile and reload call it while holding m_mutex. Line endings
// are normalised to CRLF on the way in.
void SettingsStore::loadFile(std::string text)
{
    m_text.assign(withCrLf(std::move(text)));
}

bool SettingsStore::hasSection(std::string_view section) const
{
    std::lock_guard lock(m_mutex);
    return m_text.hasSection(section);
}

std::vector<std::string> SettingsStore::sectionNames() const
{
    std::lock_guard lock(m_mutex);
    return m_text.sectionNames();
}

long SettingsStore::findHeaderBetween(long from, long to) const
{
    std::lock_guard lock(m_mutex);
    // Callers use 1-based positions and get -1 for none, while IniText is 0-based: from 1 becomes
    // 0, from 0 or less is clamped to 0, and a header at index 0 comes back as 1.
    const std::size_t found = m_text.findHeaderBetween(from < 1 ? 0 : static_cast<std::size_t>(from - 1),
                                                       to < 1 ? 0 : static_cast<std::size_t>(to - 1));
    return found == std::string::npos ? -1 : static_cast<long>(found) + 1;
}

// --- modifications -------------------------------------------------------------------------------

EditResult SettingsStore::writeNow(std::string_view section, std::string_view key, std::string_view value)
{
    if (!m_text.write(section, key, value)) {
        // Such a section can never be located again: give up as the store always did after
        // appending its header in vain.
        if (m_reporter)
            m_reporter(kGiveUpMessage, buffer());
        return EditResult::Failed;
    }
    // A text edit that succeeded still reports Failed when the file write that modified() triggers
    // fails.
    return modified() ? EditResult::Done : EditResult::Failed;
}

EditResult SettingsStore::deleteNow(std::string_view section, std::string_view key)
{
    // Results other than Done, such as a missing entry, are passed on without any file write.
    const EditResult removed = m_text.remove(section, key);
    if (removed != EditResult::Done)
        return removed;
    return modified() ? EditResult::Done : EditResult::Failed;
}

EditResult SettingsStore::runOrQueue(QueueItem item)
{
    // m_busy is set while a queued edit is being applied. An edit that arrives during it is only
    // queued and returns Queued, and the running processQueue loop applies it afterwards.
    m_queue.push_back(std::move(item));
    if (m_busy)
        return EditResult::Queued;
    return processQueue();
}

EditResult SettingsStore::processQueue()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return EditResult::QueueEmpty;
    // Only the first item's result is returned; later items are applied but their results are
    // dropped.
    EditResult firstResult = EditResult::QueueEmpty;
    bool first = true;
    while (!m_queue.empty()) {
        m_busy = true;
        QueueItem item = std::move(m_queue.front());
        m_queue.pop_front();
        const EditResult result =
            item.erase ? deleteNow(item.section, item.key) : writeNow(item.section, item.key, item.value);
        m_busy = false;
        if (first)
            firstResult = result;
        first = false;
    }
    return firstResult;
}

EditResult SettingsStore::writeValue(std::string_view section, std::string_view key, std::string_view value,
                                     bool now)
{
    std::lock_guard lock(m_mutex);
    if (now)
        return writeNow(section, key, value);
    if (!m_busy && m_queue.empty()) { // queued and run at once: the same, without the copies
        m_busy = true;
        const EditResult result = writeNow(section, key, value);
        m_busy = false;
        // Edits queued while this one was applied run before the result is returned.
        if (!m_queue.empty())
            processQueue();
        return result;
    }
    return runOrQueue({false, std::string(section), std::string(key), std::string(value)});
}

EditResult SettingsStore::deleteEntry(std::string_view section, std::string_view key, bool now)
{
    std::lock_guard lock(m_mutex);
    if (now)
        return deleteNow(section, key);
    // Deletes always go through the queue, even when idle, so they carry copies of section and
    // key.
    return runOrQueue({true, std::string(section), std::string(key), {}});
}

std::string SettingsStore::readValue(std::string_view section, std::string_view key, std::string_view def,
                                     bool defaultWhenEmpty) const
{
    std::lock_guard lock(m_mutex);
    std::string value;
    // With defaultWhenEmpty, a key that is present but empty is treated as missing.
    if (!m_text.read(section, key, value) || (defaultWhenEmpty && value.empty()))
        return std::string(def);
    return value;
}

// --- typed values ---------------------------------------------------------------------------------

void SettingsStore::selectSection(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    m_section.assign(name);
}

std::string SettingsStore::currentSection() const
{
    std::lock_guard lock(m_mutex);
    return m_section;
}

bool SettingsStore::writeText(std::string_view key, std::string_view value)
{
    std::lock_guard lock(m_mutex);
    // Writes into the section chosen by selectSection. Only Done counts as success, so a merely
    // queued edit returns false.
    return writeValue(m_section, key, textToStored(value)) == EditResult::Done;
}

std::string SettingsStore::readText(std::string_view key, std::string_view def) const
{
    std::lock_guard lock(m_mutex);
    std::string value;
    if (!m_text.read(m_section, key, value))
        return std::string(def);
    // Unlike readValue, this turns the line-break mark back into CRLF.
    return storedToText(value);
}

bool SettingsStore::writeNumber(std::string_view key, double value)
{
    std::lock_guard lock(m_mutex);
    return writeValue(m_section, key, numberToStored(value)) == EditResult::Done;
}

double SettingsStore::readNumber(std::string_view key, double def) const
{
    std::lock_guard lock(m_mutex);
    std::string value;
    if (!m_text.read(m_section, key, value))
        return def;
    return storedToNumber(value);
}

bool SettingsStore::writeBool(std::string_view key, bool value)
{
    std::lock_guard lock(m_mutex);
    return writeValue(m_section, key, boolToStored(value)) == EditResult::Done;
}

bool SettingsStore::readBool(std::string_view key, bool def) const
{
    std::lock_guard lock(m_mutex);
    std::string value;
    if (!m_text.read(m_section, key, value))
        return def;
    return storedToBool(value);
}

std::string SettingsStore::textToStored(std::string_view text)
{
    // Normalising to CRLF first means every form of line break in the input ends up as the same
    // mark.
    return replaceBytes(withCrLf(std::string(text)), kCrLf, kLineBreakMark);
}

std::string SettingsStore::storedToText(std::string_view stored)
{
    return replaceBytes(stored, kLineBreakMark, kCrLf);
}

std::string SettingsStore::numberToStored(double value)
{
    char buf[64];
    // to_chars without a format gives the shortest form that reads back exactly: 3.0 becomes "3"
    // and 0.1 becomes "0.1".
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

double SettingsStore::storedToNumber(std::string_view stored)
{
    // Leading blanks and one sign are handled by hand, because from_chars takes neither a leading
    // space nor a '+'. " -2.5x" parses 2.5, stops at 'x' and returns -2.5; "abc" returns 0.
    while (!stored.empty() && (stored.front() == ' ' || stored.front() == '\t'))
        stored.remove_prefix(1);
    bool negative = false;
    if (!stored.empty() && (stored.front() == '+' || stored.front() == '-')) {
        negative = stored.front() == '-';
        stored.remove_prefix(1);
    }
    // Only plain decimal numbers: no "inf", "nan" or hex forms.
    if (stored.empty() || !(std::isdigit(static_cast<unsigned char>(stored.front())) || stored.front() == '.'))
        return 0;
    double value = 0;
    const auto result = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    // A value outside the double range, such as "1e999", yields 0 rather than infinity.
    if (result.ec != std::errc())
        return 0;
    return negative ? -value : value;
}

std::string SettingsStore::boolToStored(bool value)
{
    return value ? kTrue : kFalse;
}

bool SettingsStore::storedToBool(std::string_view stored)
{
    return stored == kTrue;
}

// --- side files --------------------------------------------------------------------------------------

fs::path SettingsStore::sideFilePath(std::string_view section, std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    return m_side.pathOf(section, key);
}

void SettingsStore::setSideFolder(const fs::path& folder)
{
    std::lock_guard lock(m_mutex);
    m_side.setFolder(folder);
}

fs::path SettingsStore::sideFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_side.folder();
}

std::string SettingsStore::readBytes(std::string_view key, std::string_view def) const
{
    std::lock_guard lock(m_mutex);
    std::string content = m_side.read(m_section, key);
    // An empty side file cannot be told from a missing one: both return def.
    return content.empty() ? std::string(def) : content;
}

bool SettingsStore::writeBytes(std::string_view key, std::string_view value)
{
    std::lock_guard lock(m_mutex);
    if (m_mode == StoreMode::KeptOpen && m_bind != BindResult::Ok)
        return false; // the file belongs to another process (or could not be opened)
    // Inside a batch the write is passed as deferred; endBatch flushes m_side when the outermost
    // batch ends.
    return m_side.write(m_section, key, value, m_batchDepth > 0);
}

// --- binding and files ------------------------------------------------------------------------------

BindResult SettingsStore::acquireLock()
{
    // Only Held maps to Ok; Failed leaves the switch and is reported as Failed.
    switch (m_lock.acquire(m_path)) {
    case FileLock::Result::Held:
        return BindResult::Ok;
    case FileLock::Result::Busy:
        return BindResult::Locked;
    case FileLock::Result::Failed:
        break;
    }
    return BindResult::Failed;
}

bool SettingsStore::holdsLock() const
{
    std::lock_guard lock(m_mutex);
    return m_lock.held();
}

void SettingsStore::close()
{
    std::lock_guard lock(m_mutex);
    // Setting the depth to 1 makes the one endBatch call the outermost one, so deferred writes are
    // flushed before the lock is released below.
    if (m_batchDepth > 0) {
        m_batchDepth = 1;
        endBatch();
    }
    m_lock.release();
    m_text.assign({});
    m_bind = BindResult::Unbound;
    m_queue.clear();
}

bool SettingsStore::openFile(const fs::path& path, bool inMemoryOnly)
{
    std::lock_guard lock(m_mutex);
    close();
    m_path = path;
    // Side files follow the new path before any lock or read happens.
    m_side.bind(path);
    m_lastError = 0;
    if (!inMemoryOnly) {
        const BindResult locked = acquireLock();
        // The lock is held elsewhere or could not be taken. The text is still loaded for reading
        // and m_bind records why; later saveFile calls return false.
        if (locked != BindResult::Ok) {
            m_bind = locked;
            std::string text;
            readWholeFile(path, text);
            loadFile(std::move(text));
            return false;
        }
        // This cleanup happens only after the lock is held, so the files of a process that owns
        // the lock are left alone.
        removeStaleTemporaries(path);
        removeStaleTemporariesIn(m_side.folder());
        std::error_code ec;
        // A missing file is created empty so the store is bound to an existing file; if that
        // fails, the lock is given up again.
        if (!fs::exists(path, ec) && !writeFileAtomically(path, {})) {
            m_lock.release();
            m_bind = BindResult::Failed;
            return false;
        }
    }
    std::string text;
    std::error_code ec;
    // A read failure is accepted only when the file does not exist, which can happen only in
    // in-memory mode; the store then starts from empty text.
    if (!readWholeFile(path, text) && fs::exists(path, ec)) {
        // A file that exists but cannot be read must never be replaced by an empty text.
        m_lock.release();
        m_bind = BindResult::Failed;
        return false;
    }
    loadFile(std::move(text));
    m_bind = BindResult::Ok;
    return true;
}

bool SettingsStore::open(const fs::path& path, StoreMode mode)
{
    std::lock_guard lock(m_mutex);
    m_mode = mode;
    return openFile(path, mode == StoreMode::InMemory);
}

bool SettingsStore::reload()
{
    std::lock_guard lock(m_mutex);
    std::string text;
    // Without a path, or when the read fails, the current text is kept unchanged.
    if (m_path.empty() || !readWholeFile(m_path, text))
        return false;
    loadFile(std::move(text));
    return true;
}

BindResult SettingsStore::bindResult() const
{
    std::lock_guard lock(m_mutex);
    return m_bind;
}

StoreMode SettingsStore::mode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

fs::path SettingsStore::path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

bool SettingsStore::writeFileNow()
{
    // The flag is cleared before writing, so endBatch does not try a failed write again.
    m_pendingWrite = false;
    const bool ok = writeFileAtomically(m_path, buffer());
    if (!ok)
        noteError();
    return ok;
}

void SettingsStore::noteError()
{
    // errno may still be 0 after a failed write; EIO then keeps lastError nonzero after every
    // failure.
    m_lastError = errno != 0 ? errno : EIO;
}

void SettingsStore::clearLastError()
{
    std::lock_guard lock(m_mutex);
    m_lastError = 0;
}

int SettingsStore::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool SettingsStore::modified()
{
    // Without a kept-open mode and a held lock, an edit counts as done and nothing is written.
    if (m_mode != StoreMode::KeptOpen || !m_lock.held())
        return true; // in memory only: saveFile writes
    if (m_batchDepth > 0) {
        m_pendingWrite = true;
        return true;
    }
    return writeFileNow();
}

bool SettingsStore::saveFile()
{
    std::lock_guard lock(m_mutex);
    // An unbound store, or one whose opening failed, never writes.
    if (m_path.empty() || m_bind == BindResult::Unbound || m_bind == BindResult::Failed)
        return false;
    if (m_lock.held())
        return writeFileNow();
    if (m_mode == StoreMode::KeptOpen)
        return false; // another process holds the file
    // In memory: hold the lock for the moment of the write, so a kept-open owner is never overwritten.
    if (acquireLock() != BindResult::Ok)
        return false;
    // The lock is released right after the write, so a kept-open owner can take the file again.
    const bool ok = writeFileNow();
    m_lock.release();
    return ok;
}

void SettingsStore::beginBatch()
{
    std::lock_guard lock(m_mutex);
    ++m_batchDepth;
}

bool SettingsStore::endBatch()
{
    std::lock_guard lock(m_mutex);
    // Only the outermost endBatch flushes. An extra endBatch at depth 0 does nothing and returns
    // true.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return true;
    // Side files are flushed even when no lock is held; the text is written only when an edit is
    // pending and the lock is held.
    m_side.flush();
    if (m_pendingWrite && m_lock.held())
        return writeFileNow();
    return true;
}

void SettingsStore::setProblemReporter(ProblemReporter reporter)
{
    std::lock_guard lock(m_mutex);
    m_reporter = std::move(reporter);
}

} // namespace sq
