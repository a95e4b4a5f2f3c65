// Cost of the spectral engine: one whole frame (analysis, two filter designs, framer transforms
// and overlap-add) at the 48 kHz geometry, and the per-bin resonance analysis alone, fast and as
// the step-by-step scalar version.

#include "dsp/spectral/ResonanceAnalyzer.h"
#include "dsp/spectral/SpectralEngine.h"
#include "dsp/spectral/VectorKernels.h"
#include "tests/dsp/spectral/EngineFixture.h"
#include "tests/dsp/spectral/ReferenceAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <xmmintrin.h>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace tovin {
namespace {

std::vector<std::vector<std::complex<float>>> noisySpectra(std::size_t bins, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<std::vector<std::complex<float>>> s(2, std::vector<std::complex<float>>(bins));
    for (auto& ch : s) {
        for (auto& v : ch) v = {dist(rng), dist(rng)};
        ch[300] *= 30.0f;
        ch[0] = {ch[0].real(), 0.0f};
    }
    return s;
}

// The engine processes with subnormals flushed to zero (AudioEngine's guard), and a follower that
// decays for many frames ends up among them: without the same mode a frame pays for them here only.
class FlushSubnormals {
public:
    FlushSubnormals() noexcept { _mm_setcsr(saved | flushToZero | denormalsAreZero); }
    ~FlushSubnormals() { _mm_setcsr(saved); }
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

private:
    static constexpr unsigned flushToZero = 0x8000;
    static constexpr unsigned denormalsAreZero = 0x0040;
    unsigned saved = _mm_getcsr();
};

// Second argument 1: the vectorised kernels instead of the plain hypot / fma loops.
MagnitudeKernel magnitudeFor(const benchmark::State& state) {
    return state.range(1) != 0 ? &vectorMagnitudeKernel : &test::plainMagnitude;
}
MultiplyAddKernel multiplyAddFor(const benchmark::State& state) {
    return state.range(1) != 0 ? &vectorMultiplyAddKernel : &test::plainMultiplyAdd;
}

SpectralControls benchControls(std::int64_t mode) {
    SpectralControls c = test::resonanceControls();
    c.detectionMode = static_cast<std::uint32_t>(mode);
    c.gainExponent = mode == 0 ? 1.0f : 4.0f; // linear mode also pays the extra power
    return c;
}

// One frame per iteration: a hop of stereo audio triggers exactly one frame.
void BM_EngineFrame(benchmark::State& state) {
    SpectralConfig config = test::configFor(48000.0, 2, 512);
    config.controls = benchControls(state.range(0));
    config.magnitudeKernel = magnitudeFor(state);
    config.multiplyAddKernel = multiplyAddFor(state);
    const test::TableSet tables(config);
    std::unique_ptr<SpectralEngine> engine;
    if (prepareSpectralEngine(engine, config, tables.views()) != EngineStatus::ok) {
        state.SkipWithError("preparation failed");
        return;
    }
    std::mt19937 rng(1);
    std::normal_distribution<float> dist(0.0f, 0.05f);
    std::vector<float> left(512), right(512), outL(512), outR(512);
    for (std::size_t i = 0; i < 512; ++i) {
        left[i] = dist(rng) + 0.1f * std::sin(0.13f * static_cast<float>(i));
        right[i] = dist(rng);
    }
    const std::span<const float> in[2] = {left, right};
    const std::span<float> out[2] = {outL, outR};
    const FlushSubnormals flush;
    for (auto _ : state) {
        if (engine->process(in, in, out, 512) != FramerStatus::ok) {
            state.SkipWithError("process failed");
            break;
        }
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames (2 channels, N = 4096)");
}
BENCHMARK(BM_EngineFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"linear", "vectorKernels"})
    ->Unit(benchmark::kMicrosecond);

void BM_Analysis(benchmark::State& state) {
    const SpectralConfig config = test::configFor(48000.0, 2);
    const test::TableSet tables(config);
    ResonanceAnalyzer analyzer;
    analyzer.prepare(config.sampleRate, config.fftSize, config.windowLength, config.overlap, 2, config.smoothingPasses);
    const SpectralControls controls = benchControls(state.range(0));
    const auto spectra = noisySpectra(2049, 3);
    const std::span<const std::complex<float>> detector[2] = {spectra[0], spectra[1]};
    const std::span<const float> weights[2] = {tables.channelWeight0, tables.channelWeight1};
    const ResonanceTables view{tables.detailSmoothing, tables.envelopeSmoothing, tables.attack,
                               tables.release,         tables.binExponent,       tables.binWeight};
    const AnalyzerKernels kernels{magnitudeFor(state), multiplyAddFor(state), nullptr};
    // Handed over once, as the engine does.
    if (!analyzer.setTables(view, weights)) {
        state.SkipWithError("tables rejected");
        return;
    }
    const FlushSubnormals flush;
    for (auto _ : state) {
        if (analyzer.process(detector, controls, kernels) != AnalyzerStatus::ok) {
            state.SkipWithError("analysis failed");
            break;
        }
        benchmark::DoNotOptimize(analyzer.gainCurve(0).data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames (2 channels, 2049 bins)");
}
BENCHMARK(BM_Analysis)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"linear", "vectorKernels"})
    ->Unit(benchmark::kMicrosecond);

// The same frame as the step-by-step scalar version: the figure the fast loops are measured by.
void BM_AnalysisStepByStep(benchmark::State& state) {
    const SpectralConfig config = test::configFor(48000.0, 2);
    const test::TableSet tables(config);
    test::Reference reference(2, 2049, 2048, 4, 48000.0, 2);
    const SpectralControls controls = benchControls(state.range(0));
    const auto spectra = noisySpectra(2049, 3);
    const std::vector<std::vector<float>> weights = {tables.channelWeight0, tables.channelWeight1};
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference.frame(spectra, weights, controls, tables));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalysisStepByStep)->Arg(0)->Arg(1)->ArgName("linear")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tovin
