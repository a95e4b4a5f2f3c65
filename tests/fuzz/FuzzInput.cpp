/*
 * Names the broken invariant on stderr, then kills the process.
 */
#include "tests/fuzz/FuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace tovin::fuzz {

void fail(const char* what) noexcept {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    // Must not return: the declaration is [[noreturn]].
    std::abort();
}

} // namespace tovin::fuzz
