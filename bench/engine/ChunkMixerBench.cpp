// The chunk mixer's own per-sample work over one second of 48 kHz stereo in 2048-sample runs, with
// a processor that only copies, so the figure is the mixer's: fully processed (the knob at or
// above "Auto"), a held blend (the knob's lower half) and a bypass ramp every run.
#include "engine/ChunkMixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

class CopyProcessor final : public tovin::ChunkProcessor {
public:
    bool prepare(double, int) noexcept override { return true; }
    void reset() noexcept override {}
    int latency() const noexcept override { return 2048; }
    int tail() const noexcept override { return 2048; }
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count, double) noexcept override {
        std::copy(in[0], in[0] + count, out[0]);
        std::copy(in[1], in[1] + count, out[1]);
    }
};

void mixOneSecond(benchmark::State& state) {
    constexpr int second = 48000;
    constexpr int run = 2048;
    const auto mode = state.range(0);
    CopyProcessor processor;
    tovin::ChunkMixer mixer(processor);
    if (!mixer.prepare(48000.0, run, 2)) {
        state.SkipWithError("prepare failed");
        return;
    }
    std::vector<double> left(second), right(second), outL(second), outR(second);
    for (int i = 0; i < second; ++i) {
        left[i] = 0.3 * std::sin(0.05 * i);
        right[i] = 0.3 * std::sin(0.07 * i);
    }
    bool bypass = false;
    for (auto _ : state) {
        for (int at = 0; at < second; at += run) {
            const int n = std::min(run, second - at);
            if (mode == 2) bypass = !bypass;
            mixer.run({&left[at], &right[at]}, {&outL[at], &outR[at]}, n, mode == 1 ? 0.25 : 0.5, bypass);
        }
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations() * second);
}

} // namespace

// 0: fully processed; 1: a held half blend; 2: the bypass toggled every run (a ramp each time).
BENCHMARK(mixOneSecond)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
