#pragma once
// Byte-level encoding helpers on top of TextModel.h, number-to-digits and the two URL encoders.
// "GBK text" is the core's GB18030 byte string. UTF-16 is carried as little-endian bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace sq {

// UTF-16LE bytes of the text followed by the two terminating zero bytes (dropNul: without them).
std::string gbkToUtf16(std::string_view text, bool dropNul = false);
// UTF-8 bytes of UTF-16LE bytes; a zero unit becomes a zero byte like any other (an odd last byte
// is ignored).
std::string utf16ToUtf8(std::string_view utf16le);
// UTF-8 bytes of the text followed by one terminating zero byte (dropNul: without it).
std::string gbkToUtf8(std::string_view text, bool dropNul = false);
// GBK text of UTF-16LE bytes, up to the first zero unit (the terminating zero). Unpaired surrogates
// become "?".
std::string utf16ToGbk(std::string_view utf16le);
// GBK text of one Unicode code point (a surrogate or a value above 10FFFF gives "?", 0 gives "").
std::string codePointToGbk(std::uint32_t codePoint);

// value written in base (2..36), digits above 9 as "A".."Z"; 0 gives "0". Other bases give "".
std::string intToDigits(std::uint64_t value, int base);

// Percent-encoding of form values: the GBK bytes (asUtf8: the UTF-8 bytes); with keepSafe the
// letters, digits and ! ( ) - . * _ stay, with keepAmpEquals & and = stay; every other byte becomes
// "%" and two upper-case hex digits (a space is %20).
std::string urlEncodeForm(std::string_view text, bool asUtf8 = false, bool keepAmpEquals = false,
                          bool keepSafe = true);
// Stricter percent-encoding: only letters, digits and . _ - stay (none with encodeAll); with
// keepAmpEquals & and = stay. With asUtf8 the UTF-8 bytes are encoded and zero bytes are dropped.
std::string urlEncodeStrict(std::string_view text, bool asUtf8 = false, bool keepAmpEquals = false,
                            bool encodeAll = false);

} // namespace sq
