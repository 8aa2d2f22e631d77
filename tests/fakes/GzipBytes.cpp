#include "GzipBytes.h"

#include <zlib.h>

namespace sq::fakes {

std::string gzipBytes(const std::string& data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string gzipOfZeros(int mebibytes)
{
    const std::string member = gzipBytes(std::string(std::size_t{1} << 20, '\0'));
    std::string out;
    out.reserve(member.size() * static_cast<std::size_t>(mebibytes));
    for (int i = 0; i < mebibytes; ++i)
        out += member;
    return out;
}

} // namespace sq::fakes
