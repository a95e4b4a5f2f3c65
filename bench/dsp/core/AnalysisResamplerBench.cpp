// The resampler over one second of stereo input at each host rate.
#include "dsp/core/AnalysisResampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void resampleOneSecond(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    tovin::AnalysisResampler resampler(rate);
    std::vector<double> input(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05 * static_cast<double>(i));
    for (auto _ : state) {
        double sum = 0.0;
        for (const double x : input) {
            resampler.push(x, -x);
            while (resampler.outputReady()) sum += resampler.produce()[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

} // namespace

BENCHMARK(resampleOneSecond)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000)->Unit(benchmark::kMillisecond);
