#include "ledger/ContentHash.h"

#include "support/TextModel.h"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>

namespace sq {

std::string contentHash(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

std::string contentHashOfFile(const std::string& path)
{
    std::ifstream in(toUtf8(path), std::ios::binary);
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return contentHash(bytes.str());
}

} // namespace sq
