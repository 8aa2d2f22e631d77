/*
 * Reads a whole file, named by internal text, into a string in 64 KiB pieces; any read error
 * counts as failure and leaves the output empty.
 */
#include "support/FileBytes.h"

#include "support/TextModel.h"

#include <cstdio>

namespace sq {

bool readFileBytes(std::string_view path, std::string& out)
{
    out.clear();
    std::FILE* f = std::fopen(toUtf8(path).c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        out.clear();
    return !failed;
}

} // namespace sq
