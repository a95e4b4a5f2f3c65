#pragma once
// The signal path's one finiteness test for float data: true when no value is an infinity or a
// NaN. Branch-free over the whole span (a NaN cannot hide behind an early exit's prediction) and
// four lanes wide on any x86-64 processor.

#include <complex>
#include <cstddef>
#include <span>

namespace tovin {

bool allFinite(std::span<const float> values) noexcept;
bool allFinite(std::span<const std::complex<float>> values) noexcept;
// Every value finite and >= 0 (-0 included).
bool allFiniteNonNegative(std::span<const float> values) noexcept;
// Every |value| < bound (a NaN never is): a finite bound on what later arithmetic may reach.
bool allMagnitudesBelow(std::span<const float> values, float bound) noexcept;

} // namespace tovin
