#pragma once
// The signal-processing stage inside the processing core: fixes its internal controls once at
// preparation, builds the resonance assets and the spectral engine from them, then feeds the
// engine audio run by run while the automatic amount and the knob's intensity move its live
// controls (mix per run, detector level and gain exponent smoothed once per hop).
//
// Output is the input delayed by latency() samples (one spectral frame) and filtered.
// A blank stage, or one whose engine failed, writes silence.
//
// Threads: one at a time, decided by the owner. prepare()/prepareReplacing() allocate and are meant
// for the main thread; reset(), latency() and process() never allocate, lock, throw or make
// system calls.

#include "dsp/spectral/SpectralControls.h"
#include "stage/ControlMapping.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovin {

struct ResonanceAssets;
class SpectralEngine;

class VarnelStage {
public:
    using Holder = std::unique_ptr<VarnelStage>;

    // A stage that is not prepared: not active, every run is silent.
    static Holder createBlank();

    // Prepares a new stage and swaps it into `holder` only when that succeeds (the previous stage is
    // then torn down). On failure the exception propagates and `holder` keeps what it had.
    static void prepareReplacing(Holder& holder, double sampleRate, std::uint32_t maxBlock);

    // Rates of supportedSampleRates exactly; maxBlock 1..65536. Throws std::invalid_argument for
    // an unsupported rate or block, SetupError("Resonance ... failed") when a preparation step
    // fails, std::bad_alloc when memory runs out.
    void prepare(double sampleRate, std::uint32_t maxBlock);

    // Back to the state right after preparation, except that the last mapped amount is kept.
    void reset() noexcept;

    // The engine's latency in samples, 0 without an engine.
    std::uint32_t latency() const noexcept;

    // Processes `count` samples of both channels. A null input reads as silence, except a null right
    // input, which reads the left one; a null output is not written. Inputs and outputs may alias.
    // autoAmount is the analysis' amount (0..1), intensity the knob's upper half (0..1); both are
    // constant over the run.
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count, double autoAmount,
                 double intensity) noexcept;

    // Holder forms for an owner whose stage may be missing.
    static void reset(Holder& holder) noexcept {
        if (holder) holder->reset();
    }
    static std::uint32_t latency(const Holder& holder) noexcept { return holder ? holder->latency() : 0; }

    // Read-only views for the owner and for tests.
    bool isActive() const noexcept { return active; }
    const SpectralControls& liveControls() const noexcept { return live; }
    const SpectralEngine* spectralEngine() const noexcept { return engine.get(); }
    const ResonanceAssets* resonanceAssets() const noexcept { return assets.get(); }
    float smoothedKnobIntensity() const noexcept { return smoothedIntensity; }
    float knobIntensity() const noexcept { return intensity; }
    float hopSmoothingCoefficient() const noexcept { return smoothingCoef; }
    std::uint32_t hopSize() const noexcept { return hop; }
    float preparedDetectorLevel() const noexcept { return baseLevel; }

    ~VarnelStage();
    VarnelStage(const VarnelStage&) = delete;
    VarnelStage& operator=(const VarnelStage&) = delete;

private:
    VarnelStage();

    void perHopUpdate() noexcept;
    void pushControls() noexcept;

    // Declaration order is tear-down order in reverse: scratch first, then the engine, then the
    // assets the engine was built from.
    std::unique_ptr<ResonanceAssets> assets;
    std::unique_ptr<SpectralEngine> engine;
    SpectralControls live;
    ControlMapping mixMapping;
    std::vector<float> inL;
    std::vector<float> inR;
    std::vector<float> outL;
    std::vector<float> outR;
    std::uint32_t maxBlock = 0;
    float lastAmountIn;
    float baseLevel = 0.0f;
    float smoothedIntensity = 0.0f;
    float intensity = 0.0f;
    float smoothingCoef = 0.0f;
    std::uint32_t hop = 0;
    std::uint32_t hopRemaining = 0;
    bool smoothingStarted = false;
    bool active = false;
};

} // namespace tovin
