#include "stage/ResonanceParams.h"

#include "stage/curves/dbToGain.h"

#include <algorithm>
#include <cmath>

namespace tovin {

ResonanceParams buildResonanceParams(const PhysicalControls& physical, float c44, float c45, float c51,
                                     float c55) noexcept {
    ResonanceParams params;
    params.detectorLevel = physical.detectorLevel;
    params.shapeX = physical.shapeX;
    params.floorPosition = physical.floorPosition;
    params.timeA = physical.timeA;
    params.timeB = physical.timeB;
    params.detectionMode = 0;
    params.stereoLink = c44 * 0.01f;
    params.detectorTrim = dbToGain(c55);
    // A centred balance gives both channels full depth; moving it fades one channel out.
    params.depth = {std::min(1.0f, 2.0f * (1.0f - c45)), std::min(1.0f, 2.0f * c45)};
    params.mix = physical.mix;
    params.wetGain = dbToGain(c51);
    params.deltaMode = 0;
    return params;
}

} // namespace tovin
