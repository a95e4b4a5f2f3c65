#pragma once
// Decibels to a linear gain in single precision, as exp(dB * ln(10) / 20). The section designers
// take their gains through a double-precision power instead; this form is for the values that
// have always been computed in float (the shelves' DC fallback and the stage's level controls).

#include <cmath>

namespace tovin {

inline constexpr float dbToNeper = 0.115129255f; // ln(10) / 20

inline float dbToGain(float db) noexcept { return std::exp(db * dbToNeper); }

} // namespace tovin
