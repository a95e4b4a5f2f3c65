#pragma once
// The stage's internal controls in physical units, derived once at preparation from the plain
// values of the detector level, smoothing shape, floor position, attack, release and mix rows.

#include <optional>

namespace tovin {

struct PhysicalControls {
    float detectorLevel = 0.0f; // linear detector scale
    float shapeX = 0.0f;        // 0..1, shape of the detail smoothing
    float floorPosition = 0.0f; // 0..1, relative magnitude floor and envelope smoothing
    float timeA = 0.0f;         // attack time, ms
    float timeB = 0.0f;         // release time, ms
    float mix = 0.0f;           // 0..1
};

// The plain values those rows hold.
struct PhysicalControlInputs {
    float detectorLevel = 0.0f;  // -18..18
    float smoothingShape = 0.0f; // 0..10
    float floorPosition = 0.0f;  // 0..10
    float attackTime = 0.0f;     // 0..10
    float releaseTime = 0.0f;    // 0..10
    float mixPercent = 0.0f;     // 0..100
};

// Empty unless every input is finite and in its range, and the derived level and times are
// positive and finite.
std::optional<PhysicalControls> computePhysicalControls(const PhysicalControlInputs& in) noexcept;

} // namespace tovin
