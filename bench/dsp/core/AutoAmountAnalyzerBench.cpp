// One analysis call on a realistic frame (resonance over noise), state carried from call to call.
#include "dsp/core/AutoAmountAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Times repeated analysis of one fixed stereo frame: the same sine in both channels plus separate
// noise in each, drawn from a fixed seed so that runs compare. The frame is built before the loop,
// so only the analysis is timed.
void analyse(benchmark::State& state) {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> left(tovin::AutoAmountAnalyzer::frameLength), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        // At 48 kHz a 3 kHz sine repeats every 16 samples.
        const double peak = 0.3 * std::sin(2.0 * std::numbers::pi * 3000.0 * static_cast<double>(i) / 48000.0);
        left[i] = peak + noise(rng);
        right[i] = peak + noise(rng);
    }
    tovin::AutoAmountAnalyzer analyzer;
    for (auto _ : state) {
        auto published = analyzer.analyse(left, right);
        benchmark::DoNotOptimize(published);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(analyse);
