#pragma once
// Turns the bytes of a file or an HTTP body into internal text (GB18030): optional gzip, byte-order
// marks, a charset declared in an HTML head, a UTF-8 test (a few bad bytes allowed), else the bytes are
// taken as GBK.

#include <cstddef>
#include <string>
#include <string_view>

namespace sq {

// The most bytes an answer may bring: its body as sent, its headers, and what a gzip body inflates to.
// The same limit bounds the files the program writes from answers, and what gzip data given to the
// decoder (a file, or bytes in memory) may inflate to.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{32} << 20;

// Encoding codes: the values of the file-encoding setting (0..4) and of the detected encoding.
enum EncodingCode : int {
    EncodingUndetermined = 0,
    EncodingGbk = 1,
    EncodingUtf8 = 2,
    EncodingUtf16Le = 3,
    EncodingUtf16Be = 4,
    EncodingBig5 = 5,
    EncodingBig5Hkscs = 6,
};

// The iconv name of an encoding code 2..6 ("UTF-8", "UTF-16LE", "UTF-16BE", "BIG5", "BIG5-HKSCS");
// "GB18030" for 0 and 1 and any other value.
const char* charsetName(int code);

// Decodes a file (non-empty `path`, internal text converted to a UTF-8 file-system path), else the
// given `bytes`, else the given `text`. `encodingSetting` 0 detects; 1..4 force GBK, UTF-8,
// UTF-16LE, UTF-16BE. `detectedCode` (when given) receives the code used; it is left unchanged
// when the file cannot be opened, in which case the result is empty. Gzip data is inflated in pieces
// up to kMaxAnswerBytes; data that inflates further gives an empty result (`detectedCode` unchanged):
// decodeFile tells that case apart.
std::string decodeText(std::string_view path, int encodingSetting = 0, int* detectedCode = nullptr,
                       std::string_view bytes = {}, std::string_view text = {});

// decodeText of a file; `tooLarge` tells whether its gzip data inflated past kMaxAnswerBytes (the
// result is then empty and the caller shows inflatedTooLargeNote).
std::string decodeFile(std::string_view path, bool& tooLarge, int encodingSetting = 0, int* detectedCode = nullptr);

// The message for a file whose gzip data inflates past the limit: "文件解压后超过 32 MiB 的上限，未读取："
// and the path.
std::string inflatedTooLargeNote(std::string_view path);

// decodeText of an in-memory buffer (an HTTP body, for instance).
std::string decodeBytes(std::string_view bytes, int encodingSetting = 0, int* detectedCode = nullptr);

// True when the bytes are well-formed UTF-8 with at least one multi-byte sequence (pure ASCII is not).
bool isUtf8Text(std::string_view bytes);

// True when bytes read as UTF-8 with at most a few flaws: at least one multi-byte sequence, at most
// one run of bad bytes per ten good multi-byte characters, and a last character cut short by the end
// forgiven. Such a file is decoded as UTF-8 with its bad bytes replaced; GBK text breaks the rules far
// more often and keeps its GBK reading.
bool isMostlyUtf8(std::string_view bytes);

// Charset declared by the first <meta> element (inside <head> when there is one) that names one:
// 0 none, 1 UTF-8, 2 Big5, 3 Big5-HKSCS.
int metaCharset(std::string_view page);

// Plain character-set conversion with iconv names. An input sequence that cannot be converted
// becomes "?" and the conversion goes on. No byte-order mark is added to the output.
std::string convertCharset(std::string_view bytes, std::string_view fromName, std::string_view toName);

// Inflates gzip data (one or more members). Returns false, leaving `out` empty, when the data is
// not gzip or nothing could be inflated; a stream cut short yields what was inflated before the cut.
// Inflating stops once the output would pass `limit` bytes: false, `out` empty and `*overLimit` set.
bool gunzip(std::string_view data, std::string& out, std::size_t limit = std::string::npos,
            bool* overLimit = nullptr);

} // namespace sq
