/*
 * Rejects a spectral configuration whose kernels, geometry or controls break the rules. The groups
 * are tested in that order and the first to fail names the status, so the channel count is known
 * to be in range by the time the controls are checked against it.
 */
#include "dsp/spectral/SpectralConfig.h"

#include <bit>
#include <cmath>

namespace tovin {
namespace {

bool geometryValid(const SpectralConfig& c) noexcept {
    if (c.channels < 1 || c.channels > maxSpectralChannels) return false;
    if (!std::isfinite(c.sampleRate) || c.sampleRate <= 0.0) return false;
    if (c.fftSize < 2 || c.fftSize > maxSpectralFftSize || !std::has_single_bit(c.fftSize)) return false;
    if (c.windowLength < 1 || c.windowLength > c.fftSize / 2) return false;
    // The zero test has to come first, since hopSize is the divisor here and in the overlap test
    // below. With a window of 2048 and a hop of 512, overlap must be 4.
    if (c.hopSize < 1 || c.hopSize > c.windowLength || c.windowLength % c.hopSize != 0) return false;
    if (c.maxBlockSize < 1 || c.maxBlockSize > maxSpectralBlockSize) return false;
    if (c.firstFrameOffset > c.hopSize) return false;
    if (!std::isfinite(c.overlapAddGain) || c.overlapAddGain <= 0.0f) return false;
    if (c.overlap < 1 || c.overlap > maxSpectralOverlap || c.overlap != c.windowLength / c.hopSize) return false;
    if (c.smoothingPasses > maxSmoothingPasses) return false;
    if (c.windowMode != 1 && c.windowMode != 2) return false;
    // The analyzer's time constants are derived from the frame rate in single precision.
    const auto framesPerSecond =
        static_cast<float>(static_cast<double>(c.overlap) * c.sampleRate / static_cast<double>(c.windowLength));
    // A positive rate too small for a float rounds to 0 and is refused here.
    return std::isfinite(framesPerSecond) && framesPerSecond > 0.0f;
}

} // namespace

EngineStatus checkSpectralConfig(const SpectralConfig& config) noexcept {
    if (config.magnitudeKernel == nullptr || config.multiplyAddKernel == nullptr) {
        return EngineStatus::missingFunction;
    }
    if (!geometryValid(config)) return EngineStatus::invalidGeometry;
    if (!controlsValid(config.controls, config.channels)) return EngineStatus::invalidControls;
    return EngineStatus::ok;
}

} // namespace tovin
