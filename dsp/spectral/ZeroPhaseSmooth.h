#pragma once
// A one-pole low-pass across bins run forwards, then backwards (zero phase), with per-bin
// coefficients: forward p = a[m] y[m] - b[m] p, backward y[m] = a[m] y[m] - b[m] y[m + 1].
// In place; does nothing unless the span and the table have the same length.

#include "dsp/spectral/SpectralTables.h"

#include <span>

namespace tovin {

void zeroPhaseSmooth(std::span<float> values, std::span<const SmoothingPair> pairs) noexcept;

// The same smoothing on two spans at once (the serial sweeps overlap); each span is smoothed
// exactly as by zeroPhaseSmooth.
void zeroPhaseSmooth2(std::span<float> first, std::span<float> second, std::span<const SmoothingPair> pairs) noexcept;

} // namespace tovin
