#pragma once
// The signal path's one finiteness test for float data: true when no value is an infinity or a
// NaN. Branch-free over the whole span (a NaN cannot hide behind an early exit's prediction):
// 16 values per step on any x86-64 processor, 32 at Width::wide, which hot callers choose once
// while preparing (simd::widest()); the answer is the same at either width.

#include "dsp/simd/Width.h"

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

bool allFinite(std::span<const float> values, simd::Width width = simd::Width::narrow) noexcept;
bool allFinite(std::span<const std::complex<float>> values, simd::Width width = simd::Width::narrow) noexcept;
// Every value finite and >= 0 (-0 included).
bool allFiniteNonNegative(std::span<const float> values, simd::Width width = simd::Width::narrow) noexcept;
// Every |value| < bound (a NaN never is): a finite bound on what later arithmetic may reach.
bool allMagnitudesBelow(std::span<const float> values, float bound, simd::Width width = simd::Width::narrow) noexcept;

} // namespace tovin
