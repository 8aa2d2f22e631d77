/*
 * Defines fail, which check calls to abort on a broken invariant.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace sq::fuzz {

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

} // namespace sq::fuzz
