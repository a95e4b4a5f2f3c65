#include "dsp/spectral/ResonanceAnalyzer.h"

#include "dsp/spectral/CpuFeatures.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/ResonanceLoops.h"
#include "dsp/spectral/VectorMath.h"
#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tovin {
namespace {

// An old magnitude keeps 10 % of its weight after 50 ms, whatever the frame rate.
constexpr float remainingWeight = 0.1f;
constexpr double fadeMs = 50.0;
constexpr double secondsPerMs = 0.001;
// ln(10) / 20: dB to natural-log units.
constexpr float dbToNeper = 0.115129255f;
// The floor sits 90 dB under the peak at floorPosition 0 and rises 30 dB towards 1.
constexpr float floorRangeDb = 30.0f;
constexpr float floorLowestDb = -90.0f;
// Strength of the reduction per unit of detected excess in each domain.
constexpr float logDepthScale = -0.7f;
constexpr float linearDepthScale = -0.5f;

} // namespace

void ResonanceAnalyzer::prepare(double rate, std::uint64_t transformSize, std::uint64_t frameLength,
                                std::uint32_t frameOverlap, std::uint64_t channelsIn, std::uint32_t passes) {
    const bool sizesValid = frameLength >= 1 && frameLength <= transformSize && transformSize >= 2 &&
                            transformSize <= maxSpectralFftSize && transformSize % 2 == 0 && frameOverlap >= 1 &&
                            frameOverlap <= maxSpectralOverlap && channelsIn >= 1 &&
                            channelsIn <= maxSpectralChannels && passes <= maxSmoothingPasses;
    const bool rateValid = std::isfinite(rate) && rate > 0.0;
    const float framesPerSecond =
        sizesValid && rateValid
            ? static_cast<float>(static_cast<double>(frameOverlap) * rate / static_cast<double>(frameLength))
            : 0.0f;
    if (!sizesValid || !rateValid || !std::isfinite(framesPerSecond) || framesPerSecond <= 0.0f) {
        throw std::invalid_argument("invalid spectral frame geometry");
    }

    const std::size_t newBins = static_cast<std::size_t>(transformSize / 2 + 1);
    std::vector<Channel> newChannels(static_cast<std::size_t>(channelsIn));
    for (Channel& ch : newChannels) {
        for (std::vector<float>* span : {&ch.rawMagnitude, &ch.smoothedPrev, &ch.smoothed, &ch.linkedMagnitude,
                                         &ch.followerPrev, &ch.follower, &ch.work, &ch.gainCurve}) {
            span->resize(newBins);
        }
    }
    std::vector<float> newMean(newBins), newScratch(newBins), newRise(newBins), newFall(newBins);
    std::array<std::vector<float>, 2> newEnvelope{std::vector<float>(newBins), std::vector<float>(newBins)};

    const double exponent = 1.0 / (static_cast<double>(framesPerSecond) * fadeMs * secondsPerMs);
    const auto coefficient = static_cast<float>(std::pow(static_cast<double>(remainingWeight), exponent));

    sampleRate = rate;
    fftSize = transformSize;
    windowLength = frameLength;
    overlap = frameOverlap;
    smoothingPasses = passes;
    channelCount = static_cast<std::size_t>(channelsIn);
    binCount = newBins;
    timeCoef = coefficient;
    timeCoefComplement = 1.0f - coefficient;
    perChannel = std::move(newChannels);
    channelMean = std::move(newMean);
    smoothingScratch = std::move(newScratch);
    rise = std::move(newRise);
    fall = std::move(newFall);
    envelope = std::move(newEnvelope);
    useAvx2 = allowAvx2 && cpu::hasAvx2();
    isReady = true;
    reset();
}

void ResonanceAnalyzer::reset() noexcept {
    for (Channel& ch : perChannel) {
        std::fill(ch.smoothedPrev.begin(), ch.smoothedPrev.end(), 0.0f);
        std::fill(ch.smoothed.begin(), ch.smoothed.end(), 0.0f);
        std::fill(ch.followerPrev.begin(), ch.followerPrev.end(), 0.0f);
        std::fill(ch.follower.begin(), ch.follower.end(), 0.0f);
        std::fill(ch.rawMagnitude.begin(), ch.rawMagnitude.end(), 0.0f);
        std::fill(ch.linkedMagnitude.begin(), ch.linkedMagnitude.end(), 0.0f);
        std::fill(ch.gainCurve.begin(), ch.gainCurve.end(), 1.0f);
        std::fill(ch.work.begin(), ch.work.end(), 1.0f);
    }
}

std::span<const float> ResonanceAnalyzer::gainCurve(std::size_t channel) const noexcept {
    return channel < perChannel.size() ? std::span<const float>(perChannel[channel].gainCurve)
                                       : std::span<const float>();
}

std::span<const float> ResonanceAnalyzer::smoothedMagnitude(std::size_t channel) const noexcept {
    return channel < perChannel.size() ? std::span<const float>(perChannel[channel].smoothedPrev)
                                       : std::span<const float>();
}

std::span<const float> ResonanceAnalyzer::follower(std::size_t channel) const noexcept {
    return channel < perChannel.size() ? std::span<const float>(perChannel[channel].followerPrev)
                                       : std::span<const float>();
}

// Magnitude, smoothing across frequency, floor under the peak and smoothing over time.
AnalyzerResult ResonanceAnalyzer::measure(Channel& ch, std::span<const std::complex<float>> spectrum,
                                          float floorPosition, const AnalyzerKernels& kernels) noexcept {
    const std::size_t bins = binCount;
    if (!kernels.magnitude(spectrum, std::span<float>(ch.rawMagnitude), kernels.context)) {
        return AnalyzerResult::kernelFailed;
    }
    float* m = ch.rawMagnitude.data();
    if (!allFiniteNonNegative(ch.rawMagnitude)) return AnalyzerResult::invalidValue;

    if (bins >= 2) {
        float* s = smoothingScratch.data();
        for (std::uint32_t pass = 0; pass < smoothingPasses; ++pass) {
            for (std::size_t i = 0; i + 1 < bins; ++i) s[i] = (m[i] + m[i + 1]) * 0.5f;
            s[bins - 1] = m[bins - 1];
            m[0] = s[0];
            for (std::size_t i = 1; i < bins; ++i) m[i] = (s[i - 1] + s[i]) * 0.5f;
        }
    }

    // The largest value, lanes side by side and then across them: the values are finite, so the
    // order of the comparisons changes nothing.
    vmath::Float4 peaks{};
    std::size_t k = 0;
    for (; k + 4 <= bins; k += 4) {
        const vmath::Float4 v = vmath::load<vmath::Float4>(m + k);
        peaks = vmath::select(v > peaks, v, peaks);
    }
    float peak = 0.0f;
    for (std::size_t l = 0; l < 4; ++l) peak = peaks[l] > peak ? peaks[l] : peak;
    for (; k < bins; ++k) peak = m[k] > peak ? m[k] : peak;
    const float floorValue = peak * std::exp((floorRangeDb * floorPosition + floorLowestDb) * dbToNeper);
    vmath::forEachBin(bins, [&](std::size_t i, auto lanes) noexcept {
        using F = decltype(lanes);
        const F v = vmath::load<F>(m + i);
        vmath::store(m + i, vmath::select(v < floorValue, F{} + floorValue, v));
    });

    const float x = timeCoef;
    const float oneMinusX = timeCoefComplement;
    resonanceLoops::run(
        bins, resonanceLoops::TimeSmoothing{m, ch.smoothedPrev.data(), x, oneMinusX, ch.smoothed.data()}, useAvx2);
    return AnalyzerResult::ok;
}

// Scaled detector (logarithmic in log mode) into work, a copy of it into env.
void ResonanceAnalyzer::scaleDetector(Channel& ch, const SpectralControls& controls, float* env) noexcept {
    const std::size_t bins = binCount;
    const float scale = (1.0f / static_cast<float>(windowLength)) * controls.detectorLevel * controls.detectorTrim;
    const float* linked = ch.linkedMagnitude.data();
    float* work = ch.work.data();
    if (controls.detectionMode == 0) {
        resonanceLoops::run(bins, resonanceLoops::DetectorLog{linked, scale, work}, useAvx2);
    } else {
        for (std::size_t k = 0; k < bins; ++k) work[k] = linked[k] * scale;
    }
    std::copy(work, work + bins, env);
}

// Rectified excess through the per-bin follower, then weighted (and back from the log domain).
AnalyzerResult ResonanceAnalyzer::follow(Channel& ch, std::span<const float> channelWeight,
                                         const SpectralControls& controls, const ResonanceTables& tables,
                                         const AnalyzerKernels& kernels) noexcept {
    const std::size_t bins = binCount;
    const bool logMode = controls.detectionMode == 0;
    float* work = ch.work.data();
    const float* prev = ch.followerPrev.data();
    float* next = ch.follower.data();
    float* up = rise.data();
    float* down = fall.data();
    const float* exponent = tables.binExponent.data();
    // The rectifications let a NaN through, so it fails the follower check below.
    if (logMode) {
        for (std::size_t k = 0; k < bins; ++k) work[k] = work[k] < 0.0f ? 0.0f : work[k];
    } else {
        resonanceLoops::run(bins, resonanceLoops::RectifiedPower{exponent, work}, useAvx2);
    }
    for (std::size_t k = 0; k < bins; ++k) {
        const float d = work[k] - prev[k];
        up[k] = d < 0.0f ? 0.0f : d;
        down[k] = d > 0.0f ? 0.0f : d;
        next[k] = prev[k];
    }
    const std::span<float> followerSpan(ch.follower);
    if (!kernels.multiplyAdd(rise, tables.attack, followerSpan, kernels.context) ||
        !kernels.multiplyAdd(fall, tables.release, followerSpan, kernels.context)) {
        return AnalyzerResult::kernelFailed;
    }
    if (!allFiniteNonNegative(ch.follower)) return AnalyzerResult::invalidValue;

    const float* cw = channelWeight.data();
    const float* bw = tables.binWeight.data();
    if (logMode) {
        resonanceLoops::run(bins, resonanceLoops::WeightedLog{next, exponent, cw, bw, work}, useAvx2);
    } else {
        for (std::size_t k = 0; k < bins; ++k) work[k] = next[k] * cw[k] * bw[k];
    }
    return AnalyzerResult::ok;
}

// The smoothed, weighted excess as a gain in 0..1.
AnalyzerResult ResonanceAnalyzer::shapeGain(Channel& ch, float depth, const SpectralControls& controls) noexcept {
    const std::size_t bins = binCount;
    float* work = ch.work.data();
    if (controls.detectionMode == 0) {
        const float q = depth * logDepthScale;
        resonanceLoops::run(bins, resonanceLoops::ScaledExp{q, work}, useAvx2);
    } else {
        const float q = depth * linearDepthScale;
        resonanceLoops::run(bins, resonanceLoops::OffsetPower{1.0f, q, work}, useAvx2);
    }
    const float power = controls.gainExponent;
    if (!(power == 1.0f)) {
        if (std::isfinite(power)) {
            resonanceLoops::run(bins, resonanceLoops::Power{power, work}, useAvx2);
        } else {
            for (std::size_t k = 0; k < bins; ++k) work[k] = std::pow(work[k], power);
        }
    }
    return allFiniteNonNegative(ch.work) ? AnalyzerResult::ok : AnalyzerResult::invalidValue;
}

bool ResonanceAnalyzer::inputsValid(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                                    std::span<const std::span<const float>> channelWeights,
                                    const SpectralControls& controls, const ResonanceTables& tables) const noexcept {
    if (detectorSpectra.size() != channelCount || channelWeights.size() != channelCount) return false;
    if (controls.detectionMode > 1 || !inUnitRange(controls.floorPosition) || !inUnitRange(controls.stereoLink)) {
        return false;
    }
    if (!std::isfinite(controls.detectorLevel) || controls.detectorLevel < 0.0f ||
        !std::isfinite(controls.detectorTrim) || controls.detectorTrim < 0.0f) {
        return false;
    }
    if (!resonanceTablesValid(tables, binCount)) return false;
    for (std::size_t c = 0; c < channelCount; ++c) {
        if (!inUnitRange(controls.depth[c])) return false;
        const auto spectrum = detectorSpectra[c];
        if (spectrum.size() != binCount || spectrum.data() == nullptr || !allFinite(spectrum)) return false;
        if (!weightsValid(channelWeights[c], binCount)) return false;
    }
    return true;
}

AnalyzerResult ResonanceAnalyzer::process(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                                          std::span<const std::span<const float>> channelWeights,
                                          const SpectralControls& controls, const ResonanceTables& tables,
                                          const AnalyzerKernels& kernels) noexcept {
    if (!isReady) return AnalyzerResult::notPrepared;
    if (kernels.magnitude == nullptr || kernels.multiplyAdd == nullptr) return AnalyzerResult::missingKernel;
    if (!inputsValid(detectorSpectra, channelWeights, controls, tables)) return AnalyzerResult::invalidInput;

    const std::size_t bins = binCount;
    for (std::size_t c = 0; c < channelCount; ++c) {
        const AnalyzerResult r = measure(perChannel[c], detectorSpectra[c], controls.floorPosition, kernels);
        if (r != AnalyzerResult::ok) return r;
    }

    if (channelCount == 1) {
        std::copy(perChannel[0].smoothed.begin(), perChannel[0].smoothed.end(), perChannel[0].linkedMagnitude.begin());
    } else {
        const float link = controls.stereoLink * controls.stereoLink;
        const float keep = 1.0f - link;
        const float* s0 = perChannel[0].smoothed.data();
        const float* s1 = perChannel[1].smoothed.data();
        float* mean = channelMean.data();
        for (std::size_t k = 0; k < bins; ++k) mean[k] = (s0[k] + s1[k]) * 0.5f;
        for (Channel& ch : perChannel) {
            resonanceLoops::run(
                bins, resonanceLoops::StereoLink{mean, ch.smoothed.data(), link, keep, ch.linkedMagnitude.data()},
                useAvx2);
        }
    }

    // Channels go through the same serial smoothing sweeps; where no failure can intervene they
    // are run side by side. Results and the first failure reported are as for one channel
    // after the other.
    const bool logMode = controls.detectionMode == 0;
    const auto smoothAll = [&](auto member, std::span<const SmoothingPair> pairs) noexcept {
        if (channelCount == 2) {
            zeroPhaseSmooth2(member(0), member(1), pairs);
        } else {
            zeroPhaseSmooth(member(0), pairs);
        }
    };
    const auto envelopeOf = [&](std::size_t c) noexcept { return std::span<float>(envelope[c].data(), bins); };
    const auto workOf = [&](std::size_t c) noexcept { return std::span<float>(perChannel[c].work); };

    for (std::size_t c = 0; c < channelCount; ++c) scaleDetector(perChannel[c], controls, envelope[c].data());
    smoothAll(envelopeOf, tables.envelopeSmoothing);
    if (logMode) smoothAll(envelopeOf, tables.envelopeSmoothing);
    for (std::size_t c = 0; c < channelCount; ++c) {
        float* work = perChannel[c].work.data();
        const float* e = envelope[c].data();
        for (std::size_t k = 0; k < bins; ++k) work[k] -= e[k];
    }
    smoothAll(workOf, tables.detailSmoothing);

    AnalyzerResult r = follow(perChannel[0], channelWeights[0], controls, tables, kernels);
    if (r != AnalyzerResult::ok) return r;
    if (channelCount == 2) {
        r = follow(perChannel[1], channelWeights[1], controls, tables, kernels);
        if (r != AnalyzerResult::ok) {
            // The first channel's gain would have been checked before the second was followed.
            zeroPhaseSmooth(workOf(0), tables.detailSmoothing);
            zeroPhaseSmooth(workOf(0), tables.detailSmoothing);
            const AnalyzerResult first = shapeGain(perChannel[0], controls.depth[0], controls);
            return first != AnalyzerResult::ok ? first : r;
        }
    }
    smoothAll(workOf, tables.detailSmoothing);
    smoothAll(workOf, tables.detailSmoothing);
    for (std::size_t c = 0; c < channelCount; ++c) {
        r = shapeGain(perChannel[c], controls.depth[c], controls);
        if (r != AnalyzerResult::ok) return r;
    }

    for (Channel& ch : perChannel) {
        ch.smoothedPrev.swap(ch.smoothed);
        ch.followerPrev.swap(ch.follower);
        ch.gainCurve.swap(ch.work);
    }
    return AnalyzerResult::ok;
}

} // namespace tovin
