#include "support/Decoder.h"

#include "support/FileBytes.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace sq {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// iconv names as the converter wants them. A plain "UTF-16" target would get a byte-order mark from
// iconv, so it is taken as little-endian, the byte order of the desktop's "Unicode".
std::string iconvName(std::string_view name)
{
    std::string n = upperAscii(name);
    if (n == "UTF-16" || n == "UNICODE")
        return "UTF-16LE";
    if (n == "UTF8")
        return "UTF-8";
    return n;
}

} // namespace

const char* charsetName(int code)
{
    switch (code) {
    case EncodingUtf8:
        return "UTF-8";
    case EncodingUtf16Le:
        return "UTF-16LE";
    case EncodingUtf16Be:
        return "UTF-16BE";
    case EncodingBig5:
        return "BIG5";
    case EncodingBig5Hkscs:
        return "BIG5-HKSCS";
    default:
        return "GB18030";
    }
}

std::string convertCharset(std::string_view bytes, std::string_view fromName, std::string_view toName)
{
    return convertBytes(bytes, iconvName(fromName), iconvName(toName));
}

namespace {

// What a walk over bytes as UTF-8 finds: well-formed multi-byte sequences, runs of bytes that start
// none, and whether the last character is cut short by the end.
struct Utf8Tally {
    std::size_t valid = 0;
    std::size_t badRuns = 0;
    bool cutAtEnd = false;
};

Utf8Tally tallyUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    Utf8Tally t;
    bool inBadRun = false;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            inBadRun = false;
            continue;
        }
        std::size_t follow = 0;
        if ((b & 0xE0) == 0xC0)
            follow = 1;
        else if ((b & 0xF0) == 0xE0)
            follow = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            follow = 3; // characters beyond the BMP (emoji and the like) are UTF-8 too
        std::size_t k = 1;
        while (follow && k <= follow && i + k < n && (p[i + k] & 0xC0) == 0x80)
            ++k;
        if (follow && k > follow) {
            ++t.valid;
            i += follow + 1;
            inBadRun = false;
            continue;
        }
        if (follow && i + k == n) {
            t.cutAtEnd = true;
            break;
        }
        if (!inBadRun)
            ++t.badRuns;
        inBadRun = true;
        ++i;
    }
    return t;
}

} // namespace

bool isUtf8Text(std::string_view bytes)
{
    const Utf8Tally t = tallyUtf8(bytes);
    return t.valid > 0 && t.badRuns == 0 && !t.cutAtEnd;
}

bool isMostlyUtf8(std::string_view bytes)
{
    // GBK text breaks the UTF-8 rules several times for every sequence it happens to satisfy; a cut
    // last character is forgiven.
    const Utf8Tally t = tallyUtf8(bytes);
    return t.valid > 0 && t.badRuns * 10 <= t.valid;
}

namespace {

// The charset named by one charset= declaration inside a meta element: 1 UTF-8, 2 Big5,
// 3 Big5-HKSCS, 0 other. The name must end at a quote, space, ";", "/" or ">", so Big5-HKSCS is never
// taken for Big5.
int declaredCharset(std::string_view element)
{
    int best = 0;
    long pos = 1;
    while ((pos = findText(element, "charset=", pos, true)) > 0) {
        std::size_t i = static_cast<std::size_t>(pos - 1) + 8;
        pos += 8;
        if (i < element.size() && (element[i] == '"' || element[i] == '\''))
            ++i;
        std::size_t j = i;
        while (j < element.size()) {
            const char c = element[j];
            if (c == '"' || c == '\'' || c == ';' || c == '/' || c == '>' || c == ' ' || c == '\t' || c == '\r' ||
                c == '\n')
                break;
            ++j;
        }
        const std::string name = upperAscii(element.substr(i, j - i));
        int code = 0;
        if (name == "UTF-8")
            code = 1;
        else if (name == "BIG5-HKSCS")
            code = 3;
        else if (name == "BIG5")
            code = 2;
        // Within one element UTF-8 goes first, then Big5-HKSCS, then Big5.
        if (code == 1)
            return 1;
        if (code == 3 || (code == 2 && best == 0))
            best = code;
    }
    return best;
}

} // namespace

int metaCharset(std::string_view page)
{
    std::string head = textBetween(page, "<head>", "</head>");
    const std::string_view scope = head.empty() ? page : std::string_view(head);
    long pos = 1;
    while ((pos = findText(scope, "<meta", pos, true)) > 0) {
        const long end = findText(scope, ">", pos + 5);
        const std::size_t from = static_cast<std::size_t>(pos - 1);
        const std::size_t to = end > 0 ? static_cast<std::size_t>(end) : scope.size();
        if (const int code = declaredCharset(scope.substr(from, to - from)))
            return code;
        if (end < 0)
            break;
        pos = end + 1;
    }
    return 0;
}

bool gunzip(std::string_view data, std::string& out, std::size_t limit, bool* overLimit)
{
    out.clear();
    if (overLimit)
        *overLimit = false;
    if (!startsWith(data, "\x1F\x8B"))
        return false;
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    char piece[8192];
    while (true) {
        zs.next_out = reinterpret_cast<Bytef*>(piece);
        zs.avail_out = sizeof piece;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = sizeof piece - zs.avail_out;
        if (produced > limit - out.size()) {
            out.clear();
            out.shrink_to_fit();
            if (overLimit)
                *overLimit = true;
            inflateEnd(&zs);
            return false;
        }
        // A bounded output past 1 MiB gets room for the whole limit at once (pages are used only as
        // they are written), instead of a copy at every doubling.
        if (limit != std::string::npos && out.size() + produced > out.capacity() &&
            out.size() + produced > (std::size_t{1} << 20))
            out.reserve(limit);
        out.append(piece, produced);
        if (rc == Z_STREAM_END) {
            // Another member may follow (concatenated gzip files); anything else ends the data.
            if (zs.avail_in >= 2 && zs.next_in[0] == 0x1F && zs.next_in[1] == 0x8B && inflateReset(&zs) == Z_OK)
                continue;
            break;
        }
        if (rc != Z_OK)
            break; // corrupt data, or a stream cut short: keep what was inflated
        if (zs.avail_in == 0 && zs.avail_out != 0)
            break; // input exhausted before the end of the stream
    }
    inflateEnd(&zs);
    return !out.empty();
}

namespace {

// decodeText of bytes in memory; sets tooLarge (and returns "") when gzip data inflates past the limit.
std::string decodeContent(std::string_view content, int encodingSetting, int* detectedCode, bool& tooLarge)
{
    tooLarge = false;
    std::string inflated;
    if (gunzip(content, inflated, kMaxAnswerBytes, &tooLarge))
        content = inflated;
    else if (tooLarge)
        return {};

    int code = EncodingUndetermined;
    std::size_t skip = 0;
    bool marked = false;
    if (encodingSetting >= EncodingGbk && encodingSetting <= EncodingUtf16Be) {
        code = encodingSetting;
        // A mark is skipped only when it is there: a file without one keeps its first character.
        if (code == EncodingUtf8 && startsWith(content, kUtf8Mark))
            skip = 3;
        else if (code == EncodingUtf16Le && startsWith(content, kUtf16LeMark))
            skip = 2;
        else if (code == EncodingUtf16Be && startsWith(content, kUtf16BeMark))
            skip = 2;
        marked = skip != 0;
    } else if (startsWith(content, kUtf8Mark)) {
        code = EncodingUtf8;
        skip = 3;
        marked = true;
    } else if (startsWith(content, kUtf16LeMark)) {
        code = EncodingUtf16Le;
        skip = 2;
        marked = true;
    } else if (startsWith(content, kUtf16BeMark)) {
        code = EncodingUtf16Be;
        skip = 2;
        marked = true;
    } else if (const int meta = metaCharset(content)) {
        code = meta == 1 ? EncodingUtf8 : meta == 2 ? EncodingBig5 : EncodingBig5Hkscs;
    }

    const std::string_view rest = content.substr(skip);
    if (code == EncodingUndetermined && isMostlyUtf8(rest))
        code = EncodingUtf8;

    std::string result;
    if (code >= EncodingUtf8 && code <= EncodingBig5Hkscs && !rest.empty())
        result = convertCharset(rest, charsetName(code), "GB18030");
    // A byte-order mark with nothing behind it is an empty text, not the mark read as GBK.
    if (result.empty() && !(marked && rest.empty())) {
        result.assign(content);
        code = EncodingGbk;
    }
    if (detectedCode)
        *detectedCode = code;
    return result;
}

} // namespace

std::string decodeText(std::string_view path, int encodingSetting, int* detectedCode, std::string_view bytes,
                       std::string_view text)
{
    bool tooLarge = false;
    if (path.empty())
        return decodeContent(bytes.empty() ? text : bytes, encodingSetting, detectedCode, tooLarge);
    std::string content;
    if (!readFileBytes(path, content))
        return {};
    return decodeContent(content, encodingSetting, detectedCode, tooLarge);
}

std::string decodeFile(std::string_view path, bool& tooLarge, int encodingSetting, int* detectedCode)
{
    tooLarge = false;
    std::string content;
    if (path.empty() || !readFileBytes(path, content))
        return {};
    return decodeContent(content, encodingSetting, detectedCode, tooLarge);
}

std::string inflatedTooLargeNote(std::string_view path)
{
    return "文件解压后超过 " + std::to_string(kMaxAnswerBytes >> 20) + " MiB 的上限，未读取：" + std::string(path);
}

std::string decodeBytes(std::string_view bytes, int encodingSetting, int* detectedCode)
{
    return decodeText({}, encodingSetting, detectedCode, bytes);
}

} // namespace sq
