#include "support/JsonDoc.h"

#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cstdint>

// The scanner walks the text character by character (a GBK trail byte may equal "[", "]", "{",
// "}" or a backslash, so a byte-wise scan would misread Chinese text), never looks at the structure
// inside a string, and treats a backslash and the character behind it as one unit, so an escaped
// quote never ends a string. One pass pairs every opening quote and bracket with its closing one;
// members are then split by jumping over strings and nested values, which keeps parsing linear.

namespace sq {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Length of the white-space character at i (ASCII white space or the full-width space A1 A1), or 0.
std::size_t spaceAt(std::string_view t, std::size_t i)
{
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
        return 1;
    if (static_cast<unsigned char>(c) == 0xA1 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0xA1)
        return 2;
    return 0;
}

// Length of the unit at i: a character, or a backslash together with the character it escapes.
std::size_t unitAt(std::string_view t, std::size_t i)
{
    if (t[i] == '\\' && i + 1 < t.size())
        return 1 + charLengthAt(t, i + 1);
    return charLengthAt(t, i);
}

// Turns a document written with single-quoted strings into standard JSON: unescaped apostrophes
// become double quotes and the double quotes already there get escaped.
std::string convertQuotes(std::string_view t)
{
    std::string out;
    out.reserve(t.size() + t.size() / 8);
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t len = unitAt(t, i);
        if (t[i] == '\'')
            out += '"';
        else if (t[i] == '"')
            out += "\\\"";
        else
            out.append(t.substr(i, len));
        i += len;
    }
    return out;
}

// Removes the white space outside strings that stands in front of an opening bracket, brace or
// quote, or behind a closing one. The contents of strings are left exactly as written.
std::string compact(std::string_view t)
{
    std::string out;
    out.reserve(t.size());
    bool inString = false;
    bool afterCloser = false;
    std::size_t i = 0;
    while (i < t.size()) {
        if (inString) {
            const std::size_t len = unitAt(t, i);
            if (t[i] == '"') {
                inString = false;
                afterCloser = true;
            }
            out.append(t.substr(i, len));
            i += len;
            continue;
        }
        if (spaceAt(t, i)) {
            std::size_t j = i;
            while (j < t.size()) {
                const std::size_t len = spaceAt(t, j);
                if (!len)
                    break;
                j += len;
            }
            const bool beforeOpener = j < t.size() && (t[j] == '[' || t[j] == '{' || t[j] == '"');
            if (!afterCloser && !beforeOpener)
                out.append(t.substr(i, j - i));
            i = j;
            continue;
        }
        const std::size_t len = unitAt(t, i);
        const char c = t[i];
        if (c == '"')
            inString = true;
        afterCloser = c == ']' || c == '}';
        out.append(t.substr(i, len));
        i += len;
    }
    return out;
}

// The prepared text with, for every opening quote, bracket or brace, the position of its closing
// partner (the end of the text when it has none).
struct Scan {
    std::string text;
    std::vector<std::uint32_t> partner;
    std::size_t maxNodes = 1; // commas and openers outside strings bound the number of nodes

    explicit Scan(std::string prepared) : text(std::move(prepared)), partner(text.size(), 0)
    {
        const std::size_t n = text.size();
        std::vector<std::size_t> open;
        std::size_t quote = kNone;
        for (std::size_t i = 0; i < n;) {
            const std::size_t len = unitAt(text, i);
            const char c = text[i];
            if (quote != kNone) {
                if (c == '"') {
                    partner[quote] = static_cast<std::uint32_t>(i);
                    quote = kNone;
                }
            } else if (c == '"') {
                quote = i;
            } else if (c == '{' || c == '[') {
                open.push_back(i);
                ++maxNodes;
            } else if (c == ',') {
                ++maxNodes;
            } else if ((c == '}' || c == ']') && !open.empty()) {
                // A closer of the wrong kind still closes the innermost open value: broken input
                // gets a usable tree instead of none.
                partner[open.back()] = static_cast<std::uint32_t>(i);
                open.pop_back();
            }
            i += len;
        }
        if (quote != kNone)
            partner[quote] = static_cast<std::uint32_t>(n);
        for (std::size_t o : open)
            partner[o] = static_cast<std::uint32_t>(n);
    }

    std::size_t skipSpace(std::size_t i, std::size_t end) const
    {
        while (i < end) {
            const std::size_t len = spaceAt(text, i);
            if (!len)
                break;
            i += len;
        }
        return i;
    }

    // Walks from i to the next "," (or ":" with stopAtColon) of this level, jumping over strings and
    // nested values. contentEnd receives the end of the last character that is not white space.
    std::size_t scanTo(std::size_t i, std::size_t end, bool stopAtColon, std::size_t& contentEnd) const
    {
        contentEnd = i;
        while (i < end) {
            const char c = text[i];
            if (c == ',' || (stopAtColon && c == ':'))
                return i;
            if (c == '"' || c == '{' || c == '[') {
                i = std::min<std::size_t>(partner[i] + std::size_t{1}, end);
                contentEnd = i;
                continue;
            }
            if (const std::size_t sp = spaceAt(text, i)) {
                i += sp;
                continue;
            }
            i += unitAt(text, i);
            contentEnd = std::min(i, end);
        }
        return end;
    }

    // The end of the content of the object or array that opens at i, within a value ending at end.
    std::size_t contentEndOf(std::size_t i, std::size_t end) const { return std::min<std::size_t>(partner[i], end); }
};

struct Member {
    std::size_t keyPos = 0, keyEnd = 0;
    std::size_t valuePos = 0, valueEnd = 0;
};

// The next member of the object or array whose content runs from pos to end; false when there is
// none left. pos moves behind the member's comma.
bool nextMember(const Scan& s, std::size_t& pos, std::size_t end, bool isObject, Member& m)
{
    const std::size_t p = s.skipSpace(pos, end);
    if (p >= end) {
        pos = end;
        return false;
    }
    std::size_t stop = p;
    if (isObject) {
        m.keyPos = p;
        stop = s.scanTo(p, end, true, m.keyEnd);
        if (stop < end && s.text[stop] == ':') {
            m.valuePos = s.skipSpace(stop + 1, end);
            stop = s.scanTo(m.valuePos, end, false, m.valueEnd);
        } else {
            m.valuePos = m.valueEnd = stop; // a key without a value
        }
    } else {
        m.keyPos = m.keyEnd = p;
        m.valuePos = p;
        stop = s.scanTo(p, end, false, m.valueEnd);
    }
    m.valueEnd = std::max(m.valueEnd, m.valuePos);
    pos = stop < end ? stop + 1 : end;
    return true;
}

int kindOf(std::string_view value)
{
    if (value.empty())
        return 0;
    return value[0] == '{' ? 1 : value[0] == '[' ? 2 : 0;
}

// Removes white space (and, with quotes, double quotes) at both ends, character-aware.
std::string_view trimmed(std::string_view t, bool quotes)
{
    std::size_t first = t.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t sp = spaceAt(t, i);
        if (sp || (quotes && t[i] == '"')) {
            i += sp ? sp : 1;
            continue;
        }
        const std::size_t len = unitAt(t, i);
        first = std::min(first, i);
        last = i + len;
        i += len;
    }
    return first < last ? t.substr(first, last - first) : std::string_view();
}

// The form in which a value is handed out: a string without its quotes and without the spaces at
// its ends, anything else as written.
std::string valueText(std::string_view v)
{
    v = trimmed(v, false);
    if (v.empty() || v[0] != '"')
        return std::string(v);
    v.remove_prefix(1);
    // Drop the closing quote unless it belongs to an escape (an unterminated string).
    std::size_t i = 0;
    std::size_t closing = kNone;
    while (i < v.size()) {
        if (v[i] == '"') {
            closing = i;
            break;
        }
        i += unitAt(v, i);
    }
    if (closing != kNone)
        v = v.substr(0, closing);
    return std::string(trimmed(v, false));
}

std::string memberName(const Scan& s, const Member& m, bool isObject, int position, bool indexBase)
{
    if (isObject)
        return std::string(trimmed(std::string_view(s.text).substr(m.keyPos, m.keyEnd - m.keyPos), true));
    return "[" + std::to_string(indexBase ? position - 1 : position) + "]";
}

// Segments of a path: split at every "." that is not between double quotes ("''" counts as one),
// each trimmed of spaces and quotes. An empty path has no segments.
std::vector<std::string> splitPath(std::string_view path)
{
    const std::string p = normalizeQuotes(path);
    std::vector<std::string> segments;
    if (trimmed(p, true).empty() && p.find('.') == std::string::npos)
        return segments;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= p.size();) {
        if (i == p.size() || (p[i] == '.' && !quoted)) {
            segments.emplace_back(trimmed(std::string_view(p).substr(start, i - start), true));
            start = i + 1;
            if (i == p.size())
                break;
            ++i;
            continue;
        }
        if (p[i] == '"')
            quoted = !quoted;
        i += charLengthAt(p, i);
    }
    return segments;
}

std::string prepare(std::string_view text, bool convertSingleQuotes)
{
    return convertSingleQuotes ? compact(convertQuotes(text)) : compact(text);
}

// Length of an index "[digits]" starting at i, or 0.
std::size_t indexAt(std::string_view t, std::size_t i)
{
    if (i >= t.size() || t[i] != '[')
        return 0;
    std::size_t j = i + 1;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9')
        ++j;
    if (j == i + 1 || j >= t.size() || t[j] != ']')
        return 0;
    return j + 1 - i;
}

} // namespace

void JsonDoc::parse(std::string_view text, bool indexBase, bool convertSingleQuotes)
{
    m_indexBase = indexBase;
    m_nodes.clear();
    m_subtreeEnd.clear();
    Scan s(prepare(text, convertSingleQuotes));
    const std::size_t n = s.text.size();
    m_nodes.reserve(s.maxNodes + 1);
    m_subtreeEnd.reserve(s.maxNodes + 1);

    JsonNode root;
    root.name = "JSON";
    root.kind = kindOf(s.text);
    root.level = 1;
    root.valuePos = 0;
    root.valueLen = n;
    m_nodes.push_back(root);
    m_subtreeEnd.push_back(1);

    struct Frame {
        std::size_t pos, end;
        std::size_t parent;
        bool isObject;
        int count;
    };
    std::vector<Frame> stack;
    if (root.kind != 0)
        stack.push_back({1, s.contentEndOf(0, n), 0, root.kind == 1, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        Member m;
        if (!nextMember(s, f.pos, f.end, f.isObject, m)) {
            m_subtreeEnd[f.parent] = m_nodes.size();
            stack.pop_back();
            continue;
        }
        ++f.count;
        JsonNode node;
        node.name = memberName(s, m, f.isObject, f.count, indexBase);
        node.level = m_nodes[f.parent].level + 1;
        node.valuePos = m.valuePos;
        node.valueLen = m.valueEnd - m.valuePos;
        node.kind = kindOf(std::string_view(s.text).substr(node.valuePos, node.valueLen));
        ++m_nodes[f.parent].childCount;
        const std::size_t index = m_nodes.size();
        m_nodes.push_back(std::move(node));
        m_subtreeEnd.push_back(index + 1);
        const JsonNode& added = m_nodes.back();
        if (added.kind != 0)
            stack.push_back(
                {added.valuePos + 1, s.contentEndOf(added.valuePos, m.valueEnd), index, added.kind == 1, 0});
    }
    m_text = std::move(s.text);
}

int JsonDoc::find(std::string_view path) const
{
    if (m_nodes.empty())
        return -1;
    std::size_t current = 0;
    for (const std::string& segment : splitPath(path)) {
        std::size_t child = current + 1;
        const std::size_t end = m_subtreeEnd[current];
        while (child < end && m_nodes[child].name != segment)
            child = m_subtreeEnd[child]; // the next sibling
        if (child >= end)
            return -1;
        current = child;
    }
    return static_cast<int>(current);
}

std::string JsonDoc::getText(std::string_view path) const
{
    const int i = find(path);
    return i < 0 ? std::string() : valueText(rawValue(m_nodes[static_cast<std::size_t>(i)]));
}

int JsonDoc::countItems(std::string_view path) const
{
    const int i = find(path);
    return i < 0 ? 0 : m_nodes[static_cast<std::size_t>(i)].childCount;
}

std::string JsonDoc::relPath(std::string_view subPath) const
{
    if (subPath.empty())
        return m_basePath;
    if (m_basePath.empty())
        return std::string(subPath);
    return m_basePath + "." + std::string(subPath);
}

std::string JsonDoc::getTextRel(std::string_view subPath) const
{
    return getText(relPath(subPath));
}

int JsonDoc::countItemsRel(std::string_view subPath) const
{
    return countItems(relPath(subPath));
}

std::string JsonDoc::queryText(std::string_view json, std::string_view path, bool indexBase)
{
    Scan s(prepare(json, false));
    const std::vector<std::string> segments = splitPath(path);
    if (segments.empty())
        return path.empty() ? s.text : valueText(s.text);
    std::size_t valuePos = 0;
    std::size_t valueEnd = s.text.size();
    for (const std::string& segment : segments) {
        const int kind = kindOf(std::string_view(s.text).substr(valuePos, valueEnd - valuePos));
        if (kind == 0)
            return {};
        std::size_t pos = valuePos + 1;
        const std::size_t end = s.contentEndOf(valuePos, valueEnd);
        Member m;
        bool found = false;
        for (int position = 1; nextMember(s, pos, end, kind == 1, m); ++position) {
            if (memberName(s, m, kind == 1, position, indexBase) == segment) {
                found = true;
                break;
            }
        }
        if (!found)
            return {};
        valuePos = m.valuePos;
        valueEnd = m.valueEnd;
    }
    return valueText(std::string_view(s.text).substr(valuePos, valueEnd - valuePos));
}

std::string JsonDoc::withIndexDots(std::string_view path)
{
    std::string out;
    out.reserve(path.size() + 8);
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t len = charLengthAt(path, i);
        const std::size_t index = path[i] != '.' ? indexAt(path, i + len) : 0;
        out.append(path.substr(i, len));
        i += len;
        if (index) {
            // The index and a dot behind it are taken along, so the next index right behind this
            // one stays as written.
            out += '.';
            out.append(path.substr(i, index));
            i += index;
            if (i < path.size() && path[i] == '.')
                out += path[i++];
        }
    }
    return out;
}

std::string JsonDoc::withoutIndexDots(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        if (path[i] == '.' && indexAt(path, i + 1)) {
            ++i;
            continue;
        }
        const std::size_t len = charLengthAt(path, i);
        out.append(path.substr(i, len));
        i += len;
    }
    return out;
}

} // namespace sq
