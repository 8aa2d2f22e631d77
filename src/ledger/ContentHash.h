#pragma once
// The identity of an article in the publish ledger: the SHA-256 of its file's bytes as 64 lower-case
// hex digits. The same text saved twice has one identity whatever the file is called.

#include <string>
#include <string_view>

namespace sq {

std::string contentHash(std::string_view bytes);
// The hash of the file at path (internal text); "" when it cannot be read.
std::string contentHashOfFile(const std::string& path);

} // namespace sq
