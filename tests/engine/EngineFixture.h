#pragma once
// Shared helpers of the engine tests: an engine around a ScaledDelayProcessor, test signals and a
// driver that feeds a signal block by block, on a clock that says the host plays in real time.

#include "engine/AudioEngine.h"
#include "engine/MonotonicClock.h"
#include "tests/engine/ScaledDelayProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace tovin::test {

struct StereoSignal {
    std::vector<float> left, right;

    explicit StereoSignal(std::size_t length = 0) : left(length, 0.0f), right(length, 0.0f) {}
    std::size_t size() const noexcept { return left.size(); }
};

// Two sines, different per channel, starting at phase 0 so the first samples are near silence.
inline StereoSignal sines(std::size_t length, double sampleRate, double amplitude = 0.5) {
    StereoSignal s(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        s.left[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * t));
        s.right[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 610.0 * t));
    }
    return s;
}

// The pace clock of the engines makeEngine builds: feed advances it by each block's duration at
// the tests' rate, so those engines see a host in real time however fast the test runs.
inline constexpr double pacedClockRate = 48000.0;
inline std::atomic<std::int64_t> pacedClockNs{0};
inline std::int64_t pacedClock() noexcept { return pacedClockNs.load(); }
inline void advancePacedClock(int samples) {
    pacedClockNs.fetch_add(static_cast<std::int64_t>(samples * 1e9 / pacedClockRate));
}

struct EngineUnderTest {
    ScaledDelayProcessor* processor = nullptr; // owned by engine
    std::unique_ptr<AudioEngine> engine;
};

inline EngineUnderTest makeEngine(int latency = ScaledDelayProcessor::defaultLatency, bool failPrepare = false) {
    auto processor = std::make_unique<ScaledDelayProcessor>(latency, failPrepare);
    EngineUnderTest result;
    result.processor = processor.get();
    result.engine = std::make_unique<AudioEngine>(std::move(processor));
    result.engine->setPaceClockForTesting(pacedClock);
    return result;
}

// Controls for one block; blocks are fed in order.
struct BlockPlan {
    int count = 0;
    double amount = 1.0;
    bool bypass = false;
};

// Waits (without a time assertion) until the worker has processed up to target; fails the test
// instead of hanging if it never gets there.
inline bool waitForProcessed(const AudioEngine& engine, std::uint64_t target) {
    const std::int64_t giveUp = monotonicNanoseconds() + 30'000'000'000;
    while (engine.processedUpTo() < target) {
        if (monotonicNanoseconds() > giveUp) {
            ADD_FAILURE() << "worker stuck at " << engine.processedUpTo() << ", wanted " << target;
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Feeds `plan` through the engine, writing into `out` from the signal's start at `from`. The
// callback runs after each block (pacing, pausing, checks).
inline void feed(AudioEngine& engine, const StereoSignal& in, StereoSignal& out, std::size_t from,
                 const std::vector<BlockPlan>& plan,
                 const std::function<void(std::size_t blockIndex, std::size_t end)>& afterBlock = {}) {
    std::size_t at = from;
    for (std::size_t b = 0; b < plan.size(); ++b) {
        const BlockPlan& block = plan[b];
        engine.processFloat({in.left.data() + at, in.right.data() + at}, {out.left.data() + at, out.right.data() + at},
                            block.count, block.amount, block.bypass, 0);
        at += static_cast<std::size_t>(block.count);
        advancePacedClock(block.count);
        if (afterBlock) afterBlock(b, at);
    }
}

inline std::vector<BlockPlan> uniformBlocks(std::size_t total, int blockSize, double amount = 1.0,
                                            bool bypass = false) {
    std::vector<BlockPlan> plan;
    for (std::size_t done = 0; done < total; done += static_cast<std::size_t>(blockSize))
        plan.push_back({static_cast<int>(std::min<std::size_t>(blockSize, total - done)), amount, bypass});
    return plan;
}

} // namespace tovin::test
