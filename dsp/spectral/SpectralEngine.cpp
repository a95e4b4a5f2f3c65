/*
 * Builds a spectral engine from a checked configuration and does its work on one frame at a time.
 * Audio passes through process to the framer, which calls back through onFrame into processFrame;
 * there the detector spectra become gain curves, the curves become filter responses, and these are
 * multiplied into the main spectra in place. A failure inside a frame is written to the status
 * record and travels back as the framer's result, upon which process silences the outputs. Such a
 * failure holds until reset.
 */
#include "dsp/spectral/SpectralEngine.h"

#include "dsp/spectral/FilterLoops.h"
#include "dsp/spectral/Finite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovin {
namespace {

bool windowValid(std::span<const float> window, std::size_t length) noexcept {
    if (window.size() != length || window.data() == nullptr) return false;
    return allFinite(window);
}

// Needs a configuration that has passed its own check, since the expected lengths and the index
// into channelWeight come from it. With fftSize 4096 a per-bin table has 2049 entries and the
// truncation window 2048.
EngineStatus checkTables(const SpectralConfig& config, const SpectralTables& tables) noexcept {
    const auto bins = static_cast<std::size_t>(config.fftSize / 2 + 1);
    const ResonanceTables perBin{tables.detailSmoothing, tables.envelopeSmoothing, tables.attack,
                                 tables.release,         tables.binExponent,       tables.binWeight};
    if (!resonanceTablesValid(perBin, bins)) return EngineStatus::invalidTables;
    for (std::uint64_t c = 0; c < config.channels; ++c) {
        if (!weightsValid(tables.channelWeight[c], bins)) return EngineStatus::invalidTables;
    }
    const auto n = static_cast<std::size_t>(config.windowLength);
    if (!windowValid(tables.analysisWindow, n)) return EngineStatus::invalidWindow;
    if (!windowValid(tables.truncationWindow, static_cast<std::size_t>(config.fftSize / 2))) {
        return EngineStatus::invalidWindow;
    }
    // Window mode 2 needs a synthesis window of the frame's length; any other mode refuses one
    // that is not empty, so a table that would go unused is reported.
    if (config.windowMode == 2 ? !windowValid(tables.synthesisWindow, n) : !tables.synthesisWindow.empty()) {
        return EngineStatus::invalidWindow;
    }
    return EngineStatus::ok;
}

template <class T>
std::vector<T> copyOf(std::span<const T> values) {
    return std::vector<T>(values.begin(), values.end());
}

bool filterCurve(simd::Width width, const float* gain, float unity, float g, float* t, std::size_t bins) noexcept {
    return width == simd::Width::wide ? filterLoops::filterCurveWide(gain, unity, g, t, bins)
                                      : filterLoops::filterCurve<filterLoops::Float4>(gain, unity, g, t, bins);
}

bool filterSpectrum(simd::Width width, const std::complex<float>* x, const std::complex<float>* h,
                    std::complex<float>* y, std::size_t bins) noexcept {
    return width == simd::Width::wide ? filterLoops::filterSpectrumWide(x, h, y, bins)
                                      : filterLoops::filterSpectrum<filterLoops::Float4>(x, h, y, bins);
}

} // namespace

SpectralEngine::SpectralEngine() = default;
SpectralEngine::~SpectralEngine() = default;

EngineStatus prepareSpectralEngine(std::unique_ptr<SpectralEngine>& handle, const SpectralConfig& config,
                                   const SpectralTables& tables) {
    if (const EngineStatus s = checkSpectralConfig(config); s != EngineStatus::ok) return s;
    if (const EngineStatus s = checkTables(config, tables); s != EngineStatus::ok) return s;

    std::unique_ptr<SpectralEngine> engine(new SpectralEngine());
    SpectralEngine& e = *engine;
    e.config = config;
    e.live = config.controls;
    e.binCount = static_cast<std::size_t>(config.fftSize / 2 + 1);
    e.width = simd::widest();
    e.truncationWindow = copyOf(tables.truncationWindow);
    // The configuration check above is stricter than the analyzer's own geometry rule, so this
    // cannot refuse; only memory can run out.
    e.analyzer.prepare(config.sampleRate, config.fftSize, config.windowLength, config.overlap, config.channels,
                       config.smoothingPasses);
    // The analyzer keeps its own copies of the per-bin tables and weights, checked once here
    // rather than every frame.
    const ResonanceTables perBin{tables.detailSmoothing, tables.envelopeSmoothing, tables.attack,
                                 tables.release,         tables.binExponent,       tables.binWeight};
    const auto channels = static_cast<std::size_t>(config.channels);
    if (!e.analyzer.setTables(perBin, std::span<const std::span<const float>>(tables.channelWeight.data(), channels))) {
        return EngineStatus::invalidTables; // unreachable after the table check
    }
    if (e.designer.prepare(config.fftSize, config.fftSize) != TransformStatus::ok) return EngineStatus::invalidGeometry;
    // Sized here so that the frame callback finds its buffers ready and need not allocate. With
    // one channel the second entry stays empty.
    for (std::size_t c = 0; c < channels; ++c) {
        SpectralEngine::ChannelWork& work = e.channelWork[c];
        work.filterGain.assign(e.binCount, 0.0f);
        work.response.assign(e.binCount, {});
    }

    // The framer keeps the engine's raw address as callback context. Moving the unique_ptr below
    // passes on ownership without moving the object, so the address stays good for the engine's
    // life.
    const FramerStatus framed =
        e.framer.prepare(config, tables.analysisWindow, tables.synthesisWindow, &onFrame, engine.get());
    if (framed != FramerStatus::ok) return engineStatusFor(framed).status;

    handle = std::move(engine);
    return EngineStatus::ok;
}

FramerStatus SpectralEngine::process(std::span<const std::span<const float>> mainInputs,
                                     std::span<const std::span<const float>> detectorInputs,
                                     std::span<const std::span<float>> outputs, std::size_t count) noexcept {
    const FramerStatus result = framer.process(mainInputs, detectorInputs, outputs, count);
    // The framer writes the outputs on success alone, so after a refusal or a failed frame they
    // still hold whatever the caller left there; zeros replace it.
    if (result != FramerStatus::ok) {
        recordProcessResult(result);
        silence(outputs, count);
    }
    return result;
}

void SpectralEngine::silence(std::span<const std::span<float>> outputs, std::size_t count) const noexcept {
    // Only spans that are what they claim to be are written; a malformed call writes nothing.
    if (outputs.size() != config.channels) return;
    // Checks the whole set before the first write, so a bad second span does not leave just the
    // first one cleared.
    for (const std::span<float>& out : outputs) {
        if (out.size() != count || (count > 0 && out.data() == nullptr)) return;
    }
    for (const std::span<float>& out : outputs) std::fill(out.begin(), out.end(), 0.0f);
}

// Leaves analyzerCode and designerCode untouched: after a failed frame they still hold what
// failFrame stored during the callback, while the framer's code goes into statusDetail. The failed
// flag can be raised here but not lowered; reset does that.
void SpectralEngine::recordProcessResult(FramerStatus framerResult) noexcept {
    if (framerResult == FramerStatus::ok) return;
    const EngineStatusMapping mapped = engineStatusFor(framerResult);
    statusRecord.status = static_cast<std::uint32_t>(mapped.status);
    statusRecord.statusDetail = static_cast<std::uint32_t>(framerResult);
    if (mapped.setsFailed) statusRecord.failed = true;
}

void SpectralEngine::setControls(const SpectralControls& controls) noexcept { live = controls; }

// The framer's own failed flag and the status record have to be cleared together: with the framer
// still failed, the next process would come back as alreadyFailed.
void SpectralEngine::reset() noexcept {
    analyzer.reset();
    framer.reset();
    statusRecord = {};
    for (ChannelWork& work : channelWork) {
        std::fill(work.filterGain.begin(), work.filterGain.end(), 0.0f);
        std::fill(work.response.begin(), work.response.end(), std::complex<float>{});
    }
}

// Returns false so that a caller can fail and leave in one statement. Both codes at 0 mean that
// neither analyzer nor designer reported it: the frame's shape was wrong or a filter pass returned
// false.
bool SpectralEngine::failFrame(std::uint32_t analyzerResult, std::uint32_t designerResult) noexcept {
    statusRecord.status = static_cast<std::uint32_t>(EngineStatus::frameFailed);
    statusRecord.statusDetail = 0;
    statusRecord.analyzerCode = analyzerResult;
    statusRecord.designerCode = designerResult;
    statusRecord.failed = true;
    return false;
}

bool onFrame(void* engine, const FrameView& view) noexcept {
    return engine != nullptr && static_cast<SpectralEngine*>(engine)->processFrame(view);
}

bool SpectralEngine::processFrame(const FrameView& view) noexcept {
    const auto channels = static_cast<std::size_t>(config.channels);
    bool shapeMatches = view.channels == config.channels && view.bins() == binCount && view.fftSize == config.fftSize &&
                        view.windowLength == config.windowLength && view.hopSize == config.hopSize;
    for (std::size_t c = 0; shapeMatches && c < channels; ++c) {
        shapeMatches = view.mainSpectra[c].data() != nullptr && view.mainSpectra[c].size() == binCount &&
                       view.detectorSpectra[c].data() != nullptr && view.detectorSpectra[c].size() == binCount;
    }
    if (!shapeMatches) return failFrame(0, 0);

    // Analysis of the channels has to finish before a main spectrum is filtered: the framer may
    // show the main spectrum itself as the detector spectrum, and filtering in place would change
    // what is analysed.
    const AnalyzerStatus analysed =
        analyzer.process(std::span<const std::span<const std::complex<float>>>(view.detectorSpectra.data(), channels),
                         live, AnalyzerKernels{config.magnitudeKernel, config.multiplyAddKernel, config.kernelContext});
    if (analysed != AnalyzerStatus::ok) return failFrame(static_cast<std::uint32_t>(analysed), 0);

    // Comes before the analysisOnly return, so the observer gets its curves in that mode too.
    if (config.frameObserver != nullptr) {
        for (std::size_t c = 0; c < channels; ++c)
            config.frameObserver(config.observerContext, c, analyzer.gainCurve(c));
    }
    // The main spectra are still as transformed, and the framer turns them back as they are, so
    // the delay stays the same.
    if (live.analysisOnly != 0) return true;

    // A gain of 0 still lets -60 dB through, which keeps the designer's logarithms tame.
    constexpr float residualNeper = -6.9077554f;
    // exp(-6.9077554) is about 0.001. With mix 1 and wetGain 2, f is 0.999, unity 0.001 and g
    // 1.998; in delta mode g stays 0.999, because wetGain is applied to the finished response
    // further down.
    const float f = live.mix - std::exp(residualNeper);
    const float g = live.deltaMode != 0 ? f : live.wetGain * f;
    const float unity = 1.0f - f;
    const float wet = live.wetGain;
    const std::size_t bins = binCount;
    for (std::size_t c = 0; c < channels; ++c) {
        ChannelWork& work = channelWork[c];
        const std::span<const float> gain = analyzer.gainCurve(c);
        if (!filterCurve(width, gain.data(), unity, g, work.filterGain.data(), bins)) return failFrame(0, 0);

        const TransformStatus designed = designer.design(work.filterGain, truncationWindow, work.response);
        if (designed != TransformStatus::ok) return failFrame(0, static_cast<std::uint32_t>(designed));

        std::complex<float>* h = work.response.data();
        // Turns H into wet * (1 - H), the part the filter takes away. With wet 2 and H = 0.25 +
        // 0.1i the result is 1.5 - 0.2i.
        if (live.deltaMode == 1) {
            for (std::size_t k = 0; k < bins; ++k) h[k] = {wet - wet * h[k].real(), -wet * h[k].imag()};
        }
        // Y over X in place: a frame that fails later is never transformed back (the framer stops
        // and stays failed until reset), so a channel already filtered does no harm.
        std::complex<float>* x = view.mainSpectra[c].data();
        if (!filterSpectrum(width, x, h, x, bins)) return failFrame(0, 0);
    }
    return true;
}

} // namespace tovin
