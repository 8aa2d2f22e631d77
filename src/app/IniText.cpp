#include "app/IniText.h"

#include <algorithm>
#include <cstring>

namespace sq {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kRunStart = "\r\n["; // CR LF + the first byte of a line that starts a run
constexpr std::size_t npos = std::string::npos;

// The first line of text (up to its first CR LF).
std::string_view firstLine(std::string_view text)
{
    const std::size_t end = text.find(kCrLf);
    return end == npos ? text : text.substr(0, end);
}

// The end of the line that holds from: its CR LF, or the end of the text.
std::size_t lineEnd(std::string_view text, std::size_t from)
{
    const std::size_t end = text.find(kCrLf, from);
    return end == npos ? text.size() : end;
}

// A line that begins with "[" and ends with "]": it ends the entries of the section before it.
bool isHeaderLine(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// CR LF, or a lone LF, which becomes CR LF when the text is loaded from a file again.
bool hasLineBreak(std::string_view text)
{
    return text.find('\n') != npos;
}

bool startsRun(std::string_view key)
{
    return !key.empty() && key.front() == '[';
}

// The runs of text, cut in front of every line after its first that begins with "[".
std::vector<std::string_view> cutIntoRuns(std::string_view text)
{
    std::vector<std::string_view> runs;
    std::size_t start = 0;
    for (std::size_t cut = text.find(kRunStart); cut != npos; cut = text.find(kRunStart, start)) {
        runs.push_back(text.substr(start, cut + kCrLf.size() - start));
        start = cut + kCrLf.size();
    }
    runs.push_back(text.substr(start));
    return runs;
}

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from)
{
    if (from > text.size())
        return npos;
    const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
}

} // namespace

IniText::IniText()
{
    clear();
}

// --- whole text ------------------------------------------------------------------------------------

void IniText::clear()
{
    m_segments.clear();
    m_names.clear();
    m_segments.push_back(std::make_unique<Segment>());
    m_bytes = 0;
    m_cacheSegment = nullptr;
}

void IniText::assign(std::string_view text)
{
    clear();
    m_bytes = text.size();
    std::vector<std::string_view> runs = cutIntoRuns(text);
    if (!startsRun(text)) { // else the first line begins a run itself and run 0 stays empty
        m_segments.front()->text.assign(runs.front());
        runs.erase(runs.begin());
    }
    insertRuns(1, runs);
}

std::string IniText::text() const
{
    std::string out;
    out.reserve(m_bytes);
    for (const auto& seg : m_segments)
        out.append(seg->text);
    return out;
}

std::size_t IniText::size() const
{
    return m_bytes;
}

std::string IniText::withCrLf(std::string text)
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

// --- runs and their index ------------------------------------------------------------------------------

// Inserts the runs as segments from index on and indexes them.
void IniText::insertRuns(std::size_t index, const std::vector<std::string_view>& runs)
{
    std::vector<std::unique_ptr<Segment>> added;
    added.reserve(runs.size());
    for (std::string_view run : runs) {
        added.push_back(std::make_unique<Segment>());
        added.back()->text.assign(run);
    }
    m_segments.insert(m_segments.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
    renumberFrom(index);
    for (std::size_t i = index; i < index + runs.size(); ++i)
        indexSegment(m_segments[i].get());
}

// Cuts the run at index in front of every line inside it that begins with "[" (an edit may have made
// such lines, or changed the run's own first line) and indexes the pieces again.
void IniText::splitSegment(std::size_t index)
{
    Segment* seg = m_segments[index].get();
    unindexSegment(seg);
    if (seg->text.find(kRunStart) != npos) {
        const std::string whole = std::move(seg->text);
        std::vector<std::string_view> runs = cutIntoRuns(whole);
        seg->text.assign(runs.front());
        runs.erase(runs.begin());
        insertRuns(index + 1, runs);
    }
    indexSegment(seg);
    m_cacheSegment = nullptr; // a new run may be the first to name the cached section now
}

void IniText::indexSegment(Segment* seg)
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

void IniText::unindexSegment(Segment* seg)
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

void IniText::renumberFrom(std::size_t index)
{
    for (std::size_t i = index; i < m_segments.size(); ++i)
        m_segments[i]->ordinal = i;
}

// --- locating ------------------------------------------------------------------------------------------

IniText::Segment* IniText::locateSection(std::string_view name) const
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

// The first line CR LF + key + "=" after the header line, before the next header line. A key that
// begins with "[" can only stand at the start of a run (its CR LF ends the run before).
bool IniText::locateEntry(const Segment& head, std::string_view key, Entry& out) const
{
    if (hasLineBreak(key))
        return false;
    std::string& needle = m_needle;
    needle.assign(kCrLf);
    needle.append(key);
    needle += '=';
    const std::string_view line = std::string_view(needle).substr(kCrLf.size());
    for (std::size_t i = head.ordinal; i < m_segments.size(); ++i) {
        const std::string& text = m_segments[i]->text;
        if (i != head.ordinal) {
            if (startsRun(key) && text.starts_with(line)) {
                out = {i, 0};
                return true;
            }
            if (isHeaderLine(firstLine(text)))
                return false;
        }
        const std::size_t hit = findBytes(text, needle, i == head.ordinal ? firstLine(text).size() : 0);
        if (hit != npos) {
            out = {i, hit + kCrLf.size()};
            return true;
        }
    }
    return false;
}

bool IniText::hasSection(std::string_view section) const
{
    return locateSection(section) != nullptr;
}

std::vector<std::string> IniText::sectionNames() const
{
    std::vector<std::string> names;
    for (const auto& seg : m_segments)
        names.insert(names.end(), seg->names.begin(), seg->names.end());
    return names;
}

// A header line starts a run, so only the runs' starts need a look.
std::size_t IniText::findHeaderBetween(std::size_t from, std::size_t to) const
{
    std::size_t offset = 0;
    for (const auto& seg : m_segments) {
        if (offset > to)
            break;
        if (offset >= from && isHeaderLine(firstLine(seg->text)))
            return offset;
        offset += seg->text.size();
    }
    return npos;
}

bool IniText::read(std::string_view section, std::string_view key, std::string& value) const
{
    const Segment* head = locateSection(section);
    Entry at;
    if (!head || !locateEntry(*head, key, at))
        return false;
    const std::string& text = m_segments[at.segment]->text;
    const std::size_t valueStart = at.line + key.size() + 1;
    value.assign(text, valueStart, lineEnd(text, valueStart) - valueStart);
    return true;
}

// --- edits ---------------------------------------------------------------------------------------------

IniText::Segment* IniText::appendSection(std::string_view name)
{
    if (m_bytes == 0) {
        clear();
    } else {
        m_segments.back()->text.append(kCrLf);
        m_bytes += kCrLf.size();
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

// Inserts CR LF + key + "=" before the CR LF in front of the run after head, or at the end of the text.
IniText::Entry IniText::insertEntry(Segment& head, std::string_view key)
{
    const bool hasNext = head.ordinal + 1 < m_segments.size();
    const std::size_t pos = hasNext ? head.text.size() - kCrLf.size() : head.text.size();
    std::string line(kCrLf);
    line.append(key);
    line += '=';
    head.text.insert(pos, line);
    m_bytes += line.size();
    if (startsRun(key)) { // the new line starts a run of its own
        splitSegment(head.ordinal);
        return {head.ordinal + 1, 0};
    }
    return {head.ordinal, pos + kCrLf.size()};
}

void IniText::replaceValue(const Entry& at, std::string_view key, std::string_view value)
{
    std::string& text = m_segments[at.segment]->text;
    const std::size_t valueStart = at.line + key.size() + 1;
    const std::size_t valueEnd = lineEnd(text, valueStart);
    m_bytes = m_bytes - (valueEnd - valueStart) + value.size();
    text.replace(valueStart, valueEnd - valueStart, value);
    // A value with line breaks may start runs; the first line of a run names its sections.
    if (at.line == 0 || hasLineBreak(value))
        splitSegment(at.segment);
}

bool IniText::write(std::string_view section, std::string_view key, std::string_view value)
{
    if (hasLineBreak(section) || hasLineBreak(key))
        return false;
    Segment* head = locateSection(section);
    if (!head)
        head = appendSection(section);
    Entry at;
    if (!locateEntry(*head, key, at))
        at = insertEntry(*head, key);
    if (hasLineBreak(value)) // a lone LF becomes CR LF, as a load from a file makes it
        replaceValue(at, key, withCrLf(std::string(value)));
    else
        replaceValue(at, key, value);
    return true;
}

// CR LF + the entry's line.
void IniText::removeEntry(const Entry& at)
{
    Segment& seg = *m_segments[at.segment];
    const std::size_t end = lineEnd(seg.text, at.line);
    m_bytes -= end - at.line + kCrLf.size();
    if (at.line > 0) {
        seg.text.erase(at.line - kCrLf.size(), end - at.line + kCrLf.size());
        return;
    }
    // The line starts a run: its CR LF ends the run before, which takes over the rest of this one.
    Segment& before = *m_segments[at.segment - 1];
    before.text.resize(before.text.size() - kCrLf.size());
    before.text.append(seg.text, end);
    unindexSegment(&seg);
    m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(at.segment));
    renumberFrom(at.segment);
}

// The header line through the byte before the CR LF of the next header line; the line break in
// front of the header stays, so an empty line is left.
void IniText::removeSection(const Segment& head)
{
    const std::size_t first = head.ordinal;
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
        m_bytes += kCrLf.size();
    }
    renumberFrom(first);
    m_cacheSegment = nullptr;
}

EditResult IniText::remove(std::string_view section, std::string_view key)
{
    Segment* head = locateSection(section);
    if (!head)
        return EditResult::SectionMissing;
    if (key.empty()) {
        removeSection(*head);
        return EditResult::Done;
    }
    Entry at;
    if (!locateEntry(*head, key, at))
        return EditResult::KeyMissing;
    removeEntry(at);
    return EditResult::Done;
}

} // namespace sq
