#include "support/TextModel.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace sq {
namespace {

// Deleter that lets unique_ptr own an iconv descriptor and close it when its cache entry is
// destroyed.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// The value iconv_open returns when it fails.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// One descriptor per direction and thread: iconv_open is costly and descriptors are not safe to
// share between threads.
iconv_t descriptorFor(const std::string& to, const std::string& from)
{
    // Keyed by (to, from); entries live until the thread ends, when their handles close the
    // descriptors.
    thread_local std::map<std::pair<std::string, std::string>, IconvHandle> cache;
    const auto key = std::make_pair(to, from);
    auto it = cache.find(key);
    if (it == cache.end()) {
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        // A failed open is not cached, so each call for an unknown pair tries iconv_open again.
        if (cd == kNoDescriptor)
            return cd;
        it = cache.emplace(key, IconvHandle(cd)).first;
    }
    return static_cast<iconv_t>(it->second.get());
}

// Bytes to skip after an input sequence the converter refuses: one code unit of the source.
std::size_t unitOf(const std::string& from)
{
    // Prefix match: "UTF-16LE" and "UCS-2BE" give 2, while "UTF-8", "GB18030" and other byte
    // encodings give 1.
    if (from.rfind("UTF-16", 0) == 0 || from.rfind("UCS-2", 0) == 0)
        return 2;
    if (from.rfind("UTF-32", 0) == 0 || from.rfind("UCS-4", 0) == 0)
        return 4;
    return 1;
}

// "?" in the target encoding.
std::string questionMarkIn(const std::string& to)
{
    // Only the two UTF-16 byte orders get a two-byte form; any other target name gets the single
    // ASCII byte.
    if (to == "UTF-16LE")
        return std::string("?\0", 2);
    if (to == "UTF-16BE")
        return std::string("\0?", 2);
    return "?";
}

} // namespace

std::string convertBytes(std::string_view bytes, const std::string& from, const std::string& to)
{
    if (bytes.empty())
        return {};
    iconv_t cd = descriptorFor(to, from);
    if (cd == kNoDescriptor)
        return {};
    const std::string bad = questionMarkIn(to);
    const std::size_t unit = unitOf(from);

    // The descriptor is reused across calls on this thread, so any shift state left by an earlier
    // call is cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A first guess at the room needed, which E2BIG doubles below; 10 input bytes start with 36
    // bytes of room.
    std::string out(bytes.size() * 2 + 16, '\0');
    // iconv takes a non-const input pointer but only reads through it.
    char* src = const_cast<char*>(bytes.data());
    std::size_t srcLeft = bytes.size();
    std::size_t used = 0;
    while (true) {
        // Recomputed each pass because a resize may move the string's storage.
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        const std::size_t rc =
            srcLeft ? iconv(cd, &src, &srcLeft, &dst, &dstLeft) : iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        // errno is saved at once, before a resize or the next iconv call can overwrite it.
        const int err = errno;
        used = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1)) {
            if (srcLeft == 0)
                break;
            continue;
        }
        // The output is full: the buffer doubles and conversion resumes, because src and srcLeft
        // already point past the input converted so far.
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut off by the end.
        if (out.size() - used < bad.size())
            out.resize(out.size() * 2);
        // Overwrites spare room with the replacement without changing the size; the resize just
        // above makes sure the room exists.
        out.replace(used, bad.size(), bad);
        used += bad.size();
        // Skips one source code unit, but never more than remains. UTF-8 input "a\xFFb" becomes
        // "a?b"; UTF-16 input skips 2 bytes and so stays aligned.
        const std::size_t skip = std::min(unit, srcLeft);
        src += skip;
        srcLeft -= skip;
        // Drops any partial state of the refused sequence before resuming.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (srcLeft == 0)
            break;
    }
    // Trims the unused room.
    out.resize(used);
    return out;
}

namespace {

// A byte b (0x80..0xFF) of a file name that is not UTF-8 stands in the text as the private-use
// character U+10FF80 + (b - 0x80), whose GB18030 form is E3 32 xx yy (xx 8D..9A, yy 30..39).
constexpr char32_t kStandInBase = 0x10FF80;

// Writes the fixed E3 32, then rest as a byte counted from 0x81 and a digit byte counted from
// 0x30. For each b from 0x80 to 0xFF, rest works out equal to b. Example: b = 0xA3 gives rest 163
// and the bytes E3 32 91 33.
void appendStandIn(std::string& out, unsigned char b)
{
    const unsigned rest = static_cast<unsigned>(kStandInBase + (b - 0x80u) - 0x10000u) % 12600u % 1260u;
    out += '\xE3';
    out += '\x32';
    out += static_cast<char>(0x81 + rest / 10);
    out += static_cast<char>(0x30 + rest % 10);
}

// The byte a stand-in at gb[i] stands for, or -1 when no stand-in starts there.
int standInAt(std::string_view gb, std::size_t i)
{
    if (i + 4 > gb.size() || gb[i] != '\xE3' || gb[i + 1] != '\x32')
        return -1;
    const auto b3 = static_cast<unsigned char>(gb[i + 2]);
    const auto b4 = static_cast<unsigned char>(gb[i + 3]);
    // b3 has no upper check here; the range test on rest below bounds it.
    if (b3 < 0x81 || b4 < 0x30 || b4 > 0x39)
        return -1;
    const unsigned rest = (b3 - 0x81u) * 10u + (b4 - 0x30u); // 128..255 for the stand-ins
    // Inverts appendStandIn: E3 32 91 33 gives 16 * 10 + 3 = 163 = 0xA3. Any other rest is an
    // ordinary character and gives -1.
    return rest >= 128 && rest <= 255 ? static_cast<int>(rest) : -1;
}

// Splits gb at its stand-ins: plain pieces go through convert, stand-ins through byte.
template <typename Convert, typename Byte>
void forEachPiece(std::string_view gb, Convert convert, Byte byte)
{
    std::size_t plain = 0;
    for (std::size_t i = gb.find("\xE3\x32"); i != std::string_view::npos;) {
        // Only at a character boundary: walk from the last piece's start.
        std::size_t at = plain;
        // E3 32 can also sit inside a character, such as a two-byte character ending in E3
        // followed by the digit "2". A match counts only if stepping whole characters from plain
        // lands exactly on it.
        while (at < i)
            at += charLengthAt(gb, at);
        const int b = at == i ? standInAt(gb, i) : -1;
        if (b < 0) {
            i = gb.find("\xE3\x32", i + 1);
            continue;
        }
        convert(gb.substr(plain, i - plain));
        byte(static_cast<unsigned char>(b));
        plain = i + 4;
        i = gb.find("\xE3\x32", plain);
    }
    convert(gb.substr(plain));
}

} // namespace

std::string toUtf8(std::string_view gb)
{
    if (isAsciiOnly(gb))
        return std::string(gb); // most names, addresses and numbers: no conversion needed
    if (gb.find("\xE3\x32") == std::string_view::npos)
        return convertBytes(gb, "GB18030", "UTF-8");
    std::string out;
    forEachPiece(
        gb, [&](std::string_view piece) { out += convertBytes(piece, "GB18030", "UTF-8"); },
        [&](unsigned char b) { out += static_cast<char>(b); });
    return out;
}

std::string textFromFileName(std::string_view name)
{
    if (isValidUtf8(name))
        return fromUtf8(name);
    std::string out;
    out.reserve(name.size() * 2);
    // Example: the bytes 41 C4 E3 are not UTF-8 and become 41, E3 32 94 36, E3 32 97 37.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            appendStandIn(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string fileNameReading(std::string_view text)
{
    if (text.find("\xE3\x32") == std::string_view::npos)
        return std::string(text);
    std::string out;
    forEachPiece(
        text, [&](std::string_view piece) { out.append(piece); }, [&](unsigned char b) { out += static_cast<char>(b); });
    return out;
}

bool isAsciiOnly(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range excludes overlong forms, surrogates and code points beyond U+10FFFF.
        std::size_t follow;
        unsigned char low = 0x80, high = 0xBF;
        // Lead bytes 80..C1 and F5..FF take the else branch and fail.
        if (b >= 0xC2 && b <= 0xDF)
            follow = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            follow = 2, low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4)
            follow = 3, low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        else
            return false;
        // Rejects a cut-off sequence and a bad second byte: E0 80 80, ED A0 80 and F4 90 80 80 all
        // fail here.
        if (i + follow >= n || p[i + 1] < low || p[i + 1] > high)
            return false;
        // Later bytes only need the 10xxxxxx continuation pattern.
        for (std::size_t k = 2; k <= follow; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

std::string fromUtf8(std::string_view utf8)
{
    // ASCII is the same bytes in both encodings, so iconv is skipped.
    if (isAsciiOnly(utf8))
        return std::string(utf8);
    return convertBytes(utf8, "UTF-8", "GB18030");
}

std::u16string toUtf16(std::string_view gb)
{
    // Rebuilds code units from little-endian byte pairs; characters beyond the BMP arrive as
    // surrogate pairs.
    const std::string bytes = convertBytes(gb, "GB18030", "UTF-16LE");
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string fromUtf16(std::u16string_view utf16)
{
    // Lays the code units out as little-endian bytes to match the "UTF-16LE" source name; a
    // refused unit costs 2 bytes and becomes "?".
    std::string bytes(utf16.size() * 2, '\0');
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return convertBytes(bytes, "UTF-16LE", "GB18030");
}

std::string_view wholeCharsPrefix(std::string_view gb, std::size_t maxBytes)
{
    if (gb.size() <= maxBytes)
        return gb;
    std::size_t end = 0;
    // Steps whole characters and stops before the first that would pass maxBytes: "ab" followed by
    // a two-byte character, with maxBytes 3, gives "ab".
    while (end < gb.size()) {
        const std::size_t next = end + charLengthAt(gb, end);
        if (next > maxBytes)
            break;
        end = next;
    }
    return gb.substr(0, end);
}

} // namespace sq
