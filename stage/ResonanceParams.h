#pragma once
// Everything the resonance assets and the engine's initial controls are derived from.

#include "stage/PhysicalControls.h"

#include <array>
#include <cstdint>

namespace tovin {

struct ResonanceParams {
    float detectorLevel = 0.0f;
    float shapeX = 0.0f;
    float floorPosition = 0.0f;
    float timeA = 0.0f; // ms
    float timeB = 0.0f; // ms
    std::uint32_t detectionMode = 0; // 0: log-domain detection, 1: linear
    float stereoLink = 0.0f;
    float detectorTrim = 1.0f;
    std::array<float, 2> depth{};
    float mix = 0.0f;
    float wetGain = 1.0f;
    std::uint8_t deltaMode = 0;
};

// c44: stereo link in percent, c45: depth balance 0..1, c51: wet gain in dB, c55: detector trim in dB.
ResonanceParams buildResonanceParams(const PhysicalControls& physical, float c44, float c45, float c51,
                                     float c55) noexcept;

} // namespace tovin
