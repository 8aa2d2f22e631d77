#pragma once
// Small codecs on GB18030 texts: HTML character references, JSON string escapes, number parsing,
// MD5 as hex text and the Unix time as text.

#include <chrono>
#include <string>
#include <string_view>

namespace sq {

// Named (the HTML 4.01 table, case-sensitive, &nbsp; as a plain space), decimal (&#20013;) and
// hexadecimal (&#x4E2D;) references decoded; unknown names, value 0 and "&" without ";" stay.
std::string decodeHtmlEntities(std::string_view text);
// The 40 common names (&amp; &ndash; ... &perp;) and, unless namedOnly, decimal and hexadecimal
// references.
std::string decodeCommonEntities(std::string_view text, bool namedOnly = false);
// Text to show as text inside HTML: & < > " become their named references. Safe on GB18030 bytes,
// whose trail bytes never fall on these characters.
std::string escapeHtmlText(std::string_view text);

// CR LF, CR and LF become \n; " becomes \"; TAB becomes \t; / becomes \/. A backslash is kept as is.
std::string jsonEscape(std::string_view text);
// \uXXXX decoded (a surrogate pair becomes one character); unless unicodeOnly also \" \/ \n (CR LF)
// and \t. A doubled backslash is left as it is.
std::string jsonUnescape(std::string_view text, bool unicodeOnly = false);

// Digits 0-9 and letters A-Z (either case, 10-35) in base; other characters count as 0.
long long parseIntBase(std::string_view text, int base);
// Hexadecimal text (either case); other characters count as 0.
long long hexToInt(std::string_view text);

// MD5 digest of bytes as 32 hex digits (lower-case unless upperCase); middle16: characters 9 to 24.
// "" when the digest cannot be computed.
std::string md5Hex(std::string_view bytes, bool upperCase = false, bool middle16 = false);

// Whole seconds since the Unix epoch, as decimal text.
std::string epochSecondsText();
std::string epochSecondsText(std::chrono::system_clock::time_point time);

} // namespace sq
