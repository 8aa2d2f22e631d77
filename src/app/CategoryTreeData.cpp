/*
 * Converts a site profile's category tree between node lists, a versioned little-endian byte form
 * and comma-separated id text, and builds nodes from drop-down entries. parseCategoryTree reads
 * what serializeCategoryTree writes for nodes whose parents precede them and whose flags are in
 * range; any bad field, out-of-range value or leftover byte makes it return an empty list, so a
 * list comes back whole or not at all. Reader keeps a position into a view, and each read checks
 * the bytes left before advancing. tickedCategoryIds and joinCategoryIds produce the id text that
 * parseCategoryIds reads.
 */
#include "app/CategoryTreeData.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace sq {

namespace {

// Byte form: "SQCT" + version byte, node count (u32), then per node: parent (i32), caption length
// (u32) and bytes, image (i32), selected image (i32), value (i32), bold, check state, expanded (one
// byte each). Integers little-endian.
constexpr char kMagic[4] = {'S', 'Q', 'C', 'T'};
constexpr unsigned char kVersion = 1;
// Five 4-byte integers plus three flag bytes make 23, the least one node takes with an empty
// caption.
constexpr std::size_t kFixedNodeBytes = 4 + 4 + 4 + 4 + 4 + 3;

void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool u32(std::uint32_t& v)
    {
        // m_pos never passes the size, so the subtraction cannot wrap, and comparing with the
        // bytes left avoids overflowing m_pos + 4.
        if (m_bytes.size() - m_pos < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool i32(int& v)
    {
        std::uint32_t u = 0;
        if (!u32(u))
            return false;
        // The unsigned value converts back to int, so a parent of -1 written as 0xFFFFFFFF reads
        // back as -1.
        v = static_cast<int>(u);
        return true;
    }
    bool byte(unsigned char& v)
    {
        if (m_pos >= m_bytes.size())
            return false;
        v = static_cast<unsigned char>(m_bytes[m_pos++]);
        return true;
    }
    bool text(std::size_t n, std::string& out)
    {
        if (m_bytes.size() - m_pos < n)
            return false;
        out.assign(m_bytes.substr(m_pos, n));
        m_pos += n;
        return true;
    }
    std::size_t left() const { return m_bytes.size() - m_pos; }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

} // namespace

std::string serializeCategoryTree(const std::vector<CategoryNode>& nodes)
{
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kVersion));
    putU32(out, static_cast<std::uint32_t>(nodes.size()));
    for (const CategoryNode& n : nodes) {
        putU32(out, static_cast<std::uint32_t>(n.parent));
        putU32(out, static_cast<std::uint32_t>(n.caption.size()));
        out += n.caption;
        putU32(out, static_cast<std::uint32_t>(n.image));
        putU32(out, static_cast<std::uint32_t>(n.selectedImage));
        putU32(out, static_cast<std::uint32_t>(n.value));
        out.push_back(n.bold ? 1 : 0);
        out.push_back(static_cast<char>(n.checkState));
        out.push_back(n.expanded ? 1 : 0);
    }
    return out;
}

std::vector<CategoryNode> parseCategoryTree(std::string_view bytes)
{
    // Four magic bytes, the version byte and the 4-byte count make 9 bytes, the smallest valid
    // input.
    if (bytes.size() < sizeof kMagic + 5 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return {};
    Reader r(bytes.substr(sizeof kMagic));
    unsigned char version = 0;
    std::uint32_t count = 0;
    // The count is bounded by bytes left / 23 before reserve, so a huge count cannot cause a large
    // allocation; with 46 bytes left at most 2 nodes are allowed.
    if (!r.byte(version) || version != kVersion || !r.u32(count) || count > r.left() / kFixedNodeBytes)
        return {};
    std::vector<CategoryNode> nodes;
    nodes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        CategoryNode n;
        std::uint32_t captionLength = 0;
        unsigned char bold = 0, check = 0, expanded = 0;
        if (!r.i32(n.parent) || !r.u32(captionLength) || !r.text(captionLength, n.caption) || !r.i32(n.image) ||
            !r.i32(n.selectedImage) || !r.i32(n.value) || !r.byte(bold) || !r.byte(check) || !r.byte(expanded))
            return {};
        // A parent must be -1 or an earlier index, so node 0 is always a root and every parent is
        // already in the list.
        if (n.parent < -1 || n.parent >= static_cast<int>(i) || bold > 1 || check > 2 || expanded > 1)
            return {};
        n.bold = bold != 0;
        n.checkState = check;
        n.expanded = expanded != 0;
        nodes.push_back(std::move(n));
    }
    // Trailing bytes after the last node reject the whole input.
    if (r.left() != 0)
        return {};
    return nodes;
}

std::vector<int> tickedCategoryIds(const std::vector<CategoryNode>& nodes)
{
    std::vector<int> ids;
    // Only kTicked counts; disabled nodes never add an id.
    for (const CategoryNode& n : nodes)
        if (n.checkState == kTicked)
            ids.push_back(n.value);
    return ids;
}

std::string joinCategoryIds(const std::vector<int>& ids)
{
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(ids[i]);
    }
    return out;
}

std::vector<int> parseCategoryIds(std::string_view text)
{
    std::vector<int> ids;
    std::size_t start = 0;
    // Using <= visits the empty item after a trailing comma and then skips it; for "3, +5,,x" the
    // ids are 3, 5 and 0.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(start, end - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        if (!item.empty()) {
            if (item.front() == '+')
                item.remove_prefix(1);
            int v = 0;
            // from_chars stops at the first non-digit, so "12 " gives 12; an out-of-range number
            // also leaves v at 0.
            std::from_chars(item.data(), item.data() + item.size(), v); // no number: stays 0
            ids.push_back(v);
        }
        start = end + 1;
    }
    return ids;
}

std::vector<CategoryNode> categoryNodesFromEntries(const std::vector<CategoryEntry>& entries,
                                                   const std::vector<int>& tickedIds)
{
    std::vector<CategoryNode> nodes;
    std::vector<int> levels;
    nodes.reserve(entries.size());
    for (const CategoryEntry& e : entries) {
        CategoryNode n;
        // A category named "News" with cid 7 gets the caption "News[7]".
        n.caption = e.name + "[" + std::to_string(e.cid) + "]";
        n.value = e.cid;
        n.image = e.disabled ? 1 : 0;
        n.selectedImage = n.image;
        // A disabled category takes the disabled state even when its cid is in tickedIds.
        if (e.disabled)
            n.checkState = kCheckDisabled;
        else
            for (int id : tickedIds)
                if (id == e.cid)
                    n.checkState = kTicked;
        // Levels below 1 are treated as top level.
        const int level = e.level < 1 ? 1 : e.level;
        // The search runs back from the last node to the nearest one a level up; for levels 1, 2,
        // 2, 3 the third node's parent is index 0 and the fourth's is index 2, and with no such
        // node the parent stays -1.
        for (int j = static_cast<int>(nodes.size()) - 1; j >= 0 && level > 1; --j)
            if (levels[static_cast<std::size_t>(j)] == level - 1) {
                n.parent = j;
                break;
            }
        nodes.push_back(std::move(n));
        levels.push_back(level);
    }
    return nodes;
}

} // namespace sq
