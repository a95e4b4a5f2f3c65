// Cost of one zero-phase smoothing of both channels at the 48 kHz bin count: the step-by-step
// sweeps (two chains side by side) against the blocked sweeps of ZeroPhaseSmoother. Each round
// starts again from the same values (a copy of 16 KB is in both figures): smoothed again and
// again they would decay into subnormal numbers.

#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tovin {
namespace {

constexpr std::size_t bins = 2049;

struct Inputs {
    std::vector<SmoothingPair> pairs = std::vector<SmoothingPair>(bins);
    std::vector<float> first = std::vector<float>(bins);
    std::vector<float> second = std::vector<float>(bins);
    std::vector<float> firstWork = std::vector<float>(bins);
    std::vector<float> secondWork = std::vector<float>(bins);

    void restart() {
        std::copy(first.begin(), first.end(), firstWork.begin());
        std::copy(second.begin(), second.end(), secondWork.begin());
    }

    Inputs() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (std::size_t k = 0; k < bins; ++k) {
            const float d = 0.3f + 0.4f * u(rng);
            pairs[k] = {1.0f - d, -d};
            first[k] = u(rng) - 0.5f;
            second[k] = u(rng) - 0.5f;
        }
    }
};

void BM_ZeroPhaseSmoothStepByStep(benchmark::State& state) {
    Inputs in;
    for (auto _ : state) {
        in.restart();
        zeroPhaseSmooth2(in.firstWork, in.secondWork, in.pairs);
        benchmark::DoNotOptimize(in.firstWork.data());
        benchmark::DoNotOptimize(in.secondWork.data());
    }
    state.SetLabel("2 channels, 2049 bins");
}
BENCHMARK(BM_ZeroPhaseSmoothStepByStep)->Unit(benchmark::kMicrosecond);

void BM_ZeroPhaseSmoothBlocked(benchmark::State& state) {
    Inputs in;
    ZeroPhaseSmoother smoother;
    // Argument 0: the four-lane form, as on a processor without AVX2.
    smoother.prepare(bins, state.range(0) != 0);
    smoother.setPairs(in.pairs);
    for (auto _ : state) {
        in.restart();
        smoother.smooth(in.firstWork, in.secondWork);
        benchmark::DoNotOptimize(in.firstWork.data());
        benchmark::DoNotOptimize(in.secondWork.data());
    }
    state.SetLabel("2 channels, 2049 bins");
}
BENCHMARK(BM_ZeroPhaseSmoothBlocked)->Arg(0)->Arg(1)->ArgName("avx2")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tovin
