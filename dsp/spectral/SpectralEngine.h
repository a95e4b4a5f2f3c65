#pragma once
// Frequency-domain resonance reducer: a short-time framer whose per-frame callback analyses the
// detector spectrum, designs a minimum-phase filter from the resulting gain curve and applies it
// to the main spectrum. Output = input delayed by windowLength samples, filtered.
//
// Preparation allocates everything; process, setControls and reset never allocate, lock or throw.
// One thread at a time (the thread that runs the stage).

#include "dsp/simd/Width.h"
#include "dsp/spectral/EngineStatus.h"
#include "dsp/spectral/MinimumPhaseDesigner.h"
#include "dsp/spectral/ResonanceAnalyzer.h"
#include "dsp/spectral/SpectralConfig.h"
#include "dsp/spectral/SpectralControls.h"
#include "dsp/spectral/SpectralFramer.h"
#include "dsp/spectral/SpectralTables.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tovin {

class SpectralEngine {
public:
    ~SpectralEngine();
    SpectralEngine(const SpectralEngine&) = delete;
    SpectralEngine& operator=(const SpectralEngine&) = delete;

    // Each argument holds exactly `channels` spans of `count` samples; the stage passes the same
    // signal as main and detector input. Returns the framer result (0 on success). A non-zero
    // result is recorded in the status record and, where the output spans are usable, the
    // outputs are silenced; 7 and 8 leave the engine `failed` until reset.
    FramerStatus process(std::span<const std::span<const float>> mainInputs,
                          std::span<const std::span<const float>> detectorInputs,
                          std::span<const std::span<float>> outputs, std::size_t count) noexcept;

    // Replaces the live controls. The caller checks them (controlsValid) and does not call this
    // while `failed` is set.
    void setControls(const SpectralControls& controls) noexcept;

    // Clears the analysis, the framer's history, the status record and the working spans.
    // Configuration, tables and controls stay.
    void reset() noexcept;

    // Records a framer result the way process does; for an owner that handles results itself.
    void recordProcessResult(FramerStatus framerResult) noexcept;

    std::uint64_t latency() const noexcept { return config.windowLength; }
    bool failed() const noexcept { return statusRecord.failed; }
    std::uint32_t status() const noexcept { return statusRecord.status; }
    std::uint32_t statusDetail() const noexcept { return statusRecord.statusDetail; }
    std::uint32_t analyzerCode() const noexcept { return statusRecord.analyzerCode; }
    std::uint32_t designerCode() const noexcept { return statusRecord.designerCode; }
    const EngineStatusRecord& statusRecordView() const noexcept { return statusRecord; }
    const SpectralControls& controls() const noexcept { return live; }
    std::size_t bins() const noexcept { return binCount; }

    // The framer's frame callback (context = the engine): analysis, filter design and filtering
    // of one frame. False fails the frame and leaves the engine `failed`.
    friend bool onFrame(void* engine, const FrameView& view) noexcept;

    // The analyzer, for observing its state.
    const ResonanceAnalyzer& resonanceAnalyzer() const noexcept { return analyzer; }

private:
    friend EngineStatus prepareSpectralEngine(std::unique_ptr<SpectralEngine>& handle, const SpectralConfig& config,
                                              const SpectralTables& tables);
    SpectralEngine();

    bool processFrame(const FrameView& view) noexcept;
    bool failFrame(std::uint32_t analyzerResult, std::uint32_t designerResult) noexcept;
    void silence(std::span<const std::span<float>> outputs, std::size_t count) const noexcept;

    struct ChannelWork {
        std::vector<float> filterGain;             // t, the curve handed to the designer
        std::vector<std::complex<float>> response; // designed H
    };

    SpectralConfig config;
    SpectralControls live;
    std::size_t binCount = 0;
    simd::Width width = simd::Width::narrow; // of the per-bin filter passes, chosen at preparation
    std::vector<float> truncationWindow;
    std::array<ChannelWork, 2> channelWork;
    ResonanceAnalyzer analyzer; // holds the per-bin tables and channel weights
    // One for both channels in turn: a design keeps nothing for the next, and one set of transform
    // tables and scratch keeps the frame's working set small when many instances share a cache.
    MinimumPhaseDesigner designer;
    SpectralFramer framer;
    EngineStatusRecord statusRecord;
};

bool onFrame(void* engine, const FrameView& view) noexcept;

// Builds a complete engine and stores it in `handle` (destroying the one there) on success.
// Otherwise returns the first failing rule's code and leaves `handle` as it was:
// missingFunction, invalidGeometry, invalidControls, invalidTables, invalidWindow, or the
// framer's preparation result through engineStatusFor. Throws std::bad_alloc when memory runs out,
// with `handle` unchanged.
EngineStatus prepareSpectralEngine(std::unique_ptr<SpectralEngine>& handle, const SpectralConfig& config,
                                   const SpectralTables& tables);

// Latency of an engine that may not exist (0 without one).
inline std::uint64_t spectralLatency(const std::unique_ptr<SpectralEngine>& handle) noexcept {
    return handle ? handle->latency() : 0;
}

} // namespace tovin
