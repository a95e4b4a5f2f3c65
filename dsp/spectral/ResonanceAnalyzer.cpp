#include "dsp/spectral/ResonanceAnalyzer.h"

#include "dsp/spectral/Finite.h"
#include "dsp/spectral/ResonanceLoops.h"
#include "dsp/spectral/SetupError.h"
#include "dsp/spectral/VectorMath.h"
#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
// Used when detectionMode is 1, where the excess is not logarithmic. Both scales are negative, so
// a larger depth gives a stronger reduction.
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
    requireArgument(sizesValid && rateValid && std::isfinite(framesPerSecond) && framesPerSecond > 0.0f,
                    "invalid spectral frame geometry");

    const std::size_t newBins = static_cast<std::size_t>(transformSize / 2 + 1);
    std::vector<Channel> newChannels(static_cast<std::size_t>(channelsIn));
    for (Channel& ch : newChannels) {
        for (std::vector<float>* span : {&ch.rawMagnitude, &ch.smoothedPrev, &ch.smoothed, &ch.followerPrev,
                                         &ch.follower, &ch.work, &ch.envelope, &ch.gainCurve, &ch.weight}) {
            span->resize(newBins);
        }
    }
    std::vector<float> newRise(newBins), newFall(newBins);
    std::vector<float> newAttack(newBins), newRelease(newBins), newExponent(newBins), newBinWeight(newBins);
    std::vector<SmoothingPair> newEnvelopePairs(newBins);
    ZeroPhaseSmoother newDetail;
    newDetail.prepare(newBins, allowAvx2);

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
    rise = std::move(newRise);
    fall = std::move(newFall);
    detailSmoother = std::move(newDetail);
    envelopePairs = std::move(newEnvelopePairs);
    attack = std::move(newAttack);
    release = std::move(newRelease);
    binExponent = std::move(newExponent);
    binWeight = std::move(newBinWeight);
    tablesReady = false;
    loopWidth = allowAvx2 ? simd::widest() : simd::Width::narrow;
    isReady = true;
    reset();
}

// Clears the histories and sets the gains to 1, so the curve reads as no reduction until a frame
// succeeds. The tables and channel weights are kept, so process can go on without another
// setTables.
void ResonanceAnalyzer::reset() noexcept {
    for (Channel& ch : perChannel) {
        std::fill(ch.smoothedPrev.begin(), ch.smoothedPrev.end(), 0.0f);
        std::fill(ch.smoothed.begin(), ch.smoothed.end(), 0.0f);
        std::fill(ch.followerPrev.begin(), ch.followerPrev.end(), 0.0f);
        std::fill(ch.follower.begin(), ch.follower.end(), 0.0f);
        std::fill(ch.rawMagnitude.begin(), ch.rawMagnitude.end(), 0.0f);
        std::fill(ch.gainCurve.begin(), ch.gainCurve.end(), 1.0f);
        std::fill(ch.work.begin(), ch.work.end(), 1.0f);
    }
}

// An unknown channel gives an empty span. Fetch the span again after each processed frame: the
// swap in process exchanges the buffers, so a span taken earlier then points at the storage now
// used as work.
std::span<const float> ResonanceAnalyzer::gainCurve(std::size_t channel) const noexcept {
    return channel < perChannel.size() ? std::span<const float>(perChannel[channel].gainCurve)
                                       : std::span<const float>();
}

// Reads smoothedPrev because the swap at the end of process puts the finished frame there;
// smoothed holds scratch data between frames.
std::span<const float> ResonanceAnalyzer::smoothedMagnitude(std::size_t channel) const noexcept {
    return channel < perChannel.size() ? std::span<const float>(perChannel[channel].smoothedPrev)
                                       : std::span<const float>();
}

// As with smoothedMagnitude, the last completed frame sits in the Prev buffer after the swap.
std::span<const float> ResonanceAnalyzer::follower(std::size_t channel) const noexcept {
    return channel < perChannel.size() ? std::span<const float>(perChannel[channel].followerPrev)
                                       : std::span<const float>();
}

// Checks the tables and every channel's weights before the first copy, so a rejected call leaves
// the tables in force untouched. There must be exactly one weight span per channel, each valid for
// binCount bins.
bool ResonanceAnalyzer::setTables(const ResonanceTables& tables,
                                  std::span<const std::span<const float>> channelWeights) noexcept {
    if (!isReady || channelWeights.size() != channelCount || !resonanceTablesValid(tables, binCount)) return false;
    for (const std::span<const float> weights : channelWeights) {
        if (!weightsValid(weights, binCount)) return false;
    }
    detailSmoother.setPairs(tables.detailSmoothing);
    std::copy(tables.envelopeSmoothing.begin(), tables.envelopeSmoothing.end(), envelopePairs.begin());
    std::copy(tables.attack.begin(), tables.attack.end(), attack.begin());
    std::copy(tables.release.begin(), tables.release.end(), release.begin());
    std::copy(tables.binExponent.begin(), tables.binExponent.end(), binExponent.begin());
    std::copy(tables.binWeight.begin(), tables.binWeight.end(), binWeight.begin());
    for (std::size_t c = 0; c < channelCount; ++c) {
        std::copy(channelWeights[c].begin(), channelWeights[c].end(), perChannel[c].weight.begin());
    }
    tablesReady = true;
    return true;
}

namespace {

// One 3-tap pass from `in` to `out` (length >= 2): the pair means s[i] = (m[i] + m[i + 1]) * 0.5
// (the last one m[L - 1] itself), then out[i] = (s[i - 1] + s[i]) * 0.5 and out[0] = s[0]. Each
// mean is formed twice instead of stored, which gives the same bits in one sweep; out of place, the
// inner bins need no value carried between vectors and run at the analysis' full width.
void smoothAcross(const float* in, float* out, std::size_t length, simd::Width width) noexcept {
    const std::size_t last = length - 1;
    out[0] = (in[0] + in[1]) * 0.5f;
    resonanceLoops::run(length - 2, resonanceLoops::SmoothAcross{in, out}, width);
    out[last] = ((in[last - 1] + in[last]) * 0.5f + in[last]) * 0.5f;
}

} // namespace

// Magnitude, smoothing across frequency, floor under the peak and smoothing over time.
AnalyzerStatus ResonanceAnalyzer::measure(Channel& ch, std::span<const std::complex<float>> spectrum,
                                          float floorPosition, const AnalyzerKernels& kernels) noexcept {
    const std::size_t bins = binCount;
    if (!kernels.magnitude(spectrum, std::span<float>(ch.rawMagnitude), kernels.context)) {
        return AnalyzerStatus::kernelFailed;
    }
    if (!allFiniteNonNegative(ch.rawMagnitude, loopWidth)) return AnalyzerStatus::invalidValue;

    // The passes alternate between the raw magnitude and the smoothed row, which is written only
    // at the end, elementwise from m (in place where m ends there).
    float* m = ch.rawMagnitude.data();
    float* spare = ch.smoothed.data();
    if (bins >= 2) {
        for (std::uint32_t pass = 0; pass < smoothingPasses; ++pass) {
            smoothAcross(m, spare, bins, loopWidth);
            std::swap(m, spare);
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
    resonanceLoops::run(bins,
                        resonanceLoops::FlooredTimeSmoothing{m, ch.smoothedPrev.data(), floorValue, timeCoef,
                                                             timeCoefComplement, ch.smoothed.data()},
                        loopWidth);
    return AnalyzerStatus::ok;
}

// Stereo link and scale (logarithmic in log mode) into each channel's work and envelope.
// With two channels the envelopes leave with the first forward sweep of their smoothing done.
void ResonanceAnalyzer::scaleDetectors(const SpectralControls& controls) noexcept {
    const std::size_t bins = binCount;
    const float scale = (1.0f / static_cast<float>(windowLength)) * controls.detectorLevel * controls.detectorTrim;
    const auto runBoth = [&](auto body) noexcept { resonanceLoops::run(bins, body, loopWidth); };
    if (channelCount == 1) {
        Channel& ch = perChannel[0];
        const resonanceLoops::Detector<true> body{ch.smoothed.data(), scale, ch.work.data(), ch.envelope.data()};
        if (controls.detectionMode == 0) {
            runBoth(body);
        } else {
            runBoth(resonanceLoops::Detector<false>{body.own, body.scale, body.work, body.envelope});
        }
        return;
    }
    const float link = controls.stereoLink * controls.stereoLink;
    Channel& a = perChannel[0];
    Channel& b = perChannel[1];
    const resonanceLoops::LinkedDetectors<true> body{
        a.smoothed.data(), b.smoothed.data(), link,          1.0f - link,      scale,
        a.work.data(),     a.envelope.data(), b.work.data(), b.envelope.data()};
    // Two channels leave with the envelope smoothing's first forward sweep done (see process).
    const SmoothingPair* pairs = envelopePairs.data();
    if (controls.detectionMode == 0) {
        runBoth(resonanceLoops::LinkedDetectorsSweep<true>{body, pairs});
    } else {
        runBoth(resonanceLoops::LinkedDetectorsSweep<false>{
            {body.own0, body.own1, body.link, body.keep, body.scale, body.work0, body.envelope0, body.work1,
             body.envelope1},
            pairs});
    }
}

// Rectified excess through the per-bin follower, then weighted (and back from the log domain).
AnalyzerStatus ResonanceAnalyzer::follow(Channel& ch, const SpectralControls& controls,
                                         const AnalyzerKernels& kernels) noexcept {
    const std::size_t bins = binCount;
    const bool logMode = controls.detectionMode == 0;
    float* work = ch.work.data();
    const float* prev = ch.followerPrev.data();
    float* next = ch.follower.data();
    const float* exponent = binExponent.data();
    // The rectifications let a NaN through, so it fails the follower check below.
    if (logMode) {
        resonanceLoops::run(
            bins, resonanceLoops::FollowerStep<true>{work, exponent, prev, rise.data(), fall.data(), next}, loopWidth);
    } else {
        resonanceLoops::run(
            bins, resonanceLoops::FollowerStep<false>{work, exponent, prev, rise.data(), fall.data(), next}, loopWidth);
    }
    const std::span<float> followerSpan(ch.follower);
    if (!kernels.multiplyAdd(rise, attack, followerSpan, kernels.context) ||
        !kernels.multiplyAdd(fall, release, followerSpan, kernels.context)) {
        return AnalyzerStatus::kernelFailed;
    }
    if (!allFiniteNonNegative(ch.follower, loopWidth)) return AnalyzerStatus::invalidValue;

    const float* cw = ch.weight.data();
    const float* bw = binWeight.data();
    if (logMode) {
        resonanceLoops::run(bins, resonanceLoops::WeightedLog{next, exponent, cw, bw, work}, loopWidth);
    } else {
        for (std::size_t k = 0; k < bins; ++k) work[k] = next[k] * cw[k] * bw[k];
    }
    return AnalyzerStatus::ok;
}

// The smoothed, weighted excess as a gain in 0..1.
AnalyzerStatus ResonanceAnalyzer::shapeGain(Channel& ch, float depth, const SpectralControls& controls) noexcept {
    const std::size_t bins = binCount;
    float* work = ch.work.data();
    if (controls.detectionMode == 0) {
        const float q = depth * logDepthScale;
        resonanceLoops::run(bins, resonanceLoops::ScaledExp{q, work}, loopWidth);
    } else {
        const float q = depth * linearDepthScale;
        resonanceLoops::run(bins, resonanceLoops::OffsetPower{1.0f, q, work}, loopWidth);
    }
    const float power = controls.gainExponent;
    if (!(power == 1.0f)) {
        if (std::isfinite(power)) {
            resonanceLoops::run(bins, resonanceLoops::Power{power, work}, loopWidth);
        } else {
            for (std::size_t k = 0; k < bins; ++k) work[k] = std::pow(work[k], power);
        }
    }
    return allFiniteNonNegative(ch.work, loopWidth) ? AnalyzerStatus::ok : AnalyzerStatus::invalidValue;
}

bool ResonanceAnalyzer::inputsValid(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                                    const SpectralControls& controls) const noexcept {
    if (detectorSpectra.size() != channelCount) return false;
    if (controls.detectionMode > 1 || !inUnitRange(controls.floorPosition) || !inUnitRange(controls.stereoLink)) {
        return false;
    }
    if (!std::isfinite(controls.detectorLevel) || controls.detectorLevel < 0.0f ||
        !std::isfinite(controls.detectorTrim) || controls.detectorTrim < 0.0f) {
        return false;
    }
    for (std::size_t c = 0; c < channelCount; ++c) {
        if (!inUnitRange(controls.depth[c])) return false;
        const auto spectrum = detectorSpectra[c];
        if (spectrum.size() != binCount || spectrum.data() == nullptr || !allFinite(spectrum, loopWidth)) return false;
    }
    return true;
}

AnalyzerStatus ResonanceAnalyzer::process(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                                          std::span<const std::span<const float>> channelWeights,
                                          const SpectralControls& controls, const ResonanceTables& tables,
                                          const AnalyzerKernels& kernels) noexcept {
    if (!isReady) return AnalyzerStatus::notPrepared;
    if (kernels.magnitude == nullptr || kernels.multiplyAdd == nullptr) return AnalyzerStatus::missingKernel;
    if (!setTables(tables, channelWeights)) return AnalyzerStatus::invalidInput;
    return process(detectorSpectra, controls, kernels);
}

AnalyzerStatus ResonanceAnalyzer::process(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                                          const SpectralControls& controls, const AnalyzerKernels& kernels) noexcept {
    if (!isReady) return AnalyzerStatus::notPrepared;
    if (kernels.magnitude == nullptr || kernels.multiplyAdd == nullptr) return AnalyzerStatus::missingKernel;
    if (!tablesReady || !inputsValid(detectorSpectra, controls)) return AnalyzerStatus::invalidInput;

    for (std::size_t c = 0; c < channelCount; ++c) {
        const AnalyzerStatus r = measure(perChannel[c], detectorSpectra[c], controls.floorPosition, kernels);
        if (r != AnalyzerStatus::ok) return r;
    }
    scaleDetectors(controls);

    // Channels go through the same smoothing sweeps; where no failure can intervene they run
    // side by side (two serial chains overlap). Results and the first failure reported are as
    // for one channel after the other.
    const bool logMode = controls.detectionMode == 0;
    const auto smoothDetail = [&]() noexcept {
        if (channelCount == 2) {
            detailSmoother.smooth(perChannel[0].work, perChannel[1].work);
        } else {
            detailSmoother.smooth(perChannel[0].work);
        }
    };
    // The envelope keeps the step-by-step sweeps: the excess below is the small difference of two
    // close values, which would magnify the blocked sweeps' different rounding into the gains.
    const auto smoothEnvelopes = [&]() noexcept {
        if (channelCount == 2) {
            zeroPhaseSmooth2(perChannel[0].envelope, perChannel[1].envelope, envelopePairs);
        } else {
            zeroPhaseSmooth(perChannel[0].envelope, envelopePairs);
        }
    };
    if (channelCount == 2) {
        // The first pass's forward sweep ran inside the detectors' loop.
        zeroPhaseSmoothBackward2(perChannel[0].envelope, perChannel[1].envelope, envelopePairs);
    } else {
        smoothEnvelopes();
    }
    if (logMode) smoothEnvelopes();
    const std::size_t bins = binCount;
    for (Channel& ch : perChannel) {
        float* work = ch.work.data();
        const float* e = ch.envelope.data();
        for (std::size_t k = 0; k < bins; ++k) work[k] -= e[k];
    }
    smoothDetail();

    AnalyzerStatus r = follow(perChannel[0], controls, kernels);
    if (r != AnalyzerStatus::ok) return r;
    if (channelCount == 2) {
        r = follow(perChannel[1], controls, kernels);
        if (r != AnalyzerStatus::ok) {
            // The first channel's gain would have been checked before the second was followed.
            detailSmoother.smooth(perChannel[0].work);
            detailSmoother.smooth(perChannel[0].work);
            const AnalyzerStatus first = shapeGain(perChannel[0], controls.depth[0], controls);
            return first != AnalyzerStatus::ok ? first : r;
        }
    }
    smoothDetail();
    smoothDetail();
    for (std::size_t c = 0; c < channelCount; ++c) {
        r = shapeGain(perChannel[c], controls.depth[c], controls);
        if (r != AnalyzerStatus::ok) return r;
    }

    for (Channel& ch : perChannel) {
        ch.smoothedPrev.swap(ch.smoothed);
        ch.followerPrev.swap(ch.follower);
        ch.gainCurve.swap(ch.work);
    }
    return AnalyzerStatus::ok;
}

} // namespace tovin
