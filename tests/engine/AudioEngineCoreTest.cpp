// The engine with its real processing core: the figures the host sees and the equality of the
// two modes with real processing behind them.

#include "engine/AudioEngine.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tovin {
namespace {

using test::BlockPlan;
using test::StereoSignal;

// Sines plus a little seeded noise: something for the resonance reduction to work on.
StereoSignal music(std::size_t length, double rate) {
    StereoSignal s = test::sines(length, rate, 0.4);
    auto noise = test::SeededNoise<float>::normal(11, 0.02f);
    for (std::size_t i = 0; i < length; ++i) {
        s.left[i] += noise();
        s.right[i] += noise();
    }
    return s;
}

TEST(AudioEngineWithCore, ImpulseLeavesAtReportedLatencyInBothModes) {
    for (bool threaded : {false, true}) {
        AudioEngine engine;
        ASSERT_TRUE(engine.prepare(48000.0, 512, 2));
        EXPECT_EQ(engine.processorLatency(), 2048);
        ASSERT_EQ(engine.totalLatency(), 6144);
        EXPECT_EQ(engine.totalTail(), 50048 + 4096);
        ASSERT_TRUE(engine.setThreaded(threaded));
        engine.setPrefetch(true);
        StereoSignal in(8192), out(8192);
        in.left[0] = 1.0f;
        // Knob at -100: the output is the latency-aligned dry signal exactly.
        test::feed(engine, in, out, 0, test::uniformBlocks(8192, 512, 0.0));
        for (std::size_t i = 0; i < 8192; ++i) {
            ASSERT_EQ(out.left[i], i == 6144 ? 1.0f : 0.0f) << i << (threaded ? " threaded" : " inline");
            ASSERT_EQ(out.right[i], 0.0f) << i;
        }
    }
}

TEST(AudioEngineWithCore, InlineAndThreadedProcessIdentically) {
    const double rate = 44100.0;
    const std::size_t length = 3 * 44100;
    const StereoSignal in = music(length, rate);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> size(1, 1024);
    std::vector<BlockPlan> plan;
    for (std::size_t done = 0; done < length;) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size(random)), length - done));
        // The knob sweeps once through its upper half, the power switch flips once.
        const double progress = static_cast<double>(done) / length;
        plan.push_back({n, 0.5 + 0.5 * progress, progress > 0.6 && progress < 0.7});
        done += static_cast<std::size_t>(n);
    }
    StereoSignal inlineOut(length), threadedOut(length);
    std::size_t total = 0;
    {
        AudioEngine engine;
        ASSERT_TRUE(engine.prepare(rate, 1024, 2));
        total = static_cast<std::size_t>(engine.totalLatency());
        test::feed(engine, in, inlineOut, 0, plan);
    }
    {
        AudioEngine engine;
        ASSERT_TRUE(engine.prepare(rate, 1024, 2));
        ASSERT_TRUE(engine.setThreaded(true));
        engine.setPrefetch(true);
        test::feed(engine, in, threadedOut, 0, plan);
        EXPECT_FALSE(engine.overrun());
    }
    // Only meaningful if the core really changed the signal.
    double change = 0.0;
    for (std::size_t i = total; i < length; ++i) change += std::abs(double(inlineOut.left[i]) - in.left[i - total]);
    ASSERT_GT(change / static_cast<double>(length - total), 1e-6);
    EXPECT_EQ(inlineOut.left, threadedOut.left);
    EXPECT_EQ(inlineOut.right, threadedOut.right);
}

} // namespace
} // namespace tovin
