#pragma once
// Single-section designs in double precision: the cookbook bell and shelves, and the bilinear
// second-order low-pass and high-pass. `gain` is linear; its square root is the section's A, and a
// gain that is not positive gives A = 0. The bell and shelves clamp the frequency to at least 2 Hz
// (a 0 Hz bell or shelf is degenerate); the pass filters take it as given.

#include "stage/curves/BiquadSection.h"

namespace tovin {

// A = sqrt(gain) in single precision, 0 when not positive.
float sectionAmplitude(float gain) noexcept;

BiquadSection designPeak(double rate, double frequency, double q, float gain) noexcept;
BiquadSection designHighShelf(double rate, double frequency, double q, float gain) noexcept;
BiquadSection designLowShelf(double rate, double frequency, double q, float gain) noexcept;
BiquadSection designHighPass(double rate, double frequency, double q) noexcept;
BiquadSection designLowPass(double rate, double frequency, double q) noexcept;

// The bilinear pass sections with the damping r = 1/Q given directly, as the cascade tables hold it.
BiquadSection designHighPassDamped(double rate, double frequency, double r) noexcept;
BiquadSection designLowPassDamped(double rate, double frequency, double r) noexcept;

} // namespace tovin
