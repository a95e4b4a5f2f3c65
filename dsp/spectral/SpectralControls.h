#pragma once
// Live control values of the spectral engine. The stage keeps its own copy and hands it over
// whole between runs; the engine reads it once per frame.

#include <array>
#include <cstdint>

namespace tovin {

struct SpectralControls {
    std::uint32_t detectionMode = 0;  // 0: log-domain detection, 1: linear detection
    float floorPosition = 0.0f;       // magnitude floor, 0 = 90 dB and 1 = 60 dB under the frame's peak
    float stereoLink = 0.0f;          // link weight (used squared) between the channel mean and each channel
    float detectorLevel = 0.0f;       // detector scale
    float detectorTrim = 1.0f;        // second detector scale
    std::array<float, 2> depth{};     // reduction depth per channel
    float gainExponent = 1.0f;        // power applied to the gain curve unless exactly 1
    float mix = 0.0f;                 // share of the gain curve in the applied filter
    float wetGain = 1.0f;             // factor on the gain curve
    std::uint8_t deltaMode = 0;       // 1: output what the filter removes, scaled by wetGain
    std::uint8_t analysisOnly = 0;    // non-zero: analyse, leave the audio untouched
};

// True when every field the engine uses is in range; only the depth entries of the first
// `channels` channels are looked at. Callers check before setControls.
bool controlsValid(const SpectralControls& controls, std::uint64_t channels) noexcept;

// Finite, not negative (a negative zero passes) and at most 1. `value >= 0` lets -0 through
// and refuses NaN.
inline bool inUnitRange(float value) noexcept { return value >= 0.0f && value <= 1.0f; }

} // namespace tovin
