#include "engine/DenormalGuard.h"

#include <pmmintrin.h>
#include <xmmintrin.h>

namespace tovin {

namespace {

// The register's low six bits are sticky exception flags, not mode: they are left as arithmetic
// set them, so a restore neither hides nor invents exceptions.
constexpr std::uint32_t exceptionFlags = 0x3f;

} // namespace

// The SSE control register governs all float and double arithmetic on x86-64; the x87 unit is not
// used by the signal path.
std::uint32_t DenormalGuard::threadMode() noexcept { return _mm_getcsr() & ~exceptionFlags; }

void DenormalGuard::setThreadMode(std::uint32_t mode) noexcept {
    _mm_setcsr((_mm_getcsr() & exceptionFlags) | (mode & ~exceptionFlags));
}

std::uint32_t DenormalGuard::flushingMode(std::uint32_t mode) noexcept {
    // Flush-to-zero turns subnormal results into 0; denormals-are-zero reads subnormal inputs as 0.
    return mode | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
}

} // namespace tovin
