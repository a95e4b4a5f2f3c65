#pragma once
// The signal path's one finiteness test for float data: true when no value is an infinity or a
// NaN. Branch-free over the whole span (a NaN cannot hide behind an early exit's prediction) and
// four lanes wide on any x86-64 processor.

#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovin {

// One value: false for an infinity or a NaN, which have all exponent bits set. A bit test, so it
// needs no branch and holds whatever the floating-point flags.
constexpr bool isFinite(double x) noexcept {
    constexpr std::uint64_t exponent = 0x7ff0000000000000u;
    return (std::bit_cast<std::uint64_t>(x) & exponent) != exponent;
}
constexpr bool isFinite(float x) noexcept {
    constexpr std::uint32_t exponent = 0x7f800000u;
    return (std::bit_cast<std::uint32_t>(x) & exponent) != exponent;
}

// What the signal path makes of a non-finite sample: silence.
template <typename Sample>
constexpr Sample finiteOrZero(Sample x) noexcept {
    return isFinite(x) ? x : Sample{0};
}

bool allFinite(std::span<const float> values) noexcept;
bool allFinite(std::span<const std::complex<float>> values) noexcept;
// Every value finite and >= 0 (-0 included).
bool allFiniteNonNegative(std::span<const float> values) noexcept;
// Every |value| < bound (a NaN never is): a finite bound on what later arithmetic may reach.
bool allMagnitudesBelow(std::span<const float> values, float bound) noexcept;

} // namespace tovin
