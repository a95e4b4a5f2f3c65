#include "stage/VarnelStage.h"

#include "dsp/spectral/Finite.h"
#include "dsp/spectral/SetupError.h"
#include "dsp/spectral/SpectralEngine.h"
#include "stage/AssetsHandOver.h"
#include "stage/ControlTable.h"
#include "stage/PhysicalControls.h"
#include "stage/ResonanceAssets.h"
#include "stage/ResonanceParams.h"
#include "stage/bandSpecsFrom.h"
#include "stage/StageLimits.h"
#include "stage/frameGeometryFor.h"
#include "stage/mapControl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace tovin {

namespace {

// Up to +27 dB of detector level at full intensity; the exponent is the one the level curve was
// tuned with, a hair under 1.35.
constexpr float levelRiseExponent = 1.3499999f;
// The steepest gain curve at full intensity is the fourth power.
constexpr float gainExponentRise = 3.0f;
// At full intensity the shaped amount is 1 - (1 - e)^8.
constexpr float amountShapeRise = 7.0f;
// The smoother lands on its target once closer than this; without it, it would creep for ever.
constexpr float smoothingSnap = 1e-6f;
// Below the smallest single-precision denormal: only a true zero amount counts as silent.
constexpr double silentAmount = 0x1p-150;

SpectralControls controlsFrom(const ResonanceParams& params) noexcept {
    SpectralControls controls;
    controls.detectionMode = params.detectionMode;
    controls.floorPosition = params.floorPosition;
    controls.stereoLink = params.stereoLink;
    controls.detectorLevel = params.detectorLevel;
    controls.detectorTrim = params.detectorTrim;
    controls.depth = params.depth;
    controls.gainExponent = 1.0f;
    controls.mix = params.mix;
    controls.wetGain = params.wetGain;
    controls.deltaMode = params.deltaMode;
    controls.analysisOnly = 0;
    return controls;
}

void writeSilence(std::array<float*, 2> out, std::size_t offset, std::size_t count) noexcept {
    for (float* channel : out) {
        if (channel != nullptr) std::fill_n(channel + offset, count, 0.0f);
    }
}

// What the engine reads of one input channel: the caller's samples themselves when they are all
// finite (always, behind the audio engine, which scrubs the host's input), else a copy in `scratch`
// where a missing channel is silence and a non-finite sample 0, since the engine would refuse it.
std::span<const float> engineInput(const float* source, std::vector<float>& scratch, std::size_t count) noexcept {
    float* const target = scratch.data();
    if (source == nullptr) {
        std::fill_n(target, count, 0.0f);
        return {target, count};
    }
    const std::span<const float> samples(source, count);
    if (allFinite(samples)) return samples;
    for (std::size_t i = 0; i < count; ++i) target[i] = finiteOrZero(source[i]);
    return {target, count};
}

} // namespace

VarnelStage::VarnelStage() : lastAmountIn(std::numeric_limits<float>::quiet_NaN()) {
    live.detectorTrim = 0.0f;
    live.wetGain = 0.0f;
    live.gainExponent = 1.0f;
}

VarnelStage::~VarnelStage() = default;

VarnelStage::Holder VarnelStage::createBlank() { return Holder(new VarnelStage()); }

void VarnelStage::prepareReplacing(Holder& holder, double sampleRate, std::uint32_t maxBlock) {
    Holder fresh = createBlank();
    fresh->prepare(sampleRate, maxBlock);
    holder.swap(fresh); // the previous stage is torn down with `fresh`
}

void VarnelStage::prepare(double sampleRate, std::uint32_t newMaxBlock) {
    requireArgument(newMaxBlock >= 1 && newMaxBlock <= static_cast<std::uint32_t>(maxHostBlock) &&
                        isSupportedSampleRate(sampleRate),
                    "VarnelStage supports verified 44.1/48/88.2/96k rates and blocks up to65536");

    // Everything is built into locals and taken over only at the end, so a failure leaves this
    // stage as it was.
    const ControlValues c = preparedControlValues();

    const std::optional<PhysicalControls> physical =
        computePhysicalControls({.detectorLevel = c[Control::detectorLevel],
                                 .smoothingShape = c[Control::smoothingShape],
                                 .floorPosition = c[Control::floorPosition],
                                 .attackTime = c[Control::attackTime],
                                 .releaseTime = c[Control::releaseTime],
                                 .mixPercent = c[Control::mix]});
    if (!physical) throw SetupError("Resonance physical controls failed");
    const ResonanceParams params = buildResonanceParams(*physical, {.stereoLinkPercent = c[Control::stereoLink],
                                                                    .depthBalance = c[Control::depthBalance],
                                                                    .wetGainDb = c[Control::wetGain],
                                                                    .detectorTrimDb = c[Control::detectorTrim]});

    const AssetGeometry geometry = frameGeometryFor(sampleRate, newMaxBlock);
    const std::vector<float> inputCurve(geometry.windowLength + 1, 0.0f);
    const std::array<BandSpec, 6> bands = bandSpecsFrom(c);

    std::unique_ptr<ResonanceAssets> newAssets;
    if (buildAssets(geometry, params, bands, inputCurve, newAssets) != AssetsStatus::ok) {
        throw SetupError("Resonance assets preparation failed");
    }
    if (!newAssets) throw SetupError("Resonance core preparation failed");

    const SpectralControls initial = controlsFrom(newAssets->params);
    const EngineHandOver wiring = handOver(*newAssets, initial);
    std::unique_ptr<SpectralEngine> newEngine;
    if (prepareSpectralEngine(newEngine, wiring.config, wiring.tables) != EngineStatus::ok || !newEngine) {
        throw SetupError("Resonance core preparation failed");
    }

    const std::optional<ControlMapping> mix = lookupControlMapping(idOf(Control::mix));
    if (!mix) throw SetupError("Resonance Mix mapping preparation failed");

    std::vector<float> newInL(newMaxBlock), newInR(newMaxBlock), newOutL(newMaxBlock), newOutR(newMaxBlock);

    // Nothing below allocates or throws. The old engine goes before the assets it was built from.
    engine.reset();
    assets = std::move(newAssets);
    engine = std::move(newEngine);
    live = initial;
    mixMapping = *mix;
    inL.swap(newInL);
    inR.swap(newInR);
    outL.swap(newOutL);
    outR.swap(newOutR);
    maxBlock = newMaxBlock;
    lastAmountIn = std::numeric_limits<float>::quiet_NaN();
    baseLevel = live.detectorLevel;
    smoothedIntensity = 0.0f;
    intensity = 0.0f;
    hop = static_cast<std::uint32_t>(geometry.hopSize);
    smoothingCoef = tovin::hopSmoothingCoefficient(sampleRate, geometry.hopSize);
    hopRemaining = 0;
    smoothingStarted = false;
    active = true;
}

void VarnelStage::reset() noexcept {
    if (engine) engine->reset();
    hopRemaining = 0;
    smoothingStarted = false;
    smoothedIntensity = 0.0f;
    intensity = 0.0f;
    live.detectorLevel = baseLevel;
    live.gainExponent = 1.0f;
    pushControls();
}

std::uint32_t VarnelStage::latency() const noexcept {
    return engine ? static_cast<std::uint32_t>(engine->latency()) : 0;
}

void VarnelStage::process(std::array<const float*, 2> in, std::array<float*, 2> out, int count, double autoAmount,
                          double intensityIn) noexcept {
    if (count <= 0) return;
    const auto total = static_cast<std::size_t>(count);
    if (!active) {
        writeSilence(out, 0, total);
        return;
    }

    const float e = std::isfinite(autoAmount) ? static_cast<float>(std::clamp(autoAmount, 0.0, 1.0)) : 0.0f;
    // A silent automatic amount switches the knob's effect off as well.
    intensity = std::isfinite(intensityIn) && static_cast<double>(e) > silentAmount
                    ? static_cast<float>(std::clamp(intensityIn, 0.0, 1.0))
                    : 0.0f;

    // A null right input means a mono source: both engine channels read the left.
    const float* left = in[0];
    const float* right = in[1] != nullptr ? in[1] : in[0];

    std::size_t done = 0;
    while (done < total) {
        if (hopRemaining == 0) perHopUpdate();

        const float shaped =
            smoothedIntensity == 0.0f ? e : 1.0f - std::pow(1.0f - e, amountShapeRise * smoothedIntensity + 1.0f);
        if (!(shaped == lastAmountIn)) {
            const MappedValue mapped = mapControl(mixMapping, shaped);
            if (mapped.code == MappingStatus::ok) {
                live.mix = mapped.plain * 0.01f; // the mix control is in percent
                pushControls();
                lastAmountIn = shaped;
            }
        }

        const std::size_t piece =
            std::min({total - done, static_cast<std::size_t>(maxBlock), static_cast<std::size_t>(hopRemaining)});
        if (engine && !engine->failed()) {
            const std::span<const float> leftIn = engineInput(left != nullptr ? left + done : nullptr, inL, piece);
            // A mono source is looked at once.
            const std::span<const float> rightIn =
                right == left ? leftIn : engineInput(right != nullptr ? right + done : nullptr, inR, piece);
            const std::array<std::span<const float>, 2> inputs = {leftIn, rightIn};
            const std::array<std::span<float>, 2> outputs = {std::span<float>(outL.data(), piece),
                                                             std::span<float>(outR.data(), piece)};
            if (engine->process(inputs, inputs, outputs, piece) == FramerStatus::ok) {
                if (out[0] != nullptr) std::copy_n(outL.data(), piece, out[0] + done);
                if (out[1] != nullptr) std::copy_n(outR.data(), piece, out[1] + done);
            } else {
                // The engine has recorded the result in its status record (and set `failed` where
                // the stream is lost); this piece is silent.
                writeSilence(out, done, piece);
            }
        } else {
            writeSilence(out, done, piece);
        }

        hopRemaining -= static_cast<std::uint32_t>(piece);
        done += piece;
    }
}

void VarnelStage::perHopUpdate() noexcept {
    const float target = intensity;
    float b = 0.0f;
    bool changed = true;
    if (smoothingStarted) {
        float s = (smoothedIntensity - target) * smoothingCoef + target;
        if (std::fabs(s - target) < smoothingSnap) s = target;
        b = std::clamp(s, 0.0f, 1.0f);
        changed = b != smoothedIntensity;
    } else {
        // The first hop after preparation or reset jumps straight to the knob.
        b = target < 0.0f ? 0.0f : std::min(1.0f, target);
    }

    if (changed) {
        const float level = b == 0.0f ? baseLevel : baseLevel * std::pow(10.0f, levelRiseExponent * b);
        if (level != live.detectorLevel) {
            live.detectorLevel = level;
            live.gainExponent = gainExponentRise * b + 1.0f;
            pushControls();
        }
    }

    smoothedIntensity = b;
    smoothingStarted = true;
    hopRemaining = hop;
}

void VarnelStage::pushControls() noexcept {
    // The stage keeps the values either way; the next accepted push carries them.
    if (!engine || engine->failed()) return;
    if (!controlsValid(live, assets ? assets->geometry.channels : 2)) return;
    engine->setControls(live);
}

} // namespace tovin
