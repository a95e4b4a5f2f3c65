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

std::optional<PhysicalControls> computePhysicalControls(float c4, float c5, float c6, float c7, float c8,
                                                        float c50) noexcept {
    const bool levelValid = std::isfinite(c4) && std::fabs(c4) <= 18.0f;
    if (!levelValid || !inRange(c5, 10.0f) || !inRange(c6, 10.0f) || !inRange(c7, 10.0f) || !inRange(c8, 10.0f) ||
        !inRange(c50, 100.0f))
        return std::nullopt;

    PhysicalControls physical;
    // 4.5 dB per control step around a +49 dB base.
    physical.detectorLevel = dbToGain(4.5f * c4 + 49.0f);
    physical.shapeX = c5 * 0.1f;
    physical.floorPosition = c6 * 0.1f;
    physical.timeA = logBlend(c7 * 0.1f, 25.0f, 60000.0f);
    // The power 1.2 gives the release more resolution at its short end.
    physical.timeB = logBlend(std::pow(c8 * 0.1f, 1.2f), 10.0f, 30000.0f);
    physical.mix = c50 * 0.01f;

    if (!positiveFinite(physical.detectorLevel) || !positiveFinite(physical.timeA) || !positiveFinite(physical.timeB))
        return std::nullopt;
    return physical;
}

} // namespace tovin
