#include "stage/bandSpecsFrom.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tovin {

namespace {

// Shape control 0..5: low shelf, bell, band shelf, high shelf, band stop, tilt.
constexpr std::array<CurveKind, 6> shapeKinds = {CurveKind::lowShelf,  CurveKind::bell,     CurveKind::bandShelf,
                                                 CurveKind::highShelf, CurveKind::bandStop, CurveKind::tilt};

// Integer part (toward zero) of a control that the table keeps inside 0..limit.
std::uint8_t wholePart(float value, std::uint8_t limit) noexcept {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, static_cast<int>(limit)));
}

// The rows one band reads. The high- and low-pass have a slope where the shaped bands have a
// shape, and no gain.
struct BandRows {
    Control enabled;
    Control frequency;
    std::optional<Control> gain;
    Control q;
    Control balance;
    Control kind; // slope or shape
};

constexpr BandRows highPassRows{Control::highPassEnabled, Control::highPassFrequency, std::nullopt,
                                Control::highPassQ,       Control::highPassBalance,   Control::highPassSlope};

constexpr std::array<BandRows, 4> shapedBandRows{{
    {Control::band2Enabled, Control::band2Frequency, Control::band2Gain, Control::band2Q, Control::band2Balance,
     Control::band2Shape},
    {Control::band3Enabled, Control::band3Frequency, Control::band3Gain, Control::band3Q, Control::band3Balance,
     Control::band3Shape},
    {Control::band4Enabled, Control::band4Frequency, Control::band4Gain, Control::band4Q, Control::band4Balance,
     Control::band4Shape},
    {Control::band5Enabled, Control::band5Frequency, Control::band5Gain, Control::band5Q, Control::band5Balance,
     Control::band5Shape},
}};

constexpr BandRows lowPassRows{Control::lowPassEnabled, Control::lowPassFrequency, std::nullopt,
                               Control::lowPassQ,       Control::lowPassBalance,   Control::lowPassSlope};

BandSpec band(const ControlValues& c, const BandRows& rows, CurveKind kind) noexcept {
    return BandSpec{static_cast<std::uint8_t>(c[rows.enabled] >= 0.5f ? 1 : 0),
                    kind,
                    c[rows.frequency],
                    rows.gain ? c[*rows.gain] : 0.0f,
                    c[rows.q],
                    c[rows.balance]};
}

// Slopes 0..3 select filter orders 1, 2, 4, 8.
CurveKind sloped(CurveKind firstOrder, float slope) noexcept {
    return static_cast<CurveKind>(static_cast<std::uint8_t>(firstOrder) + wholePart(slope, 3));
}

} // namespace

std::array<BandSpec, 6> bandSpecsFrom(const ControlValues& c) noexcept {
    std::array<BandSpec, 6> bands;
    bands[0] = band(c, highPassRows, sloped(CurveKind::highPass1, c[highPassRows.kind]));
    for (std::size_t b = 0; b < shapedBandRows.size(); ++b) {
        const BandRows& rows = shapedBandRows[b];
        bands[b + 1] = band(c, rows, shapeKinds[wholePart(c[rows.kind], 5)]);
    }
    bands[5] = band(c, lowPassRows, sloped(CurveKind::lowPass1, c[lowPassRows.kind]));
    return bands;
}

} // namespace tovin
