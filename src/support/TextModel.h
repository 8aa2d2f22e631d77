#pragma once
// The text model: inside the core every text is a std::string of GB18030 bytes (GBK is its
// two-byte subset). Positions are 1-based byte positions; a byte of 0x80 or above opens a
// multi-byte character. Conversions happen only at the edges (files, HTTP, file names, UI),
// and only through the functions below.
//
// Core sources are compiled with -fexec-charset=GB18030, so a narrow literal such as "真" is
// already GB18030 there. Qt code keeps UTF-8 literals; it uses toQ/fromQ at its edge.
// Keep non-ASCII narrow literals out of headers: they would mean different bytes in Qt code.

#include <cstddef>
#include <string>
#include <string_view>

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace sq {

// UTF-8 <-> GB18030. GB18030 covers all of Unicode, so valid UTF-8 goes through losslessly.
// An invalid input byte becomes "?" rather than ending the conversion. toUtf8 turns the stand-ins of
// textFromFileName back into their bytes, so a path built from a listed name reaches the same file.
std::string toUtf8(std::string_view gb);
std::string fromUtf8(std::string_view utf8);

// A name read from the file system as internal text. Valid UTF-8 is converted; a name that is not
// (a GBK name unpacked from an archive, say) keeps its ASCII bytes and carries every other byte as a
// private-use stand-in character, so that toUtf8 gives the exact bytes back.
std::string textFromFileName(std::string_view name);
// The text a name read by textFromFileName reads as: its stand-ins replaced by their bytes, which
// reads the name as GB18030. Text without stand-ins comes back unchanged.
std::string fileNameReading(std::string_view text);
// True when bytes are well-formed UTF-8 (pure ASCII included).
bool isValidUtf8(std::string_view bytes);
// True when every byte is below 0x80 (the same text in UTF-8 and GB18030).
bool isAsciiOnly(std::string_view bytes);

// UTF-16 (native code units) <-> GB18030.
std::u16string toUtf16(std::string_view gb);
std::string fromUtf16(std::u16string_view utf16);

// Converts bytes between two iconv character sets (names as iconv knows them, e.g. "GB18030",
// "UTF-16LE", "BIG5-HKSCS"). An input sequence the converter refuses becomes "?" in the target and
// the conversion goes on one code unit further. Returns an empty text when iconv knows no such pair.
std::string convertBytes(std::string_view bytes, const std::string& from, const std::string& to);

// Length in bytes of the character that starts at gb[i]: 1 for ASCII and for a stray byte,
// 4 for a GB18030 four-byte sequence, else 2 (a lead byte at the very end counts as 1).
inline std::size_t charLengthAt(std::string_view gb, std::size_t i)
{
    const auto b = static_cast<unsigned char>(gb[i]);
    if (b < 0x80 || i + 1 >= gb.size())
        return 1;
    const auto b2 = static_cast<unsigned char>(gb[i + 1]);
    if (b >= 0x81 && b <= 0xFE && b2 >= 0x30 && b2 <= 0x39 && i + 3 < gb.size())
        return 4;
    return 2;
}

// The longest start of text of at most maxBytes bytes that does not split a character.
std::string_view wholeCharsPrefix(std::string_view gb, std::size_t maxBytes);

#ifdef QT_CORE_LIB
inline QString toQ(std::string_view gb)
{
    const std::u16string u = toUtf16(gb);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

inline std::string fromQ(const QString& s)
{
    return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())));
}
#endif

} // namespace sq
