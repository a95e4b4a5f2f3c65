#pragma once
// The stage's internal controls in physical units, derived once at preparation from the plain
// values of controls 4 to 8 and 50.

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

// Empty unless |c4| <= 18, c5..c8 in 0..10 and c50 in 0..100 (all finite), and the derived
// level and times are positive and finite.
std::optional<PhysicalControls> computePhysicalControls(float c4, float c5, float c6, float c7, float c8,
                                                        float c50) noexcept;

} // namespace tovin
