/*
 * Turns a normalized control position into a plain value in two stages, shaping first and then
 * snapping or stepping. A curve callback takes precedence over the symmetric form, and that over
 * the plain skew. Each check that fails returns at once with its status, leaving plain at its
 * default of 0.
 */
#include "stage/mapControl.h"

#include <algorithm>
#include <cmath>

namespace tovin {

namespace {

bool rangeUsable(const ControlMapping& m) noexcept {
    return std::isfinite(m.min) && std::isfinite(m.max) && std::isfinite(m.step) && std::isfinite(m.skew) &&
           m.skew > 0.0f;
}

} // namespace

MappedValue mapControl(const ControlMapping& m, float normalized) noexcept {
    if (!std::isfinite(normalized)) return {MappingStatus::notFinite};
    if (!rangeUsable(m)) return {MappingStatus::invalidRange};

    float t = std::clamp(normalized, 0.0f, 1.0f);
    float shaped = 0.0f;
    if (m.hasCurve) {
        if (m.curve == nullptr) return {MappingStatus::missingCurve};
        float curved = 0.0f;
        if (!m.curve(m.curveEntry, t, curved)) return {MappingStatus::functionFailed};
        if (!std::isfinite(curved)) return {MappingStatus::resultNotFinite};
        shaped = curved;
    } else if (m.symmetric) {
        float s = 2.0f * t - 1.0f;
        // Works on the signed distance from the centre, so both halves bend alike: with skew 0.5,
        // t = 0.25 gives s = -0.5, then -0.25.
        if (s != 0.0f && m.skew != 1.0f) s = std::copysign(std::exp(std::log(std::fabs(s)) / m.skew), s);
        shaped = (s + 1.0f) * ((m.max - m.min) * 0.5f) + m.min;
    } else {
        if (t > 0.0f && m.skew != 1.0f) t = std::exp(std::log(t) / m.skew);
        shaped = (m.max - m.min) * t + m.min;
    }
    if (!std::isfinite(shaped)) return {MappingStatus::resultNotFinite};

    // Second stage: snap or quantise the shaped value into the range.

    float result = 0.0f;
    if (m.snap) {
        if (m.snapFunction == nullptr) return {MappingStatus::missingSnap};
        if (!m.snapFunction(m.snapContext, shaped, result)) return {MappingStatus::functionFailed};
    } else {
        float v = shaped;
        // Half-up rounding to the nearest step, counted from the range's low end.
        if (m.step > 0.0f) v = std::floor((shaped - m.min) / m.step + 0.5f) * m.step + m.min;
        // Rounding can overshoot the top: over 0..1 with step 0.6, a shaped 1 rounds to 1.2 and is
        // cut to 1. An empty or inverted range yields min.
        result = (v <= m.min || m.max <= m.min) ? m.min : std::min(v, m.max);
    }
    if (!std::isfinite(result)) return {MappingStatus::resultNotFinite};
    return {MappingStatus::ok, result};
}

} // namespace tovin
