#include "app/SettingsStore.h"

#include "app/AtomicFile.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sq {

namespace fs = std::filesystem;

// A run of lines: the lines before the first "[" line (segment 0), or one line that begins with
// "[" and the lines up to the next such line. The text is all lines of all segments joined by CR LF.
struct SettingsStore::Segment {
    std::vector<std::string> lines;
    std::size_t ordinal = 0;
    std::vector<std::string> names; // the section names its first line answers to
};

struct SettingsStore::Located {
    Segment* segment = nullptr;
    std::size_t line = 0;
};

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Stored form of a line break inside a text value.
const std::string kLineBreakMark = "┊*┊";
const std::string kTrue = "真";
const std::string kFalse = "假";
const std::string kGiveUpMessage = "配置模块出现意外，可能导致无法正常保存！详情请咨询Korvel。";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isBracketLine(const std::string& line)
{
    return !line.empty() && line.front() == '[';
}

// A line that begins with "[" and ends with "]": it ends the entries of the section before it.
bool isHeaderLine(const std::string& line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

bool hasLineBreak(std::string_view text)
{
    return text.find(kCrLf) != std::string_view::npos;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(kCrLf, start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
}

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
        start = hit + find.size();
    }
}

bool readWholeFile(const fs::path& file, std::string& out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

fs::path lockPathOf(const fs::path& file)
{
    fs::path p = file;
    p += ".lock";
    return p;
}

} // namespace

SettingsStore::SettingsStore()
{
    clearText();
}

SettingsStore::~SettingsStore()
{
    close();
}

// --- text model ------------------------------------------------------------------------------------

void SettingsStore::clearText()
{
    m_segments.clear();
    m_names.clear();
    m_segments.push_back(std::make_unique<Segment>());
    m_textBytes = 0;
    m_lines = 0;
    m_cacheSegment = nullptr;
}

void SettingsStore::loadText(std::string_view text)
{
    clearText();
    if (text.empty())
        return;
    std::vector<std::string> lines = splitLines(text);
    m_lines = lines.size();
    m_textBytes = text.size() - 2 * (m_lines - 1);
    Segment* current = m_segments.front().get();
    for (std::string& line : lines) {
        if (isBracketLine(line)) {
            m_segments.push_back(std::make_unique<Segment>());
            current = m_segments.back().get();
            current->ordinal = m_segments.size() - 1;
        }
        current->lines.push_back(std::move(line));
    }
    for (std::size_t i = 1; i < m_segments.size(); ++i)
        indexSegment(m_segments[i].get());
}

std::size_t SettingsStore::lineCount() const
{
    return m_lines;
}

void SettingsStore::indexSegment(Segment* seg)
{
    seg->names.clear();
    if (seg->lines.empty() || !isBracketLine(seg->lines.front()))
        return;
    const std::string& first = seg->lines.front();
    for (std::size_t p = 1; p < first.size(); ++p)
        if (first[p] == ']')
            seg->names.push_back(first.substr(1, p - 1));
    for (const std::string& name : seg->names)
        m_names[name].push_back(seg);
}

void SettingsStore::unindexSegment(Segment* seg)
{
    for (const std::string& name : seg->names) {
        auto it = m_names.find(name);
        if (it == m_names.end())
            continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), seg), list.end());
        if (list.empty())
            m_names.erase(it);
    }
    seg->names.clear();
    if (m_cacheSegment == seg)
        m_cacheSegment = nullptr;
}

void SettingsStore::renumberFrom(std::size_t index)
{
    for (std::size_t i = index; i < m_segments.size(); ++i)
        m_segments[i]->ordinal = i;
}

// Restores the segment invariant around segment index after an edit changed its lines: a segment
// other than the first starts with a "[" line, and no other line of a segment begins with "[".
void SettingsStore::fixSegment(std::size_t index)
{
    m_cacheSegment = nullptr;
    while (index >= 1 && (m_segments[index]->lines.empty() || !isBracketLine(m_segments[index]->lines.front()))) {
        Segment* seg = m_segments[index].get();
        unindexSegment(seg);
        auto& prev = m_segments[index - 1]->lines;
        prev.insert(prev.end(), std::make_move_iterator(seg->lines.begin()), std::make_move_iterator(seg->lines.end()));
        m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(index));
        --index;
    }
    Segment* seg = m_segments[index].get();
    if (index >= 1) {
        unindexSegment(seg);
        indexSegment(seg);
    }
    std::vector<std::unique_ptr<Segment>> split;
    std::size_t cut = seg->lines.size();
    const std::size_t firstSplittable = index == 0 ? 0 : 1;
    for (std::size_t j = seg->lines.size(); j-- > firstSplittable;) {
        if (!isBracketLine(seg->lines[j]))
            continue;
        auto fresh = std::make_unique<Segment>();
        fresh->lines.assign(std::make_move_iterator(seg->lines.begin() + static_cast<std::ptrdiff_t>(j)),
                            std::make_move_iterator(seg->lines.begin() + static_cast<std::ptrdiff_t>(cut)));
        cut = j;
        split.push_back(std::move(fresh));
    }
    seg->lines.resize(cut);
    std::reverse(split.begin(), split.end());
    for (auto& fresh : split)
        indexSegment(fresh.get());
    m_segments.insert(m_segments.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                      std::make_move_iterator(split.begin()), std::make_move_iterator(split.end()));
    renumberFrom(index);
}

std::string SettingsStore::buffer() const
{
    std::lock_guard lock(m_mutex);
    std::string out;
    out.reserve(bufferSize());
    bool first = true;
    for (const auto& seg : m_segments)
        for (const std::string& line : seg->lines) {
            if (!first)
                out.append(kCrLf);
            first = false;
            out.append(line);
        }
    return out;
}

std::size_t SettingsStore::bufferSize() const
{
    std::lock_guard lock(m_mutex);
    return m_lines == 0 ? 0 : m_textBytes + 2 * (m_lines - 1);
}

void SettingsStore::setBuffer(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    loadText(text);
}

// --- locating ------------------------------------------------------------------------------------

SettingsStore::Segment* SettingsStore::locateSection(std::string_view name) const
{
    if (hasLineBreak(name))
        return nullptr;
    if (m_cacheSegment && m_cacheName == name)
        return m_cacheSegment;
    auto it = m_names.find(std::string(name));
    if (it == m_names.end())
        return nullptr;
    Segment* best = nullptr;
    for (Segment* seg : it->second)
        if (!best || seg->ordinal < best->ordinal)
            best = seg;
    m_cacheName.assign(name);
    m_cacheSegment = best;
    return best;
}

bool SettingsStore::locateEntry(Segment* head, std::string_view key, Located& out) const
{
    if (hasLineBreak(key))
        return false;
    std::string prefix(key);
    prefix += '=';
    for (std::size_t i = head->ordinal; i < m_segments.size(); ++i) {
        Segment* seg = m_segments[i].get();
        if (i != head->ordinal) {
            // The first line of a following segment may itself be the entry (a key that begins
            // with "["); a header line there ends the section.
            if (startsWith(seg->lines.front(), prefix)) {
                out = {seg, 0};
                return true;
            }
            if (isHeaderLine(seg->lines.front()))
                return false;
        }
        for (std::size_t j = 1; j < seg->lines.size(); ++j)
            if (startsWith(seg->lines[j], prefix)) {
                out = {seg, j};
                return true;
            }
    }
    return false;
}

SettingsStore::Segment* SettingsStore::appendSection(std::string_view name)
{
    if (bufferSize() == 0) {
        clearText();
    }
    auto seg = std::make_unique<Segment>();
    std::string header = "[";
    header.append(name);
    header += ']';
    m_textBytes += header.size();
    ++m_lines;
    seg->lines.push_back(std::move(header));
    seg->ordinal = m_segments.size();
    Segment* raw = seg.get();
    m_segments.push_back(std::move(seg));
    indexSegment(raw);
    m_cacheSegment = nullptr;
    return raw;
}

bool SettingsStore::hasSection(std::string_view section) const
{
    std::lock_guard lock(m_mutex);
    return locateSection(section) != nullptr;
}

long SettingsStore::findHeaderBetween(long from, long to) const
{
    std::lock_guard lock(m_mutex);
    long pos = 1;
    for (const auto& seg : m_segments)
        for (const std::string& line : seg->lines) {
            if (pos > to)
                return -1;
            if (pos >= from && isHeaderLine(line))
                return pos;
            pos += static_cast<long>(line.size()) + 2;
        }
    return -1;
}

// --- modifications -------------------------------------------------------------------------------

int SettingsStore::writeNow(std::string_view section, std::string_view key, std::string_view value)
{
    if (hasLineBreak(section) || hasLineBreak(key)) {
        // Such a section can never be located again: give up as the store always did after
        // appending its header in vain.
        if (m_reporter)
            m_reporter(kGiveUpMessage, buffer());
        return -1;
    }
    Segment* head = locateSection(section);
    if (!head)
        head = appendSection(section);
    Located at;
    if (!locateEntry(head, key, at)) {
        std::string line(key);
        line += '=';
        m_textBytes += line.size();
        ++m_lines;
        head->lines.push_back(std::move(line));
        if (!key.empty() && key.front() == '[') {
            fixSegment(head->ordinal);
            if (!locateEntry(head, key, at))
                return -1;
        } else {
            at = {head, head->lines.size() - 1};
        }
    }
    const std::size_t segmentIndex = at.segment->ordinal;
    bool structureChanged = at.line == 0; // the first line of a segment: its names may change
    std::string& line = at.segment->lines[at.line];
    m_textBytes -= line.size();
    line.resize(key.size() + 1);
    if (!hasLineBreak(value)) {
        line.append(value);
        m_textBytes += line.size();
    } else {
        // A raw value with line breaks becomes several lines (typed writes never pass one).
        std::vector<std::string> parts = splitLines(value);
        line.append(parts.front());
        m_textBytes += line.size();
        for (std::size_t i = 1; i < parts.size(); ++i)
            m_textBytes += parts[i].size();
        m_lines += parts.size() - 1;
        auto& lines = at.segment->lines;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at.line) + 1,
                     std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
        structureChanged = true;
    }
    if (structureChanged)
        fixSegment(segmentIndex);
    return modified() ? 0 : -1;
}

int SettingsStore::deleteNow(std::string_view section, std::string_view key)
{
    Segment* head = locateSection(section);
    if (!head)
        return 1;
    if (key.empty()) {
        // The section's header line through the byte before the CR LF of the next header line; the
        // line break in front of the header stays, so an empty line is left.
        std::size_t end = head->ordinal + 1;
        while (end < m_segments.size() && !isHeaderLine(m_segments[end]->lines.front()))
            ++end;
        for (std::size_t i = head->ordinal; i < end; ++i) {
            Segment* seg = m_segments[i].get();
            for (const std::string& line : seg->lines)
                m_textBytes -= line.size();
            m_lines -= seg->lines.size();
            unindexSegment(seg);
        }
        const std::size_t first = head->ordinal;
        m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(first),
                         m_segments.begin() + static_cast<std::ptrdiff_t>(end));
        m_segments[first - 1]->lines.emplace_back();
        ++m_lines;
        renumberFrom(first - 1);
        m_cacheSegment = nullptr;
        return modified() ? 0 : -1;
    }
    Located at;
    if (!locateEntry(head, key, at))
        return 2;
    auto& lines = at.segment->lines;
    m_textBytes -= lines[at.line].size();
    --m_lines;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at.line));
    if (at.line == 0)
        fixSegment(at.segment->ordinal);
    return modified() ? 0 : -1;
}

int SettingsStore::runOrQueue(QueueItem item)
{
    m_queue.push_back(std::move(item));
    if (m_busy)
        return 3;
    return processQueue();
}

int SettingsStore::processQueue()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return -1;
    int firstResult = -1;
    bool first = true;
    while (!m_queue.empty()) {
        m_busy = true;
        QueueItem item = std::move(m_queue.front());
        m_queue.pop_front();
        const int result =
            item.kind == 0 ? writeNow(item.section, item.key, item.value) : deleteNow(item.section, item.key);
        m_busy = false;
        if (first)
            firstResult = result;
        first = false;
    }
    return firstResult;
}

int SettingsStore::writeValue(std::string_view section, std::string_view key, std::string_view value, bool now)
{
    std::lock_guard lock(m_mutex);
    if (now)
        return writeNow(section, key, value);
    return runOrQueue({0, std::string(section), std::string(key), std::string(value)});
}

int SettingsStore::deleteEntry(std::string_view section, std::string_view key, bool now)
{
    std::lock_guard lock(m_mutex);
    if (now)
        return deleteNow(section, key);
    return runOrQueue({1, std::string(section), std::string(key), {}});
}

std::string SettingsStore::readValue(std::string_view section, std::string_view key, std::string_view def,
                                     bool defaultWhenEmpty) const
{
    std::lock_guard lock(m_mutex);
    Segment* head = locateSection(section);
    Located at;
    if (!head || !locateEntry(head, key, at))
        return std::string(def);
    const std::string& line = at.segment->lines[at.line];
    if (defaultWhenEmpty && line.size() == key.size() + 1)
        return std::string(def);
    return line.substr(key.size() + 1);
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
    return writeValue(m_section, key, textToStored(value)) == 0;
}

std::string SettingsStore::readText(std::string_view key, std::string_view def) const
{
    std::lock_guard lock(m_mutex);
    Segment* head = locateSection(m_section);
    Located at;
    if (!head || !locateEntry(head, key, at))
        return std::string(def);
    return storedToText(std::string_view(at.segment->lines[at.line]).substr(key.size() + 1));
}

bool SettingsStore::writeNumber(std::string_view key, double value)
{
    std::lock_guard lock(m_mutex);
    return writeValue(m_section, key, numberToStored(value)) == 0;
}

double SettingsStore::readNumber(std::string_view key, double def) const
{
    std::lock_guard lock(m_mutex);
    Segment* head = locateSection(m_section);
    Located at;
    if (!head || !locateEntry(head, key, at))
        return def;
    return storedToNumber(std::string_view(at.segment->lines[at.line]).substr(key.size() + 1));
}

bool SettingsStore::writeBool(std::string_view key, bool value)
{
    std::lock_guard lock(m_mutex);
    return writeValue(m_section, key, boolToStored(value)) == 0;
}

bool SettingsStore::readBool(std::string_view key, bool def) const
{
    std::lock_guard lock(m_mutex);
    Segment* head = locateSection(m_section);
    Located at;
    if (!head || !locateEntry(head, key, at))
        return def;
    return storedToBool(std::string_view(at.segment->lines[at.line]).substr(key.size() + 1));
}

std::string SettingsStore::textToStored(std::string_view text)
{
    return replaceBytes(text, kCrLf, kLineBreakMark);
}

std::string SettingsStore::storedToText(std::string_view stored)
{
    return replaceBytes(stored, kLineBreakMark, kCrLf);
}

std::string SettingsStore::numberToStored(double value)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

double SettingsStore::storedToNumber(std::string_view stored)
{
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
    if (m_path.empty())
        return {};
    std::string name(section);
    name += '-';
    name.append(key);
    // The name stays one file inside "inibin".
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return {};
    return m_path.parent_path() / "inibin" / fs::path(toUtf8(name) + ".ibn");
}

std::string SettingsStore::readBytes(std::string_view key, std::string_view def) const
{
    std::lock_guard lock(m_mutex);
    const fs::path file = sideFilePath(m_section, key);
    std::string content;
    if (file.empty() || !readWholeFile(file, content) || content.empty())
        return std::string(def);
    return content;
}

bool SettingsStore::writeBytes(std::string_view key, std::string_view value)
{
    std::lock_guard lock(m_mutex);
    const fs::path file = sideFilePath(m_section, key);
    if (file.empty())
        return false;
    if (m_mode == StoreMode::KeptOpen && m_bind != BindResult::Ok)
        return false; // the file belongs to another process (or could not be opened)
    std::error_code ec;
    if (value.empty()) {
        fs::remove(file, ec);
        return !ec;
    }
    if (fs::file_size(file, ec) == value.size() && !ec) {
        std::string current;
        if (readWholeFile(file, current) && current == value)
            return true;
    }
    if (fs::create_directories(file.parent_path(), ec))
        ::chmod(file.parent_path().c_str(), 0700); // owner only, like the settings file
    if (m_batchDepth > 0) {
        fs::path temp;
        if (!writeTempFile(file, value, false, temp))
            return false;
        m_pendingSideFiles.push_back(temp);
        m_pendingSideTargets.push_back(file);
        return true;
    }
    return writeFileAtomically(file, value);
}

void SettingsStore::flushSideFiles()
{
    if (m_pendingSideFiles.empty())
        return;
    // One sync for all temporaries of the batch, then the renames and one directory sync.
    syncFileSystemOf(m_pendingSideFiles.front());
    for (std::size_t i = 0; i < m_pendingSideFiles.size(); ++i) {
        std::error_code ec;
        fs::rename(m_pendingSideFiles[i], m_pendingSideTargets[i], ec);
        if (ec)
            fs::remove(m_pendingSideFiles[i], ec);
    }
    syncDirectory(m_pendingSideTargets.front().parent_path());
    m_pendingSideFiles.clear();
    m_pendingSideTargets.clear();
}

// --- binding and files ------------------------------------------------------------------------------

BindResult SettingsStore::acquireLock()
{
    const fs::path lockPath = lockPathOf(m_path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return BindResult::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return busy ? BindResult::Locked : BindResult::Failed;
        }
        // The holder before us may have removed the lock file after we opened it: then our lock is
        // on a file nobody else sees, so take it again on the current one.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            m_lockFd = fd;
            return BindResult::Ok;
        }
        ::close(fd);
    }
    return BindResult::Locked;
}

void SettingsStore::releaseLock()
{
    if (m_lockFd < 0)
        return;
    ::unlink(lockPathOf(m_path).c_str()); // still locked: nobody can take it in between
    ::close(m_lockFd);
    m_lockFd = -1;
}

bool SettingsStore::holdsLock() const
{
    std::lock_guard lock(m_mutex);
    return m_lockFd >= 0;
}

void SettingsStore::close()
{
    std::lock_guard lock(m_mutex);
    if (m_batchDepth > 0) {
        m_batchDepth = 1;
        endBatch();
    }
    releaseLock();
    clearText();
    m_bind = BindResult::Unbound;
    m_queue.clear();
}

bool SettingsStore::openFile(const fs::path& path, bool inMemoryOnly)
{
    std::lock_guard lock(m_mutex);
    close();
    m_path = path;
    if (!inMemoryOnly) {
        const BindResult locked = acquireLock();
        if (locked != BindResult::Ok) {
            m_bind = locked;
            std::string text;
            readWholeFile(path, text);
            loadText(text);
            return false;
        }
        removeStaleTemporaries(path);
        std::error_code ec;
        if (!fs::exists(path, ec) && !writeFileAtomically(path, {})) {
            releaseLock();
            m_bind = BindResult::Failed;
            return false;
        }
    }
    std::string text;
    readWholeFile(path, text);
    loadText(text);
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
    if (m_path.empty() || !readWholeFile(m_path, text))
        return false;
    loadText(text);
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
    m_pendingWrite = false;
    return writeFileAtomically(m_path, buffer());
}

bool SettingsStore::modified()
{
    if (m_mode != StoreMode::KeptOpen || m_lockFd < 0)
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
    if (m_path.empty())
        return false;
    if (m_lockFd >= 0)
        return writeFileNow();
    if (m_mode == StoreMode::KeptOpen)
        return false; // another process holds the file
    // In memory: hold the lock for the moment of the write, so a kept-open owner is never overwritten.
    if (acquireLock() != BindResult::Ok)
        return false;
    const bool ok = writeFileNow();
    releaseLock();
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
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return true;
    flushSideFiles();
    if (m_pendingWrite && m_lockFd >= 0)
        return writeFileNow();
    return true;
}

void SettingsStore::setProblemReporter(ProblemReporter reporter)
{
    std::lock_guard lock(m_mutex);
    m_reporter = std::move(reporter);
}

} // namespace sq
