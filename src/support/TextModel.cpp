#include "support/TextModel.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace sq {
namespace {

// One iconv descriptor per direction and thread: iconv_open is costly and descriptors are not
// safe to share between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in one go; an input sequence that cannot be converted becomes `bad` (encoded in the
    // target) and the conversion goes on one byte (one unit) further.
    std::string run(const char* in, std::size_t inBytes, std::string_view bad, std::size_t unit)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.resize(inBytes * 2 + 16);
        char* src = const_cast<char*>(in);
        std::size_t srcLeft = inBytes;
        std::size_t used = 0;
        while (true) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            const std::size_t rc = srcLeft ? iconv(m_cd, &src, &srcLeft, &dst, &dstLeft)
                                           : iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                if (srcLeft == 0)
                    break;
                continue;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {
                // EILSEQ, or EINVAL for a sequence cut off at the end.
                if (out.size() - used < bad.size())
                    out.resize(out.size() * 2);
                out.replace(used, bad.size(), bad);
                used += bad.size();
                const std::size_t skip = std::min(unit, srcLeft);
                src += skip;
                srcLeft -= skip;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
                if (srcLeft == 0)
                    break;
            }
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

std::string toUtf8(std::string_view gb)
{
    thread_local Converter c("UTF-8", "GB18030");
    return c.run(gb.data(), gb.size(), "?", 1);
}

std::string fromUtf8(std::string_view utf8)
{
    thread_local Converter c("GB18030", "UTF-8");
    return c.run(utf8.data(), utf8.size(), "?", 1);
}

std::u16string toUtf16(std::string_view gb)
{
    thread_local Converter c("UTF-16LE", "GB18030");
    const std::string bytes = c.run(gb.data(), gb.size(), std::string_view("?\0", 2), 1);
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string fromUtf16(std::u16string_view utf16)
{
    thread_local Converter c("GB18030", "UTF-16LE");
    std::string bytes(utf16.size() * 2, '\0');
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return c.run(bytes.data(), bytes.size(), "?", 2);
}

} // namespace sq
