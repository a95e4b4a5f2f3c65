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
    float timeA = 0.0f;              // ms
    float timeB = 0.0f;              // ms
    std::uint32_t detectionMode = 0; // 0: log-domain detection, 1: linear
    float stereoLink = 0.0f;
    float detectorTrim = 1.0f;
    std::array<float, 2> depth{};
    float mix = 0.0f;
    float wetGain = 1.0f;
    std::uint8_t deltaMode = 0;
};

// The plain values of the rows read beside the physical controls.
struct ResonanceInputs {
    float stereoLinkPercent = 0.0f;
    float depthBalance = 0.0f; // 0..1
    float wetGainDb = 0.0f;
    float detectorTrimDb = 0.0f;
};

ResonanceParams buildResonanceParams(const PhysicalControls& physical, const ResonanceInputs& in) noexcept;

} // namespace tovin
