/*
 * Range-checks a set of live controls for a given channel count, written so that a NaN in a tested
 * float field fails.
 */
#include "dsp/spectral/SpectralControls.h"

#include <algorithm>
#include <cmath>

namespace tovin {

bool controlsValid(const SpectralControls& controls, std::uint64_t channels) noexcept {
    if (controls.detectionMode > 1) return false;
    if (!inUnitRange(controls.floorPosition) || !inUnitRange(controls.stereoLink)) return false;
    if (!std::isfinite(controls.detectorLevel) || controls.detectorLevel < 0.0f) return false;
    if (!std::isfinite(controls.detectorTrim) || controls.detectorTrim < 0.0f) return false;
    // Capped at the array's two entries, so a larger channel count cannot read past depth; with
    // one channel, depth[1] is ignored.
    const std::uint64_t used = std::min<std::uint64_t>(channels, controls.depth.size());
    for (std::uint64_t c = 0; c < used; ++c) {
        if (!inUnitRange(controls.depth[c])) return false;
    }
    if (!inUnitRange(controls.mix)) return false;
    return std::isfinite(controls.wetGain) && controls.wetGain > 0.0f;
}

} // namespace tovin
