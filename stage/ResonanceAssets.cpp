/*
 * Computes the tables the spectral engine runs on from a frame geometry, the stage's parameters,
 * its bands and an input curve. buildAssets validates these inputs first, then build fills a fresh
 * ResonanceAssets that the helpers share: later steps read tables earlier ones left there, so the
 * order in build matters. Per-bin tables have windowLength + 1 entries. The caller's target is
 * replaced only after the final check has passed, so a failure leaves it as it was.
 */
#include "stage/ResonanceAssets.h"

#include "dsp/spectral/Finite.h"
#include "dsp/spectral/SpectralConfig.h"
#include "dsp/spectral/VectorMath.h"

#include "stage/curves/BinFrequencies.h"
#include "stage/curves/BuildCurve.h"
#include "stage/curves/EvaluateCurve.h"
#include "stage/curves/LoudnessCurve.h"
#include "stage/logBlend.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace tovin {

namespace {

// The assets feed the spectral engine, so they take the geometry it can run.
constexpr std::uint64_t maxTransformSize = maxSpectralFftSize;
constexpr std::uint32_t maxOverlap = maxSpectralOverlap;
constexpr std::uint32_t maxRatio = 64; // also bounds designOversampling

bool positiveFinite(float v) noexcept { return std::isfinite(v) && v > 0.0f; }
bool positiveFinite(double v) noexcept { return std::isfinite(v) && v > 0.0; }
bool nonNegativeFinite(float v) noexcept { return std::isfinite(v) && v >= 0.0f; }
// Finite, not negative (a negative zero passes) and at most 1.
bool unit(float v) noexcept { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

bool allNonNegative(std::span<const float> values) noexcept {
    // A NaN fails this comparison as well, so it is refused together with negative values.
    return std::all_of(values.begin(), values.end(), [](float v) { return v >= 0.0f; });
}

bool isPowerOfTwo(std::uint64_t v) noexcept { return v != 0 && (v & (v - 1)) == 0; }

// Checks run so that windowLength and hopSize are known to be non-zero before they divide. The
// derived fields must agree exactly: fftSize 4096, windowLength 1024 and hopSize 256 require
// overlap 4 and transformRatio 4.
bool geometryValid(const AssetGeometry& g) noexcept {
    if (!positiveFinite(g.sampleRate)) return false;
    if (!isPowerOfTwo(g.fftSize) || g.fftSize < 2 || g.fftSize > maxTransformSize) return false;
    // With the window at most half the transform, the part of the long window that build keeps is
    // never shorter than the analysis window.
    if (g.windowLength < 1 || g.windowLength > g.fftSize / 2) return false;
    if (g.hopSize < 1 || g.hopSize > g.windowLength || g.windowLength % g.hopSize != 0) return false;
    if (g.overlap > maxOverlap || g.overlap != g.windowLength / g.hopSize) return false;
    if (!positiveFinite(g.binScale)) return false;
    if (g.designOversampling < 1 || g.designOversampling > maxRatio) return false;
    if (g.transformRatio > maxRatio || g.fftSize % g.windowLength != 0 ||
        g.transformRatio != g.fftSize / g.windowLength)
        return false;
    if (g.channels != 1 && g.channels != 2) return false;
    if (g.maxBlockSize < 1 || g.maxBlockSize > maxSpectralBlockSize) return false;
    return g.firstFrameOffset <= g.hopSize;
}

// The two times must be above zero because followerTimes divides by them, while the detector level
// and trim may be zero.
bool paramsValid(const ResonanceParams& p) noexcept {
    return unit(p.shapeX) && unit(p.floorPosition) && unit(p.stereoLink) && unit(p.depth[0]) && unit(p.depth[1]) &&
           unit(p.mix) && nonNegativeFinite(p.detectorLevel) && nonNegativeFinite(p.detectorTrim) &&
           positiveFinite(p.timeA) && positiveFinite(p.timeB) && positiveFinite(p.wetGain) &&
           (p.detectionMode == 0 || p.detectionMode == 1);
}

bool bandValid(const BandSpec& b) noexcept {
    return isKnownCurveKind(b.curveKind) && positiveFinite(b.frequency) && positiveFinite(b.q) &&
           std::isfinite(b.gainDb) && unit(b.balance);
}

// Periodic Hann of `length` points, so overlapping frames sum to a constant.
void periodicHann(std::vector<float>& out, std::size_t length) {
    // Dividing by length rather than length - 1 leaves out the closing zero: four points give 0,
    // 0.5, 1, 0.5.
    out.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<float>((1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                    static_cast<double>(length))) *
                                    0.5);
}

struct SmoothingShape {
    float detailRate;
    float envelopeRate;
    float highBinPower;
    float detailLimit;
    float envelopeLimit;
    float pivotHz;
};

bool smoothingShape(const ResonanceParams& p, SmoothingShape& shape) {
    if (!unit(p.shapeX) || !unit(p.floorPosition) || p.detectionMode > 1) return false;
    // The power 0.7 lifts middle settings (0.5 becomes about 0.62) and the square below lowers
    // them (0.5 becomes 0.25); 0 and 1 stay where they are in both.
    const float x = std::pow(p.shapeX, 0.7f);
    const float y = p.floorPosition * p.floorPosition;
    // Linear detection wants a faster detail smoother.
    const float fastest = p.detectionMode == 0 ? 800.0f : 1200.0f;
    shape.detailRate = logBlend(x, 15.0f, fastest);
    shape.envelopeRate = logBlend(y, 9.0f, 180.0f);
    shape.highBinPower = 1.0f - logBlend(x, 0.01f, 1.0f);
    shape.detailLimit = 2.0f * fastest;
    shape.envelopeLimit = 360.0f;
    shape.pivotHz = 1000.0f; // below the pivot the rate follows the ratio fully, above it only partly
    return true;
}

// One-pole smoothing pairs over the bins; the rate grows towards low bins and saturates at `limit`.
void smoothingPairs(std::vector<SmoothingPair>& out, std::size_t n, const AssetGeometry& g, float rate, float limit,
                    float highBinPower, float pivotHz) {
    out.resize(n);
    // The pivot as a bin position: at 48 kHz with n = 1025, 1000 Hz lies at 1025 * 1000 / 24000,
    // about 42.7.
    const float pivotBins = static_cast<float>(n) * (pivotHz / (0.5f * static_cast<float>(g.sampleRate)));
    // Bin 0 would divide by zero in the loop, so it gets the pair for d = 0, a pole without
    // memory.
    out[0] = {1.0f, -0.0f};
    for (std::size_t i = 1; i < n; ++i) {
        double b = static_cast<double>(pivotBins) / static_cast<double>(i);
        // Above the pivot the ratio is below 1 and the power flattens its fall: a power of 1 keeps
        // it proportional to 1 / i, a power of 0 holds the rate constant.
        if (b < 1.0) b = std::pow(b, static_cast<double>(highBinPower));
        const double r = b * rate;
        // Soft limit: a rate of 800 with a limit of 1600 becomes 800 / 1.5, about 533, and however
        // large r grows the result stays below the limit.
        const double saturated = r * std::fabs(1.0 / (r / limit + 1.0));
        const double d = std::exp(-2.0 * std::numbers::pi * saturated / g.binScale);
        // The difference is formed in double before narrowing, so a d close to 1 keeps its small
        // remainder.
        out[i] = {static_cast<float>(1.0 - d), static_cast<float>(-d)};
    }
}

bool followerTimes(ResonanceAssets& a, std::size_t n) {
    const AssetGeometry& g = a.geometry;
    const ResonanceParams& p = a.params;
    if (!positiveFinite(p.timeA) || !positiveFinite(p.timeB)) return false;
    // overlap / windowLength equals 1 / hopSize, so this is the frame rate per millisecond: 48 kHz
    // with a hop of 256 gives 187.5 frames a second, or 0.1875.
    const float framesPerMs =
        static_cast<float>(static_cast<double>(g.overlap) * g.sampleRate / static_cast<double>(g.windowLength)) *
        0.001f;
    // Bins up to 2 kHz: the reference of the low-bin lengthening.
    const float referenceBins = static_cast<float>(static_cast<double>(n) * 2000.0 / (0.5 * g.sampleRate));
    const float modeScale = p.detectionMode == 0 ? 1.0f : 4.0f;
    const double tenPercent = static_cast<double>(0.1f); // a follower falls to 10 % after the time
    // Keeps the divisor in the exponents below above zero.
    const float minimumMs = 1e-9f;
    a.timeCoefficients.resize(n);
    a.attack.resize(n);
    a.release.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The factor is 1 at the reference bin and 2 at a sixteenth of it, and drops below 1
        // further up. Using k + 1 avoids a division by zero at bin 0.
        const float lengthening = std::pow(referenceBins / static_cast<float>(k + 1), 0.25f);
        // With timeA = 100 and a lengthening of 1, modeScale 1 gives rawA = 25 and msA = 25 /
        // 1.0625, about 23.5; modeScale 4 gives 100 and 80.
        const float rawA = 0.25f * p.timeA * lengthening * modeScale;
        // Soft ceilings: attack at four times its nominal time, release at its nominal time.
        const float msA = std::max(rawA * std::fabs(1.0f / (rawA / (4.0f * p.timeA) + 1.0f)), minimumMs);
        // The lower ceiling bites sooner: timeB = 100 under the same conditions gives 20 ms with
        // modeScale 1 and 50 ms with modeScale 4.
        const float rawB = 0.25f * p.timeB * lengthening * modeScale;
        const float msB = std::max(rawB * std::fabs(1.0f / (rawB / p.timeB + 1.0f)), minimumMs);
        // Per-frame factor whose power over the whole time is 0.1: a time of 16 frames gives about
        // 0.866.
        const double coefA = std::pow(tenPercent, 1.0 / (static_cast<double>(msA) * framesPerMs));
        const double coefR = std::pow(tenPercent, 1.0 / (static_cast<double>(msB) * framesPerMs));
        // The group holds each coefficient followed by its complement. The separate attack and
        // release tables take the complements, the share of the new value rather than of the old
        // one.
        const std::array<float, 4> group{static_cast<float>(coefA), static_cast<float>(1.0 - coefA),
                                         static_cast<float>(coefR), static_cast<float>(1.0 - coefR)};
        if (!allFinite(group)) return false;
        a.timeCoefficients[k] = group;
        a.attack[k] = group[1];
        a.release[k] = group[3];
    }
    return true;
}

bool exponents(ResonanceAssets& a, std::size_t n) {
    // step and position divide by n - 1.
    if (n < 2) return false;
    const float base = std::pow(10.0f, 0.625f);
    const float scale = 0.8f / std::log(10.0f);
    const float step = 1.0f / static_cast<float>(n - 1);
    const float floorShare = 0.8f * a.params.floorPosition;
    a.exponentBase.resize(n);
    a.binExponent.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // log10 from 10^0.625 up to 10, scaled: 0.5 at bin 0 up to 0.8 at the last bin.
        a.exponentBase[i] = scale * std::log(static_cast<float>(i) * step * (10.0f - base) + base);
        // Blends from the base curve towards a flat 0.8 as floorPosition rises: at 0.5, bin 0 gets
        // 0.5 * 0.5 + 0.4 = 0.65, and at 1 every bin gets 0.8.
        float e = a.exponentBase[i] * (1.0f - a.params.floorPosition);
        if (floorShare != 0.0f) e += floorShare;
        a.binExponent[i] = e;
    }

    if (!positiveFinite(a.geometry.sampleRate)) return false;
    const float nyquist = static_cast<float>(0.5 * a.geometry.sampleRate);
    a.combineExponent.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Scaled by the Nyquist frequency, position gives the bin's frequency. The exponent is
        // about 6.7 at 0 Hz, 4.8 at 120 Hz and approaches 1.3 high up.
        const float position = std::min(1.0f, static_cast<float>(i) / static_cast<float>(n - 1));
        // Logistic step centred on 120 Hz: steep weighting in the bass, gentle above ~700 Hz.
        a.combineExponent[i] = 8.3f - 7.0f / (1.0f + std::exp((position * nyquist - 120.0f) * -0.01f));
    }
    return true;
}

bool bandCurves(ResonanceAssets& a, std::size_t n) {
    const float designRate = static_cast<float>(a.geometry.sampleRate) * static_cast<float>(a.geometry.designOversampling);
    if (!positiveFinite(designRate)) return false;
    // Fixed presence bell: +6 dB at 4 kHz, a little wider for log-domain detection.
    const BandSpec presence{1, CurveKind::bell, 4000.0f, 6.0f, a.params.detectionMode == 0 ? 0.8f : 1.0f, 0.5f};
    for (std::size_t b = 0; b < ResonanceAssets::curveCount; ++b) {
        // The slot after the caller's bands holds the presence bell, so it runs through the same
        // design and evaluation as they do.
        const BandSpec& band = b < ResonanceAssets::bandCount ? a.bands[b] : presence;
        a.bandCurves[b] = buildCurve(band.curveKind, {band.frequency, band.gainDb, band.q, designRate});
        a.bandResponse[b].resize(n);
        // A disabled band is evaluated too, with its flag passed along, because combineBands
        // multiplies all slots and needs n values in each. binHz must be filled before this call.
        const CurveEvaluation result = evaluateCurve(a.bandCurves[b], band.curveKind, a.binHz, designRate,
                                                     a.bandResponse[b], band.enabled == 0, band.gainDb);
        if (result.code != CurveEvaluation::ok || result.count != n) return false;
    }
    return true;
}

// Combines the seven band responses into one channel's weight. A band's balance fades its
// response towards 1 in the channel it is moved away from; mono applies every band fully.
bool combineBands(ResonanceAssets& a, std::size_t channel, std::size_t n) {
    // In mono the weights are ignored, so build's two calls produce identical tables and
    // channelWeight[1] is filled as well.
    const bool mono = a.geometry.channels == 1;
    if (!mono && channel > 1) return false;
    if (a.combineExponent.size() != n) return false;
    for (const auto& response : a.bandResponse)
        if (response.size() != n) return false;
    std::array<float, ResonanceAssets::curveCount> weight{};
    for (std::size_t k = 0; k < ResonanceAssets::curveCount; ++k) {
        const float balance = k < ResonanceAssets::bandCount ? a.bands[k].balance : 0.5f;
        // A balance of 0.75 gives weight 0.5 in channel 0 and 1 in channel 1, so a response of 2
        // counts as 1.5 in the first and 2 in the second.
        weight[k] = channel == 0 ? std::min(1.0f, 2.0f * (1.0f - balance)) : std::min(1.0f, 2.0f * balance);
    }
    const float ceiling = std::exp(2.0723267f); // 10^0.9: a soft limit near +18 dB
    std::vector<float>& out = a.channelWeight[channel];
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        float product = 1.0f;
        for (std::size_t k = 0; k < ResonanceAssets::curveCount; ++k) {
            const float r = a.bandResponse[k][i];
            // One rounding, as fma, on every platform (the Windows runtime's fmaf rounds twice).
            product *= mono ? r : vmath::fusedMultiplyAdd(r, weight[k], 1.0f - weight[k]);
        }
        // A negative base with a fractional exponent would make std::pow return NaN.
        const float y = std::max(0.0f, product);
        // The ceiling is about 7.94 and acts on small values too: a product of 1 becomes about
        // 0.89 before the exponent is applied.
        const float z = y * std::fabs(1.0f / (y / ceiling + 1.0f));
        out[i] = std::pow(z, a.combineExponent[i]);
    }
    return true;
}

bool finalCheck(const ResonanceAssets& a) noexcept {
    for (const auto* table : {&a.analysisWindow, &a.longWindow, &a.truncationWindow, &a.attack, &a.release,
                              &a.exponentBase, &a.binExponent, &a.combineExponent, &a.binHz, &a.inputCurve,
                              &a.binWeight, &a.channelWeight[0], &a.channelWeight[1]})
        if (!allFinite(*table)) return false;
    for (const auto& response : a.bandResponse)
        if (!allNonNegative(response)) return false;
    for (const auto& weight : a.channelWeight)
        if (!allNonNegative(weight)) return false;
    return positiveFinite(a.overlapAddGain);
}

bool build(ResonanceAssets& a, std::span<const float> inputCurve) {
    const AssetGeometry& g = a.geometry;
    const std::size_t frameSize = static_cast<std::size_t>(g.windowLength);
    // For a window of 1024 this is 1025 bins spread from 0 Hz to Nyquist, whatever the transform
    // size.
    const std::size_t n = frameSize + 1;

    periodicHann(a.analysisWindow, frameSize);
    periodicHann(a.longWindow, static_cast<std::size_t>(g.fftSize));
    // Keeps the long window from index windowLength on. With 4096 and 1024 that is 3072 values
    // starting at 0.5 on the rising side; with a transform of twice the window it starts at the
    // peak, 1.
    a.truncationWindow.assign(a.longWindow.begin() + static_cast<std::ptrdiff_t>(frameSize), a.longWindow.end());

    if (!allFinite(a.analysisWindow) || g.overlap < 1) return false;
    double windowSum = 0.0;
    for (const float w : a.analysisWindow) windowSum += w;
    const float windowMean = static_cast<float>(windowSum / static_cast<double>(frameSize));
    // Undoes the level of the summed frames: a Hann mean of 0.5 with an overlap of 4 gives a gain
    // of 0.5. A window of one sample is a single zero, so its gain is infinite and refused below.
    a.overlapAddGain = 1.0f / windowMean / static_cast<float>(g.overlap);
    if (!positiveFinite(a.overlapAddGain)) return false;

    SmoothingShape shape{};
    if (!smoothingShape(a.params, shape)) return false;
    smoothingPairs(a.detailSmoothing, n, g, shape.detailRate, shape.detailLimit, shape.highBinPower, shape.pivotHz);
    smoothingPairs(a.envelopeSmoothing, n, g, shape.envelopeRate, shape.envelopeLimit, shape.highBinPower,
                   shape.pivotHz);

    if (!followerTimes(a, n) || !exponents(a, n)) return false;

    a.binHz.resize(n);
    binFrequencies(g.sampleRate, a.binHz);

    a.inputCurve.assign(inputCurve.begin(), inputCurve.end());
    a.binWeight.resize(n);
    // The input curve has fftSize / 2 + 1 points while binWeight has n, so the two sizes differ
    // once transformRatio exceeds 2.
    if (!loudnessCurve(g.sampleRate, a.inputCurve, a.binWeight)) return false;

    // combineBands needs the responses from bandCurves and the exponents computed earlier; the
    // chain stops at the first failure.
    return bandCurves(a, n) && combineBands(a, 0, n) && combineBands(a, 1, n) && finalCheck(a);
}

} // namespace

AssetsStatus buildAssets(const AssetGeometry& geometry, const ResonanceParams& params,
                         const std::array<BandSpec, ResonanceAssets::bandCount>& bands,
                         std::span<const float> inputCurve, std::unique_ptr<ResonanceAssets>& target) noexcept {
    if (!geometryValid(geometry)) return AssetsStatus::invalidGeometry;
    if (!paramsValid(params)) return AssetsStatus::invalidParams;
    if (!std::all_of(bands.begin(), bands.end(), bandValid)) return AssetsStatus::invalidBand;
    if (inputCurve.data() == nullptr || inputCurve.size() != geometry.fftSize / 2 + 1 || !allFinite(inputCurve))
        return AssetsStatus::invalidInputCurve;

    // The function is noexcept, so an exception from a table allocation or a helper has to become
    // a status here instead of ending the program.
    try {
        auto assets = std::make_unique<ResonanceAssets>();
        assets->geometry = geometry;
        assets->params = params;
        assets->bands = bands;
        if (!build(*assets, inputCurve)) return AssetsStatus::computationFailed;
        // Moving last releases any assets the target held before only once the new ones are
        // complete.
        target = std::move(assets);
        return AssetsStatus::ok;
    } catch (const std::bad_alloc&) {
        return AssetsStatus::outOfMemory;
    } catch (...) {
        // The curve builder's refusal of an unknown kind; validation keeps it from happening.
        return AssetsStatus::computationFailed;
    }
}

} // namespace tovin
