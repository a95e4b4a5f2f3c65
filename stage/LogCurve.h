#pragma once
// Logarithmic shaping of a control: plain = base ^ (t ^ p * span + offset), which with the
// table's entries is min * (max / min) ^ t. Keyed by the control's id.

#include <cstdint>

namespace tovin {

struct LogCurve {
    std::uint32_t id = 0;
    float p = 1.0f;
    float span = 0.0f;   // ln(max / min)
    float offset = 0.0f; // ln(min)
    float base = 0.0f;   // e
    // The inverse direction (plain to normalized); carried with the entry, unused by the stage.
    float inverseOffset = 0.0f;
    float inverseScale = 0.0f;
    float inverseP = 1.0f;
};

// Evaluates the curve at t. Fails when t or a parameter is not finite or the result overflows.
bool evaluateLogCurve(const LogCurve& curve, float t, float& plain) noexcept;

} // namespace tovin
