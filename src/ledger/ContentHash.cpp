#include "ledger/ContentHash.h"

#include "support/FileBytes.h"

#include <openssl/evp.h>

#include <memory>

namespace sq {

std::string contentHash(std::string_view bytes)
{
    // Fetched once: an implicit fetch on every digest costs more than hashing a small article.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // One context per thread, reused: making and freeing one per digest costs more than the digest.
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                                       EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!sha256 || !context || EVP_DigestInit_ex2(context.get(), sha256, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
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
    std::string bytes;
    return readFileBytes(path, bytes) ? contentHash(bytes) : std::string();
}

} // namespace sq
