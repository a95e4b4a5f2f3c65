// Cost of the engine with its processing core per second of stereo audio at 48 kHz, by host block
// size: inline (everything on the calling thread) and threaded in prefetch mode (the caller hands
// each block to the worker and waits for it, so the time includes the hand-over). A third figure
// is what the host's audio thread itself pays in realtime threaded mode: history, queue and
// fallback work, with the worker catching up between timed seconds. The last is what flushing
// subnormal numbers saves the core at the quiet end of a fade.

#include "dsp/core/ProcessingCore.h"
#include "engine/AudioEngine.h"
#include "engine/DenormalGuard.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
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

// What flushing subnormals saves: the processing core on the second after loud input in which the
// music fades through the subnormal range, with the thread flushing (as the engine runs it) or not
// (as the host may leave it).
void decayingTailSecond(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    constexpr int chunk = 2048;
    tovin::ProcessingCore core;
    if (!core.prepare(rate, chunk)) {
        state.SkipWithError("core preparation failed");
        return;
    }
    const Signal loud = music();
    Signal out{std::vector<float>(secondLength), std::vector<float>(secondLength)};
    // The very end of a fade: the music falling from -600 dB into and through the subnormal range.
    Signal fading = music();
    for (int i = 0; i < secondLength; ++i) {
        const auto gain = static_cast<float>(1e-30 * std::pow(1e-16, static_cast<double>(i) / secondLength));
        fading.left[i] *= gain;
        fading.right[i] *= gain;
    }
    const auto run = [&](const float* left, const float* right) {
        for (int at = 0; at < secondLength; at += chunk) {
            const int n = std::min(chunk, secondLength - at);
            core.process({left + at, right + at}, {out.left.data() + at, out.right.data() + at}, n, 0.75);
        }
    };
    const std::uint32_t hostMode = tovin::DenormalGuard::threadMode();
    for (auto _ : state) {
        state.PauseTiming();
        core.reset();
        tovin::DenormalGuard::setThreadMode(hostMode);
        run(loud.left.data(), loud.right.data());
        state.ResumeTiming();
        if (flush) {
            const tovin::DenormalGuard guard;
            run(fading.left.data(), fading.right.data());
        } else {
            run(fading.left.data(), fading.right.data());
        }
        benchmark::DoNotOptimize(out.left.data());
    }
}

void inlineSecond(benchmark::State& state) { runSeconds(state, false); }
void threadedPrefetchSecond(benchmark::State& state) { runSeconds(state, true); }

} // namespace

BENCHMARK(decayingTailSecond)->ArgName("flush")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(inlineSecond)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(realtimeAudioThreadSecond)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(threadedPrefetchSecond)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
