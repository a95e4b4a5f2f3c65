#pragma once
// The knob's normalised amount as the signal path reads it: 0 is fully dry, the centre follows the
// music's automatic amount, 1 is the strongest reduction. Header only; any thread.

#include "dsp/spectral/Finite.h"

#include <algorithm>

namespace tovin {

// The knob's centre ("Auto"): the lower half blends in the dry signal, the upper half strengthens
// the reduction.
inline constexpr double autoAmount = 0.5;

// Clamped to 0..1; a non-finite amount, which no host should send, reads as the knob's default.
inline double sanitisedAmount(double amount) noexcept {
    return isFinite(amount) ? std::clamp(amount, 0.0, 1.0) : autoAmount;
}

} // namespace tovin
