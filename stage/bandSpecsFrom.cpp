#include "stage/bandSpecsFrom.h"

#include <algorithm>
#include <cstdint>

namespace tovin {

namespace {

// Shape control 0..5: low shelf, bell, band shelf, high shelf, band stop, tilt.
constexpr std::array<CurveKind, 6> shapeKinds = {CurveKind::lowShelf,  CurveKind::bell,     CurveKind::bandShelf,
                                                 CurveKind::highShelf, CurveKind::bandStop, CurveKind::tilt};

// Integer part (toward zero) of a control that the table keeps inside 0..limit.
std::uint8_t wholePart(float value, std::uint8_t limit) noexcept {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, static_cast<int>(limit)));
}

BandSpec band(const std::array<float, controlCount>& c, std::size_t enabled, CurveKind kind,
              std::size_t frequency, float gainDb, std::size_t q, std::size_t balance) noexcept {
    return BandSpec{static_cast<std::uint8_t>(c[enabled] >= 0.5f ? 1 : 0), kind, c[frequency], gainDb, c[q],
                    c[balance]};
}

BandSpec shapedBand(const std::array<float, controlCount>& c, std::size_t first) noexcept {
    // Rows per shaped band: enabled, frequency, gain, Q, balance, shape.
    return band(c, first, shapeKinds[wholePart(c[first + 5], 5)], first + 1, c[first + 2], first + 3, first + 4);
}

} // namespace

std::array<BandSpec, 6> bandSpecsFrom(const std::array<float, controlCount>& c) noexcept {
    // Slopes 0..3 select filter orders 1, 2, 4, 8.
    const auto highPass = static_cast<CurveKind>(static_cast<std::uint8_t>(CurveKind::highPass1) + wholePart(c[13], 3));
    const auto lowPass = static_cast<CurveKind>(static_cast<std::uint8_t>(CurveKind::lowPass1) + wholePart(c[42], 3));
    return {
        band(c, 9, highPass, 11, 0.0f, 10, 12),
        shapedBand(c, 14),
        shapedBand(c, 20),
        shapedBand(c, 26),
        shapedBand(c, 32),
        band(c, 38, lowPass, 40, 0.0f, 39, 41),
    };
}

} // namespace tovin
