/*
 * Evaluates one exponential curve and writes `plain` only on success, so a failed call leaves it
 * as it was.
 */
#include "stage/LogCurve.h"

#include <cmath>

namespace tovin {

bool evaluateLogCurve(const LogCurve& curve, float t, float& plain) noexcept {
    if (!std::isfinite(t) || !std::isfinite(curve.p) || !std::isfinite(curve.span) ||
        !std::isfinite(curve.offset) || !std::isfinite(curve.base)) {
        return false;
    }
    // With 20 to 20000 Hz, t = 0.5 gives about 632 Hz.
    const float value = std::pow(curve.base, std::pow(t, curve.p) * curve.span + curve.offset);
    if (!std::isfinite(value)) return false;
    plain = value;
    return true;
}

} // namespace tovin
