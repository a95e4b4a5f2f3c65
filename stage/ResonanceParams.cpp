/*
 * Gathers physical controls and plain row values into one parameter set, turning percent into
 * fractions and decibels into linear gain, without range checks.
 */
#include "stage/ResonanceParams.h"

#include "stage/curves/dbToGain.h"

#include <algorithm>
#include <cmath>

namespace tovin {

ResonanceParams buildResonanceParams(const PhysicalControls& physical, const ResonanceInputs& in) noexcept {
    ResonanceParams params;
    // The stage keeps this as its base level; full intensity multiplies it by about 22.4.
    params.detectorLevel = physical.detectorLevel;
    params.shapeX = physical.shapeX;
    params.floorPosition = physical.floorPosition;
    params.timeA = physical.timeA;
    params.timeB = physical.timeB;
    params.detectionMode = 0;
    params.stereoLink = in.stereoLinkPercent * 0.01f;
    params.detectorTrim = dbToGain(in.detectorTrimDb);
    // A centred balance gives both channels full depth; moving it fades one channel out.
    params.depth = {std::min(1.0f, 2.0f * (1.0f - in.depthBalance)), std::min(1.0f, 2.0f * in.depthBalance)};
    // Only a starting value: VarnelStage::process replaces the live mix from the automatic amount.
    params.mix = physical.mix;
    params.wetGain = dbToGain(in.wetGainDb);
    params.deltaMode = 0;
    return params;
}

} // namespace tovin
