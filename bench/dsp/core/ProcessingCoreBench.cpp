// The whole core (resampler, analysis schedule, amount delay and the stage) over one second of
// stereo input at each host rate, in 512-sample blocks with the knob at "Auto".
#include "dsp/core/ProcessingCore.h"
#include "bench/support/SupportedRates.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void coreOneSecond(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    constexpr int block = 512;
    tovin::ProcessingCore core;
    if (!core.prepare(rate, block)) {
        state.SkipWithError("prepare failed");
        return;
    }
    const auto n = static_cast<std::size_t>(rate);
    std::vector<float> left(n), right(n), outL(n), outR(n);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = static_cast<float>(0.3 * std::sin(0.57 * static_cast<double>(i)));
        right[i] = static_cast<float>(0.3 * std::sin(0.61 * static_cast<double>(i)));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; i += block) {
            const int count = static_cast<int>(std::min<std::size_t>(block, n - i));
            core.process({&left[i], &right[i]}, {&outL[i], &outR[i]}, count, 0.5);
        }
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

} // namespace

BENCHMARK(coreOneSecond)->Apply(tovin::bench::everySupportedRate)->Unit(benchmark::kMillisecond);
