#include "support/TextModel.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace sq {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// One descriptor per direction and thread: iconv_open is costly and descriptors are not safe to
// share between threads.
iconv_t descriptorFor(const std::string& to, const std::string& from)
{
    thread_local std::map<std::pair<std::string, std::string>, IconvHandle> cache;
    const auto key = std::make_pair(to, from);
    auto it = cache.find(key);
    if (it == cache.end()) {
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == kNoDescriptor)
            return cd;
        it = cache.emplace(key, IconvHandle(cd)).first;
    }
    return static_cast<iconv_t>(it->second.get());
}

// Bytes to skip after an input sequence the converter refuses: one code unit of the source.
std::size_t unitOf(const std::string& from)
{
    if (from.rfind("UTF-16", 0) == 0 || from.rfind("UCS-2", 0) == 0)
        return 2;
    if (from.rfind("UTF-32", 0) == 0 || from.rfind("UCS-4", 0) == 0)
        return 4;
    return 1;
}

// "?" in the target encoding.
std::string questionMarkIn(const std::string& to)
{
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

    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(bytes.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(bytes.data());
    std::size_t srcLeft = bytes.size();
    std::size_t used = 0;
    while (true) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        const std::size_t rc =
            srcLeft ? iconv(cd, &src, &srcLeft, &dst, &dstLeft) : iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        const int err = errno;
        used = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1)) {
            if (srcLeft == 0)
                break;
            continue;
        }
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut off by the end.
        if (out.size() - used < bad.size())
            out.resize(out.size() * 2);
        out.replace(used, bad.size(), bad);
        used += bad.size();
        const std::size_t skip = std::min(unit, srcLeft);
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (srcLeft == 0)
            break;
    }
    out.resize(used);
    return out;
}

std::string toUtf8(std::string_view gb)
{
    return convertBytes(gb, "GB18030", "UTF-8");
}

std::string fromUtf8(std::string_view utf8)
{
    return convertBytes(utf8, "UTF-8", "GB18030");
}

std::u16string toUtf16(std::string_view gb)
{
    const std::string bytes = convertBytes(gb, "GB18030", "UTF-16LE");
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string fromUtf16(std::u16string_view utf16)
{
    std::string bytes(utf16.size() * 2, '\0');
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return convertBytes(bytes, "UTF-16LE", "GB18030");
}

} // namespace sq
