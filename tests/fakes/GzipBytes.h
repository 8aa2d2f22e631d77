#pragma once
// Gzip data for answers of hostile or compressing test servers.

#include <string>

namespace sq::fakes {

// The data as one gzip member.
std::string gzipBytes(const std::string& data);
// A gzip bomb: as many members as mebibytes, each 1 MiB of zeros (about 1 KB each when packed).
std::string gzipOfZeros(int mebibytes);

} // namespace sq::fakes
