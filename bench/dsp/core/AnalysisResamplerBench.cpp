// The resampler over one second of stereo input at each host rate.
#include "dsp/core/AnalysisResampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Both benchmarks here feed a fixed sine to a resampler as the left channel and its negation as
// the right, one input sample per unit of the rate argument. The first drains the output after
// every push, the second pushes a short group and drains it in one batch. Each resampler is built
// before the timed loop, so its state runs on from one iteration to the next. Adding up the left
// output gives DoNotOptimize a result that depends on the work.
void resampleOneSecond(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    tovin::AnalysisResampler resampler(rate);
    std::vector<double> input(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05 * static_cast<double>(i));
    for (auto _ : state) {
        double sum = 0.0;
        for (const double x : input) {
            // A push may leave no frame ready or several, so the loop drains until none is left
            // before the next push.
            resampler.push(x, -x);
            while (resampler.outputReady()) sum += resampler.produce()[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// As the processing core feeds it: sixteen input frames, then every ready frame at once.
void resampleOneSecondInGroups(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    tovin::AnalysisResampler resampler(rate);
    std::vector<double> input(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05 * static_cast<double>(i));
    std::vector<std::array<double, 2>> frames(tovin::AnalysisResampler::maxBatch);
    std::vector<std::int64_t> readyAt(frames.size());
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t start = 0; start < input.size(); start += 16) {
            // The last group may be short: 44100 samples make 2756 groups of 16 and one of 4.
            const std::size_t end = std::min(input.size(), start + 16);
            for (std::size_t i = start; i < end; ++i) resampler.push(input[i], -input[i]);
            const std::size_t made = resampler.produceReady(frames, readyAt);
            // Only the first made entries belong to this call; later ones may be left from an
            // earlier batch.
            for (std::size_t i = 0; i < made; ++i) sum += frames[i][0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

} // namespace

BENCHMARK(resampleOneSecond)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000)->Unit(benchmark::kMillisecond);
BENCHMARK(resampleOneSecondInGroups)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000)->Unit(benchmark::kMillisecond);
