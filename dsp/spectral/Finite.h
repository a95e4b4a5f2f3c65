#pragma once
// The signal path's one finiteness test for float data: true when no value is an infinity or a
// NaN. Branch-free over the whole span (a NaN cannot hide behind an early exit's prediction) and
// four lanes wide on any x86-64 processor.

#include <complex>
#include <concepts>
#include <cstddef>
#include <span>

namespace tovin {

// One value: false for an infinity or a NaN. x - x is exactly 0 for every finite x and a NaN
// otherwise; unlike a test of the exponent bits it needs no 64-bit integer compare, so loops over
// doubles stay vectorised on every x86-64 processor.
template <std::floating_point Sample>
constexpr bool isFinite(Sample x) noexcept {
    return x - x == Sample{0};
}

// What the signal path makes of a non-finite sample: silence.
template <std::floating_point Sample>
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
