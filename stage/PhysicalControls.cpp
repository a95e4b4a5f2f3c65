#include "stage/PhysicalControls.h"

#include "stage/curves/dbToGain.h"
#include "stage/logBlend.h"

#include <cmath>

namespace tovin {

namespace {

// Finite, not negative (a negative zero passes) and at most `limit`.
bool inRange(float value, float limit) noexcept { return std::isfinite(value) && value >= 0.0f && value <= limit; }

bool positiveFinite(float value) noexcept { return std::isfinite(value) && value > 0.0f; }

} // namespace

std::optional<PhysicalControls> computePhysicalControls(const PhysicalControlInputs& in) noexcept {
    const bool levelValid = std::isfinite(in.detectorLevel) && std::fabs(in.detectorLevel) <= 18.0f;
    if (!levelValid || !inRange(in.smoothingShape, 10.0f) || !inRange(in.floorPosition, 10.0f) ||
        !inRange(in.attackTime, 10.0f) || !inRange(in.releaseTime, 10.0f) || !inRange(in.mixPercent, 100.0f))
        return std::nullopt;

    PhysicalControls physical;
    // 4.5 dB per control step around a +49 dB base.
    physical.detectorLevel = dbToGain(4.5f * in.detectorLevel + 49.0f);
    physical.shapeX = in.smoothingShape * 0.1f;
    physical.floorPosition = in.floorPosition * 0.1f;
    physical.timeA = logBlend(in.attackTime * 0.1f, 25.0f, 60000.0f);
    // The power 1.2 gives the release more resolution at its short end.
    physical.timeB = logBlend(std::pow(in.releaseTime * 0.1f, 1.2f), 10.0f, 30000.0f);
    physical.mix = in.mixPercent * 0.01f;

    if (!positiveFinite(physical.detectorLevel) || !positiveFinite(physical.timeA) || !positiveFinite(physical.timeB))
        return std::nullopt;
    return physical;
}

} // namespace tovin
