// Cost of the engine with its processing core per second of stereo audio at 48 kHz, by host block
// size: inline (everything on the calling thread) and threaded in prefetch mode (the caller hands
// each block to the worker and waits for it, so the time includes the hand-over). A third figure
// is what the host's audio thread itself pays in realtime threaded mode: history, queue and
// fallback work, with the worker catching up between timed seconds.

#include "engine/AudioEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int secondLength = 48000;

struct Signal {
    std::vector<float> left, right;
};

Signal music() {
    Signal s{std::vector<float>(secondLength), std::vector<float>(secondLength)};
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int i = 0; i < secondLength; ++i) {
        const double t = i / rate;
        s.left[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * t)) + noise(random);
        s.right[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 2900.0 * t)) + noise(random);
    }
    return s;
}

// One second of audio through the engine in host blocks of `block` samples.
void feedSecond(tovin::AudioEngine& engine, const Signal& in, Signal& out, int block) {
    for (int at = 0; at < secondLength; at += block) {
        const int n = std::min(block, secondLength - at);
        engine.processFloat({in.left.data() + at, in.right.data() + at}, {out.left.data() + at, out.right.data() + at},
                            n, 0.75, false, 0);
    }
    benchmark::DoNotOptimize(out.left.data());
}

void runSeconds(benchmark::State& state, bool threaded) {
    const int block = static_cast<int>(state.range(0));
    tovin::AudioEngine engine;
    if (!engine.prepare(rate, block, 2) || !engine.setThreaded(threaded)) {
        state.SkipWithError("engine preparation failed");
        return;
    }
    engine.setPrefetch(threaded);
    const Signal in = music();
    Signal out{std::vector<float>(secondLength), std::vector<float>(secondLength)};
    for (auto _ : state) {
        feedSecond(engine, in, out, block);
    }
    if (engine.overrun()) state.SkipWithError("worker overran");
    // Seconds of audio per second of processing.
    state.counters["realtimeFactor"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void realtimeAudioThreadSecond(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    tovin::AudioEngine engine;
    if (!engine.prepare(rate, block, 2) || !engine.setThreaded(true)) {
        state.SkipWithError("engine preparation failed");
        return;
    }
    const Signal in = music();
    Signal out{std::vector<float>(secondLength), std::vector<float>(secondLength)};
    for (auto _ : state) {
        feedSecond(engine, in, out, block);
        state.PauseTiming();
        // All but a batch still waiting for more input.
        const auto caughtUp = engine.inputPosition() - static_cast<std::uint64_t>(engine.minJobLength());
        while (engine.processedUpTo() < caughtUp) std::this_thread::yield();
        state.ResumeTiming();
    }
    if (engine.overrun()) state.SkipWithError("worker overran");
}

void inlineSecond(benchmark::State& state) { runSeconds(state, false); }
void threadedPrefetchSecond(benchmark::State& state) { runSeconds(state, true); }

} // namespace

BENCHMARK(inlineSecond)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(realtimeAudioThreadSecond)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(threadedPrefetchSecond)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
