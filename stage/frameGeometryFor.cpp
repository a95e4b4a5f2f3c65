#include "stage/frameGeometryFor.h"

#include "dsp/spectral/SpectralConfig.h"
#include "stage/StageLimits.h"

#include <cmath>

namespace tovin {

namespace {

constexpr std::uint32_t overlap = 4;            // Hann frames overlapping by three quarters
constexpr std::uint32_t designOversampling = 4; // band curves designed well above the audio band
constexpr std::uint32_t transformRatio = 2;     // room for a frame-long filter: linear convolution
constexpr float binScaleReference = 2048.0f;    // smoothing rates are tuned for 2048-sample frames
constexpr double smoothingSeconds = 0.035;      // follows a turn of the knob without audible steps

// The largest frame's zero-padded transform must stay within what the engine plans.
static_assert(largestSpectralFrame() * transformRatio <= maxSpectralFftSize);

} // namespace

AssetGeometry frameGeometryFor(double sampleRate, std::uint32_t maxBlock) noexcept {
    const std::uint64_t frameSize = spectralFrameFor(sampleRate);
    AssetGeometry geometry;
    geometry.sampleRate = sampleRate;
    geometry.windowLength = frameSize;
    geometry.fftSize = frameSize * transformRatio;
    geometry.hopSize = frameSize / overlap;
    geometry.overlap = overlap;
    geometry.binScale = static_cast<float>(frameSize + 1) * (binScaleReference / static_cast<float>(frameSize));
    geometry.designOversampling = designOversampling;
    geometry.transformRatio = transformRatio;
    geometry.channels = 2;
    geometry.maxBlockSize = maxBlock;
    geometry.firstFrameOffset = 0;
    return geometry;
}

float hopSmoothingCoefficient(double sampleRate, std::uint64_t hop) noexcept {
    return static_cast<float>(std::exp(static_cast<double>(hop) / (sampleRate * -smoothingSeconds)));
}

} // namespace tovin
