// Stage costs: preparation per rate (it runs on the host's main thread, so it shows as a pause
// when a host changes rate) and processing per second of stereo audio at 2048-sample runs.

#include "stage/VarnelStage.h"
#include "bench/support/SupportedRates.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void prepareStage(benchmark::State& state) {
    const auto rate = static_cast<double>(state.range(0));
    for (auto _ : state) {
        tovin::VarnelStage::Holder holder = tovin::VarnelStage::createBlank();
        tovin::VarnelStage::prepareReplacing(holder, rate, 2048);
        benchmark::DoNotOptimize(holder.get());
    }
}
BENCHMARK(prepareStage)->Apply(tovin::bench::everySupportedRate)->Unit(benchmark::kMillisecond);

// One iteration is one second of stereo audio; intensity 1 keeps the per-hop path busy.
void processOneSecond(benchmark::State& state) {
    const auto rate = static_cast<double>(state.range(0));
    const auto samples = static_cast<std::size_t>(rate);
    constexpr int run = 2048;
    tovin::VarnelStage::Holder holder = tovin::VarnelStage::createBlank();
    tovin::VarnelStage::prepareReplacing(holder, rate, run);

    std::mt19937 generator(1);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> left(samples), right(samples), outL(samples), outR(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        left[i] = normal(generator);
        right[i] = normal(generator);
    }
    for (auto _ : state) {
        for (std::size_t at = 0; at < samples; at += run) {
            const int n = static_cast<int>(std::min<std::size_t>(run, samples - at));
            holder->process({left.data() + at, right.data() + at}, {outL.data() + at, outR.data() + at}, n, 0.8,
                            1.0);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}
BENCHMARK(processOneSecond)->Apply(tovin::bench::everySupportedRate)->Unit(benchmark::kMillisecond);

} // namespace
