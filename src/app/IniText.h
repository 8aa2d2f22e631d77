#pragma once
// The INI-style text of the settings store and its byte rules, with no file behind it.
//
// The text is edited in place: it keeps its order of sections and keys, and every byte an edit
// does not touch (other sections, unknown keys, blank and odd lines) stays as it is. Internally the
// text is kept in runs that start at every line beginning with "[", with an index of section names,
// so a lookup or an edit costs the size of one section, not of the text.
//
// Byte rules (lines end with CR LF):
// - "[" + name + "]" is a section's header only at the start of the text or right after CR LF;
//   the first such line wins. A name or key with a line break (CR LF or a lone LF) is never found.
// - An entry is a line key + "=" + value after the header, before the next header line (a line
//   that begins with "[" and ends with "]"); the first such line wins. Its value runs to the next
//   CR LF or to the end of the text.
// - A missing section is appended at the end (after CR LF unless the text is empty); a missing key
//   is inserted before the next line that begins with "[" after its header, or at the end.
// - Deleting a section removes its header line through the byte before the CR LF of the next
//   header line (or the end); the line break in front of the header stays. Deleting an entry
//   removes CR LF + its line.
//
// Not thread-safe, not even for reads (a lookup caches the last section found): the owner locks.

#include "app/EditResult.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sq {

class IniText {
public:
    IniText();

    // Replaces the whole text (taken as it is; see withCrLf for text read from a file).
    void assign(std::string_view text);
    std::string text() const;
    std::size_t size() const;

    bool hasSection(std::string_view section) const;
    // The names of the section headers in text order (a header line naming several sections, such
    // as "[a]b]", or a name that occurs twice, is listed as often as it occurs).
    std::vector<std::string> sectionNames() const;
    // 0-based position of the first section header line that starts at a position from..to, or npos.
    std::size_t findHeaderBetween(std::size_t from, std::size_t to) const;

    // The value of the entry; false when the section or key is missing.
    bool read(std::string_view section, std::string_view key, std::string& value) const;
    // Sets the value, adding the section and the entry where missing; a lone LF in the value becomes
    // CR LF. False, and nothing changes, when section or key holds a line break (it could never be
    // found again).
    bool write(std::string_view section, std::string_view key, std::string_view value);
    // key empty: deletes the whole section; else the one entry. Done, SectionMissing or KeyMissing.
    EditResult remove(std::string_view section, std::string_view key);

    // Text with lines ended by LF alone gets CR LF; lone CR and CR LF stay as they are.
    static std::string withCrLf(std::string text);

private:
    // A run of the text: run 0 is everything before the first line that begins with "["; every other
    // run starts with such a line and goes on to the next one. A run that has a successor ends with
    // the CR LF in front of it, so the text is the plain concatenation of all runs.
    struct Segment {
        std::string text;
        std::size_t ordinal = 0;
        std::vector<std::string> names; // the section names its first line answers to
    };
    struct Entry {
        std::size_t segment = 0; // index into m_segments
        std::size_t line = 0;    // offset of the entry's line within that segment's text
    };

    Segment* locateSection(std::string_view name) const;
    bool locateEntry(const Segment& head, std::string_view key, Entry& out) const;
    Segment* appendSection(std::string_view name);
    Entry insertEntry(Segment& head, std::string_view key);
    void replaceValue(const Entry& at, std::string_view key, std::string_view value);
    void removeEntry(const Entry& at);
    void removeSection(const Segment& head);
    void splitSegment(std::size_t index);
    void insertRuns(std::size_t index, const std::vector<std::string_view>& runs);
    void indexSegment(Segment* seg);
    void unindexSegment(Segment* seg);
    void renumberFrom(std::size_t index);
    void clear();

    std::vector<std::unique_ptr<Segment>> m_segments; // [0] = the text before the first "[" line
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, std::vector<Segment*>, NameHash, std::equal_to<>> m_names;
    std::size_t m_bytes = 0;
    mutable std::string m_needle; // scratch for entry searches
    mutable std::string m_cacheName;
    mutable Segment* m_cacheSegment = nullptr;
};

} // namespace sq
