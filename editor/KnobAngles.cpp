/*
 * Converts a normalised amount into the ring's and the knob's angle. The knob's curve covers one
 * side of the centre only, so the amount is split into sign and distance, and the sign mirrors the
 * result.
 */
#include "editor/KnobAngles.h"

#include <algorithm>
#include <cmath>

namespace tovin {

namespace {

struct HermiteSegment {
    double a0, a1, p0, p1, m0, m1;
};

// Slopes chosen so the two pieces join smoothly at the painted pose and the ends meet the ring.
constexpr double jointSlope = 127.08949472971403;
constexpr HermiteSegment inner{0.0, 0.4, 0.0, KnobAngles::paintedPointerDegrees, 96.53041666666664, jointSlope};
constexpr HermiteSegment outer{
    0.4, 1.0, KnobAngles::paintedPointerDegrees, KnobAngles::endDegrees, jointSlope, 173.46958333333336};

// The slopes are per unit of a, so they are multiplied by the piece's length to suit u, which runs
// from 0 to 1.
double evaluate(const HermiteSegment& s, double a) noexcept {
    const double length = s.a1 - s.a0;
    const double u = (a - s.a0) / length;
    const double u2 = u * u, u3 = u2 * u;
    const double h00 = 2 * u3 - 3 * u2 + 1;
    const double h10 = u3 - 2 * u2 + u;
    const double h01 = -2 * u3 + 3 * u2;
    const double h11 = u3 - u2;
    return h00 * s.p0 + h10 * length * s.m0 + h01 * s.p1 + h11 * length * s.m1;
}

} // namespace

double KnobAngles::knobCurve(double a) noexcept {
    a = std::clamp(a, 0.0, 1.0);
    return evaluate(a <= inner.a1 ? inner : outer, a);
}

KnobAngles KnobAngles::forAmount(double t) noexcept {
    // Must come before the clamp, which does not remove NaN.
    if (std::isnan(t)) t = 0.5;
    // t = 0.7 gives s = 0.4: ring 54 degrees, knob 44.7673.
    const double s = 2.0 * std::clamp(t, 0.0, 1.0) - 1.0;
    const double sign = s < 0.0 ? -1.0 : 1.0;
    return {endDegrees * s, sign * knobCurve(std::abs(s))};
}

} // namespace tovin
