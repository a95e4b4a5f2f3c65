#pragma once
// What Finite.cpp and its 32-values-per-step form (FiniteAvx2.cpp) share; private to
// dsp/spectral.

#include <cstddef>
#include <cstdint>

namespace tovin::finiteScan {

// A float is an infinity or a NaN exactly when all its exponent bits are set. Read as a signed
// integer, a finite non-negative float is one from 0 up to just below that pattern, or -0.
inline constexpr std::uint32_t exponentBits = 0x7f800000u;

// What a scan accepts: finite values, finite non-negative ones, or magnitudes below a bound (a
// NaN is never below it); bound is the bit pattern of the bound's magnitude.
enum class Accept { finite, nonNegative, below };

// Whether every value passes; count a multiple of 32. Only at simd::Width::wide.
bool wideBlocksPass(Accept accept, const float* values, std::size_t count, std::int32_t bound) noexcept;

} // namespace tovin::finiteScan
