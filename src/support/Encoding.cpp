/*
 * Converts between the core's GB18030 text, UTF-16LE byte strings and UTF-8, writes integers as
 * digits, and percent-encodes text for URLs. UTF-16 code units are packed into and out of
 * little-endian bytes by unitsToBytes and bytesToUnits, and conversions to and from GB18030 go
 * through toUtf16, toUtf8 and fromUtf16. utf16ToUtf8 joins surrogate pairs itself and writes the
 * bytes with appendUtf8. Both URL encoders share percentEncode and differ only in which bytes they
 * keep and whether zero bytes are dropped.
 */
#include "support/Encoding.h"

#include "support/TextModel.h"

namespace sq {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the low byte of each unit first, so the unit 0x4E2D becomes the bytes 2D 4E; the result
// is always twice as long as the input.
std::string unitsToBytes(std::u16string_view units)
{
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

// Code units of UTF-16LE bytes; stops at the first zero unit when stopAtNul (an odd last byte is ignored).
std::u16string bytesToUnits(std::string_view bytes, bool stopAtNul)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Bytes 2D 4E give the unit 0x4E2D: the second byte of each pair is the high one.
        const auto u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (u == 0 && stopAtNul)
            break;
        units.push_back(u);
    }
    return units;
}

// Picks one to four bytes by range. For example 0x4E2D is below 0x10000, so it gives E4 (0xE0 |
// 0x4), B8 (0x80 | 0x38) and AD (0x80 | 0x2D).
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Only ASCII letters and digits count, whatever the locale, so bytes 0x80 and above are never kept
// by the URL encoders.
inline bool isAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes for which keep(byte) holds are written as they are, every other byte as "%" and two
// upper-case hex digits; with dropZero zero bytes are left out.
template <class Keep>
std::string percentEncode(std::string_view bytes, bool dropZero, Keep keep)
{
    std::string out(bytes.size() * 3, '\0');
    char* p = out.data();
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0 && dropZero)
            continue;
        // A kept byte is copied as it is; any other byte, such as a space (0x20) or 0xD6, becomes
        // "%20" or "%D6".
        if (keep(c)) {
            *p++ = ch;
        } else {
            *p++ = '%';
            *p++ = kHexDigits[c >> 4];
            *p++ = kHexDigits[c & 0x0F];
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

} // namespace

std::string gbkToUtf16(std::string_view text, bool dropNul)
{
    std::string bytes = unitsToBytes(toUtf16(text));
    // One zero code unit is two zero bytes.
    if (!dropNul)
        bytes.append(2, '\0');
    return bytes;
}

std::string utf16ToUtf8(std::string_view utf16le)
{
    const std::u16string units = bytesToUnits(utf16le, false);
    std::string out;
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // Only a high surrogate followed directly by a low one is joined; D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back('?'); // an unpaired surrogate has no UTF-8 form
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string gbkToUtf8(std::string_view text, bool dropNul)
{
    std::string out = toUtf8(text);
    if (!dropNul)
        out.push_back('\0');
    return out;
}

std::string utf16ToGbk(std::string_view utf16le)
{
    // stopAtNul is true, so nothing after the first zero unit reaches the result.
    return fromUtf16(bytesToUnits(utf16le, true));
}

std::string codePointToGbk(std::uint32_t codePoint)
{
    if (codePoint == 0)
        return {};
    // Surrogates and values above 0x10FFFF are not characters, so they give "?" instead of going
    // to the converter.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return "?";
    if (codePoint < 0x80)
        return std::string(1, static_cast<char>(codePoint));
    std::u16string units;
    // The code point is split into a surrogate pair; 0x1F600 minus 0x10000 is 0xF600, giving D83D
    // (0xF600 >> 10 is 0x3D) and DE00 (0xF600 & 0x3FF is 0x200).
    if (codePoint >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(codePoint));
    }
    return fromUtf16(units);
}

std::string intToDigits(std::uint64_t value, int base)
{
    if (base < 2 || base > 36)
        return {};
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // 64 places suffice, because base 2 is the longest form and a 64-bit value has at most 64
    // binary digits.
    char buffer[64];
    std::size_t n = 0;
    // Digits come out least significant first and are reversed on return; do-while makes 0 give
    // "0". For 255 in base 16 the loop gives F, then F, so the result is "FF".
    do {
        buffer[n++] = digits[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    } while (value != 0);
    return std::string(std::make_reverse_iterator(buffer + n), std::make_reverse_iterator(buffer));
}

std::string urlEncodeForm(std::string_view text, bool asUtf8, bool keepAmpEquals, bool keepSafe)
{
    // Zero bytes are not dropped here, so a zero in GBK text becomes "%00"; the UTF-8 form is
    // built without its terminating zero.
    return percentEncode(asUtf8 ? gbkToUtf8(text, true) : std::string(text), false, [&](unsigned char c) {
        return (keepSafe && (isAlnum(c) || c == '!' || c == '(' || c == ')' || c == '-' || c == '.' || c == '*' ||
                             c == '_')) ||
               (keepAmpEquals && (c == '&' || c == '='));
    });
}

std::string urlEncodeStrict(std::string_view text, bool asUtf8, bool keepAmpEquals, bool encodeAll)
{
    // The UTF-8 form loses its zero bytes (the terminating zero of the original included).
    return percentEncode(asUtf8 ? gbkToUtf8(text, true) : std::string(text), asUtf8, [&](unsigned char c) {
        // With encodeAll only & and = can stay, and only with keepAmpEquals.
        return (!encodeAll && (isAlnum(c) || c == '.' || c == '_' || c == '-')) ||
               (keepAmpEquals && (c == '&' || c == '='));
    });
}

} // namespace sq
