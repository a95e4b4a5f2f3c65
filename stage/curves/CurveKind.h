#pragma once
// The band shapes the curve builder knows. Stored as a byte so band records can carry any value
// and have it rejected before it reaches the builder.

#include <cstdint>

namespace tovin {

enum class CurveKind : std::uint8_t {
    lowPass1 = 0,   // low-pass of order 1, 2, 4, 8, each plus a resonance bell
    lowPass2 = 1,
    lowPass4 = 2,
    lowPass8 = 3,
    highPass1 = 4,  // high-pass of order 1, 2, 4, 8, each plus a resonance bell
    highPass2 = 5,
    highPass4 = 6,
    highPass8 = 7,
    bell = 8,
    highShelf = 9,
    lowShelf = 10,
    tilt = 11,      // low shelf at -gain and high shelf at +gain
    bandPass = 12,  // 0 dB at the centre
    bandShelf = 13, // plateau of +gain between two band edges
    bandStop = 14,  // between two band edges, with a centre notch
    cookbookHighPass = 15,
    cookbookLowPass = 16,
};

// Kinds 0..16 exist; everything above is unknown.
inline constexpr std::uint8_t curveKindCount = 17;

constexpr bool isKnownCurveKind(CurveKind kind) noexcept {
    return static_cast<std::uint8_t>(kind) < curveKindCount;
}

} // namespace tovin
