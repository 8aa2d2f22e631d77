#include "app/SettingsStore.h"

#include "app/AtomicFile.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sq {

namespace fs = std::filesystem;

// A run of the text: segment 0 is everything before the first line that begins with "["; every
// other segment starts with such a line and runs to the next one. A segment that has a successor
// ends with the CR LF in front of it, so the text is the plain concatenation of all segments.
struct SettingsStore::Segment {
    std::string text;
    std::size_t ordinal = 0;
    std::vector<std::string> names; // the section names its first line answers to
};

struct SettingsStore::Located {
    Segment* segment = nullptr;
    std::size_t hit = 0; // offset of the CR LF in front of the entry, within segment->text
};

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Stored form of a line break inside a text value.
const std::string kLineBreakMark = "┊*┊";
const std::string kTrue = "真";
const std::string kFalse = "假";
const std::string kGiveUpMessage = "配置模块出现意外，可能导致无法正常保存！详情请咨询Korvel。";

// The first line of text (up to its first CR LF).
std::string_view firstLine(std::string_view text)
{
    const std::size_t end = text.find("\r\n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// A line that begins with "[" and ends with "]": it ends the entries of the section before it.
bool isHeaderLine(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// CR LF, or a lone LF, which becomes CR LF when the file is loaded again.
bool hasLineBreak(std::string_view text)
{
    return text.find('\n') != std::string_view::npos;
}

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from)
{
    if (from > text.size())
        return std::string::npos;
    const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string::npos;
}

// --- the byte rules on one flat text (0-based offsets) -------------------------------------------------

constexpr std::size_t npos = std::string::npos;

bool flatLineStart(std::string_view buf, std::size_t p)
{
    return p == 0 || (p >= 2 && buf[p - 2] == '\r' && buf[p - 1] == '\n');
}

std::size_t flatLineEnd(std::string_view buf, std::size_t from)
{
    const std::size_t e = buf.find(kCrLf, from);
    return e == npos ? buf.size() : e;
}

bool flatHeaderLineAt(std::string_view buf, std::size_t p)
{
    return p < buf.size() && flatLineStart(buf, p) && isHeaderLine(buf.substr(p, flatLineEnd(buf, p) - p));
}

long flatHeaderBetween(std::string_view buf, std::size_t from, std::size_t to)
{
    if (from <= to && flatHeaderLineAt(buf, from))
        return static_cast<long>(from);
    for (std::size_t p = from >= 2 ? from - 2 : 0;;) {
        const std::size_t hit = buf.find("\r\n[", p);
        if (hit == npos || hit + 2 > to)
            return -1;
        if (hit + 2 >= from && flatHeaderLineAt(buf, hit + 2))
            return static_cast<long>(hit + 2);
        p = hit + 1;
    }
}

std::size_t flatLocate(std::string_view buf, std::string_view name)
{
    std::string header = "[";
    header.append(name);
    header += ']';
    std::size_t pos = buf.find(header);
    while (pos != npos && !flatLineStart(buf, pos))
        pos = buf.find(header, pos + 1);
    return pos;
}

std::size_t flatEntry(std::string_view buf, std::size_t header, std::string_view name, std::string_view key)
{
    const std::size_t headerEnd = header + name.size() + 1;
    std::string needle = "\r\n";
    needle.append(key);
    needle += '=';
    const std::size_t hit = buf.find(needle, headerEnd);
    if (hit == npos || flatHeaderBetween(buf, headerEnd, hit) >= 0)
        return npos;
    return hit;
}

void flatWrite(std::string& buf, std::string_view section, std::string_view key, std::string_view value)
{
    std::size_t header = flatLocate(buf, section);
    if (header == npos) {
        if (!buf.empty())
            buf.append(kCrLf);
        header = buf.size();
        buf += '[';
        buf.append(section);
        buf += ']';
    }
    std::size_t hit = flatEntry(buf, header, section, key);
    if (hit == npos) {
        const std::size_t next = buf.find("\r\n[", header + section.size() + 1);
        hit = next == npos ? buf.size() : next;
        buf.insert(hit, std::string("\r\n").append(key).append("="));
    }
    const std::size_t valueStart = hit + 2 + key.size() + 1;
    buf.replace(valueStart, flatLineEnd(buf, valueStart) - valueStart, value);
}

int flatDelete(std::string& buf, std::string_view section, std::string_view key)
{
    const std::size_t header = flatLocate(buf, section);
    if (header == npos)
        return 1;
    const std::size_t hit = flatEntry(buf, header, section, key);
    if (hit == npos)
        return 2;
    buf.erase(hit, flatLineEnd(buf, hit + 2) - hit);
    return 0;
}

bool flatRead(std::string_view buf, std::string_view section, std::string_view key, std::string& value)
{
    const std::size_t header = flatLocate(buf, section);
    if (header == npos)
        return false;
    const std::size_t hit = flatEntry(buf, header, section, key);
    if (hit == npos)
        return false;
    const std::size_t valueStart = hit + 2 + key.size() + 1;
    value.assign(buf.substr(valueStart, flatLineEnd(buf, valueStart) - valueStart));
    return true;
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
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    out.clear();
    if (ok && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// True when file exists with exactly this content (a missing file never matches).
bool sameFileContent(const fs::path& file, std::string_view value)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) != value.size())
        return false;
    std::string current;
    return readWholeFile(file, current) && current == value;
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
    m_bytes = 0;
    m_cacheSegment = nullptr;
}

void SettingsStore::loadText(std::string_view text)
{
    clearText();
    m_bytes = text.size();
    std::size_t start = 0;
    std::size_t search = 0;
    for (;;) {
        // The next line that begins with "[" (the text's very first line counts too).
        std::size_t boundary;
        if (search == 0 && !text.empty() && text.front() == '[' && start == 0 && m_segments.size() == 1 &&
            m_segments.front()->text.empty()) {
            boundary = 0;
        } else {
            const std::size_t hit = text.find("\r\n[", search);
            boundary = hit == std::string_view::npos ? std::string_view::npos : hit + 2;
        }
        if (boundary == std::string_view::npos) {
            m_segments.back()->text.assign(text.substr(start));
            break;
        }
        m_segments.back()->text.assign(text.substr(start, boundary - start));
        auto seg = std::make_unique<Segment>();
        seg->ordinal = m_segments.size();
        m_segments.push_back(std::move(seg));
        start = boundary;
        search = boundary + 1;
    }
    for (std::size_t i = 1; i < m_segments.size(); ++i)
        indexSegment(m_segments[i].get());
}

void SettingsStore::indexSegment(Segment* seg)
{
    seg->names.clear();
    const std::string_view first = firstLine(seg->text);
    if (first.empty() || first.front() != '[')
        return;
    for (std::size_t p = 1; p < first.size(); ++p)
        if (first[p] == ']')
            seg->names.emplace_back(first.substr(1, p - 1));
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

std::string SettingsStore::buffer() const
{
    std::lock_guard lock(m_mutex);
    std::string out;
    out.reserve(m_bytes);
    for (const auto& seg : m_segments)
        out.append(seg->text);
    return out;
}

std::size_t SettingsStore::bufferSize() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void SettingsStore::setBuffer(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    loadText(text);
}

std::string SettingsStore::withCrLf(std::string text)
{
    std::size_t lone = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            ++lone;
    if (lone == 0)
        return text;
    std::string out;
    out.reserve(text.size() + lone);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// --- locating ------------------------------------------------------------------------------------

SettingsStore::Segment* SettingsStore::locateSection(std::string_view name) const
{
    if (hasLineBreak(name))
        return nullptr;
    if (m_cacheSegment && m_cacheName == name)
        return m_cacheSegment;
    auto it = m_names.find(name);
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

// The entry search for keys that do not begin with "[" (other keys take the flat path): the first
// line key + "=" after the header line, before the next header line.
bool SettingsStore::locateEntry(Segment* head, std::string_view key, Located& out) const
{
    if (hasLineBreak(key))
        return false;
    std::string& needle = m_needle;
    needle.assign(kCrLf);
    needle.append(key);
    needle += '=';
    for (std::size_t i = head->ordinal; i < m_segments.size(); ++i) {
        Segment* seg = m_segments[i].get();
        if (i != head->ordinal && isHeaderLine(firstLine(seg->text)))
            return false;
        const std::size_t hit = findBytes(seg->text, needle, i == head->ordinal ? firstLine(seg->text).size() : 0);
        if (hit != std::string::npos) {
            out = {seg, hit};
            return true;
        }
    }
    return false;
}

SettingsStore::Segment* SettingsStore::appendSection(std::string_view name)
{
    if (m_bytes == 0) {
        clearText();
    } else {
        m_segments.back()->text.append(kCrLf);
        m_bytes += 2;
    }
    auto seg = std::make_unique<Segment>();
    seg->text = "[";
    seg->text.append(name);
    seg->text += ']';
    m_bytes += seg->text.size();
    seg->ordinal = m_segments.size();
    Segment* raw = seg.get();
    m_segments.push_back(std::move(seg));
    indexSegment(raw);
    return raw;
}

bool SettingsStore::hasSection(std::string_view section) const
{
    std::lock_guard lock(m_mutex);
    return locateSection(section) != nullptr;
}

std::vector<std::string> SettingsStore::sectionNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& seg : m_segments)
        names.insert(names.end(), seg->names.begin(), seg->names.end());
    return names;
}

long SettingsStore::findHeaderBetween(long from, long to) const
{
    std::lock_guard lock(m_mutex);
    const long found = flatHeaderBetween(buffer(), from < 1 ? 0 : static_cast<std::size_t>(from - 1),
                                         to < 1 ? 0 : static_cast<std::size_t>(to - 1));
    return found < 0 ? -1 : found + 1;
}

// --- modifications -------------------------------------------------------------------------------

// The rare cases whose edits can create or remove lines that begin with "[" (a key that begins
// with "[", a raw value with line breaks): the byte rules applied to the whole text at once.
int SettingsStore::editFlat(std::string_view section, std::string_view key, std::string_view value, bool erase)
{
    std::string flat = buffer();
    const int result = erase ? flatDelete(flat, section, key) : (flatWrite(flat, section, key, value), 0);
    loadText(flat);
    if (result != 0)
        return result;
    return modified() ? 0 : -1;
}

int SettingsStore::writeNow(std::string_view section, std::string_view key, std::string_view value)
{
    if (hasLineBreak(section) || hasLineBreak(key)) {
        // Such a section can never be located again: give up as the store always did after
        // appending its header in vain.
        if (m_reporter)
            m_reporter(kGiveUpMessage, buffer());
        return -1;
    }
    if ((!key.empty() && key.front() == '[') || hasLineBreak(value))
        return editFlat(section, key, withCrLf(std::string(value)), false);
    Segment* head = locateSection(section);
    if (!head)
        head = appendSection(section);
    Located at;
    if (!locateEntry(head, key, at)) {
        // Before the CR LF in front of the next "[" line, or at the end of the text.
        std::string& text = head->text;
        const bool hasNext = head->ordinal + 1 < m_segments.size();
        const std::size_t pos = hasNext ? text.size() - 2 : text.size();
        std::string line = "\r\n";
        line.append(key);
        line += '=';
        text.insert(pos, line);
        m_bytes += line.size();
        at = {head, pos};
    }
    std::string& text = at.segment->text;
    const std::size_t valueStart = at.hit + 2 + key.size() + 1;
    std::size_t valueEnd = text.find(kCrLf, valueStart);
    if (valueEnd == std::string::npos)
        valueEnd = text.size();
    m_bytes = m_bytes - (valueEnd - valueStart) + value.size();
    text.replace(valueStart, valueEnd - valueStart, value);
    return modified() ? 0 : -1;
}

int SettingsStore::deleteNow(std::string_view section, std::string_view key)
{
    if (!key.empty() && key.front() == '[')
        return editFlat(section, key, {}, true);
    Segment* head = locateSection(section);
    if (!head)
        return 1;
    if (key.empty()) {
        // The section's header line through the byte before the CR LF of the next header line; the
        // line break in front of the header stays, so an empty line is left.
        const std::size_t first = head->ordinal;
        std::size_t end = first + 1;
        while (end < m_segments.size() && !isHeaderLine(firstLine(m_segments[end]->text)))
            ++end;
        const bool headerFollows = end < m_segments.size();
        for (std::size_t i = first; i < end; ++i) {
            m_bytes -= m_segments[i]->text.size();
            unindexSegment(m_segments[i].get());
        }
        m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(first),
                         m_segments.begin() + static_cast<std::ptrdiff_t>(end));
        if (headerFollows) { // its CR LF stays
            m_segments[first - 1]->text.append(kCrLf);
            m_bytes += 2;
        }
        renumberFrom(first);
        m_cacheSegment = nullptr;
        return modified() ? 0 : -1;
    }
    Located at;
    if (!locateEntry(head, key, at))
        return 2;
    std::string& text = at.segment->text;
    std::size_t lineEnd = text.find(kCrLf, at.hit + 2);
    if (lineEnd == std::string::npos)
        lineEnd = text.size();
    m_bytes -= lineEnd - at.hit;
    text.erase(at.hit, lineEnd - at.hit);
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
    if (!m_busy && m_queue.empty()) { // queued and run at once: the same, without the copies
        m_busy = true;
        const int result = writeNow(section, key, value);
        m_busy = false;
        if (!m_queue.empty())
            processQueue();
        return result;
    }
    return runOrQueue({0, std::string(section), std::string(key), std::string(value)});
}

int SettingsStore::deleteEntry(std::string_view section, std::string_view key, bool now)
{
    std::lock_guard lock(m_mutex);
    if (now)
        return deleteNow(section, key);
    return runOrQueue({1, std::string(section), std::string(key), {}});
}

// Reads for keys that begin with "[" use the flat rules too.
std::string SettingsStore::readValue(std::string_view section, std::string_view key, std::string_view def,
                                     bool defaultWhenEmpty) const
{
    std::lock_guard lock(m_mutex);
    std::string value;
    if (!readRaw(section, key, value) || (defaultWhenEmpty && value.empty()))
        return std::string(def);
    return value;
}

bool SettingsStore::readRaw(std::string_view section, std::string_view key, std::string& value) const
{
    if (!key.empty() && key.front() == '[')
        return flatRead(buffer(), section, key, value);
    Segment* head = locateSection(section);
    Located at;
    if (!head || !locateEntry(head, key, at))
        return false;
    const std::string& text = at.segment->text;
    const std::size_t valueStart = at.hit + 2 + key.size() + 1;
    std::size_t valueEnd = text.find(kCrLf, valueStart);
    if (valueEnd == std::string::npos)
        valueEnd = text.size();
    value.assign(text, valueStart, valueEnd - valueStart);
    return true;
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
    std::string value;
    if (!readRaw(m_section, key, value))
        return std::string(def);
    return storedToText(value);
}

bool SettingsStore::writeNumber(std::string_view key, double value)
{
    std::lock_guard lock(m_mutex);
    return writeValue(m_section, key, numberToStored(value)) == 0;
}

double SettingsStore::readNumber(std::string_view key, double def) const
{
    std::lock_guard lock(m_mutex);
    std::string value;
    if (!readRaw(m_section, key, value))
        return def;
    return storedToNumber(value);
}

bool SettingsStore::writeBool(std::string_view key, bool value)
{
    std::lock_guard lock(m_mutex);
    return writeValue(m_section, key, boolToStored(value)) == 0;
}

bool SettingsStore::readBool(std::string_view key, bool def) const
{
    std::lock_guard lock(m_mutex);
    std::string value;
    if (!readRaw(m_section, key, value))
        return def;
    return storedToBool(value);
}

std::string SettingsStore::textToStored(std::string_view text)
{
    return replaceBytes(withCrLf(std::string(text)), kCrLf, kLineBreakMark);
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
    // The name stays one file inside the side folder.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return {};
    return sideFolder() / fs::path(toUtf8(name) + ".ibn");
}

void SettingsStore::setSideFolder(const fs::path& folder)
{
    std::lock_guard lock(m_mutex);
    m_sideFolder = folder;
    m_sideDirReady = false;
}

fs::path SettingsStore::sideFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_sideFolder.empty() ? m_path.parent_path() / "inibin" : m_sideFolder;
}

std::string SettingsStore::readBytes(std::string_view key, std::string_view def) const
{
    std::lock_guard lock(m_mutex);
    const fs::path file = sideFilePath(m_section, key);
    if (file.empty())
        return std::string(def);
    const auto pending = m_pendingSide.find(file); // written earlier in the running batch
    std::string content;
    if (!readWholeFile(pending != m_pendingSide.end() ? pending->second : file, content) || content.empty())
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
    // A later write in the same batch replaces an earlier one.
    if (const auto pending = m_pendingSide.find(file); pending != m_pendingSide.end()) {
        fs::remove(pending->second, ec);
        m_pendingSide.erase(pending);
    }
    if (value.empty()) {
        fs::remove(file, ec);
        return !ec;
    }
    if (sameFileContent(file, value))
        return true;
    if (!m_sideDirReady) {
        if (fs::create_directories(file.parent_path(), ec))
            ::chmod(file.parent_path().c_str(), 0700); // owner only, like the settings file
        m_sideDirReady = !ec;
        if (ec) {
            m_lastError = ec.value();
            return false;
        }
    }
    if (m_batchDepth > 0) {
        fs::path temp;
        if (!writeTempFile(file, value, false, temp)) {
            noteError();
            return false;
        }
        m_pendingSide.emplace(file, temp);
        return true;
    }
    if (!writeFileAtomically(file, value)) {
        noteError();
        return false;
    }
    return true;
}

void SettingsStore::flushSideFiles()
{
    if (m_pendingSide.empty())
        return;
    // One sync for all temporaries of the batch, then the renames and one directory sync.
    syncFileSystemOf(m_pendingSide.begin()->second);
    for (const auto& [target, temp] : m_pendingSide) {
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) {
            m_lastError = ec.value();
            fs::remove(temp, ec);
        }
    }
    syncDirectory(m_pendingSide.begin()->first.parent_path());
    m_pendingSide.clear();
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
    m_sideFolder.clear();
    m_lastError = 0;
    m_sideDirReady = false;
    if (!inMemoryOnly) {
        const BindResult locked = acquireLock();
        if (locked != BindResult::Ok) {
            m_bind = locked;
            std::string text;
            readWholeFile(path, text);
            loadText(withCrLf(std::move(text)));
            return false;
        }
        removeStaleTemporaries(path);
        removeStaleTemporariesIn(path.parent_path() / "inibin");
        std::error_code ec;
        if (!fs::exists(path, ec) && !writeFileAtomically(path, {})) {
            releaseLock();
            m_bind = BindResult::Failed;
            return false;
        }
    }
    std::string text;
    std::error_code ec;
    if (!readWholeFile(path, text) && fs::exists(path, ec)) {
        // A file that exists but cannot be read must never be replaced by an empty text.
        releaseLock();
        m_bind = BindResult::Failed;
        return false;
    }
    loadText(withCrLf(std::move(text)));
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
    loadText(withCrLf(std::move(text)));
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
    const bool ok = writeFileAtomically(m_path, buffer());
    if (!ok)
        noteError();
    return ok;
}

void SettingsStore::noteError()
{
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
    if (m_path.empty() || m_bind == BindResult::Unbound || m_bind == BindResult::Failed)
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
