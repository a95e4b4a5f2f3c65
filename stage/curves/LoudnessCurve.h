#pragma once
// Presence-weighted loudness curve over the bin grid: a rise like (f / 2 kHz)^0.87 that levels
// off around 16 kHz, times an 8 kHz presence bell evaluated at angles[i]. out[0] = 0. False, with
// nothing written, when the lengths differ.

#include <span>

namespace tovin {

bool loudnessCurve(double sampleRate, std::span<const float> angles, std::span<float> out) noexcept;

} // namespace tovin
