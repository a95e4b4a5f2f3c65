// Subnormal flushing: the host's mode survives every engine call, and decaying tails reach zero.

#include "engine/DenormalGuard.h"

#include "engine/AudioEngine.h"
#include "engine/ChunkProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace tovin {
namespace {

constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

// A feedback filter in single precision: after loud input its tail sinks through the subnormal
// range, and without flushing it stays there for good (0.9 x the smallest subnormal rounds back to
// it), the case that slows real processing down.
class DecayingProcessor final : public ChunkProcessor {
public:
    bool prepare(double, int) noexcept override { return true; }
    void reset() noexcept override { state = {0.0f, 0.0f}; }
    int latency() const noexcept override { return 0; }
    int tail() const noexcept override { return 0; }
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count, double) noexcept override {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c) out[c][i] = state[c] = in[c][i] + feedback * state[c];
    }

private:
    static constexpr float feedback = 0.9f;
    std::array<float, 2> state{};
};

// Puts the test thread's mode back however a test ends.
struct ModeRestorer {
    std::uint32_t saved = DenormalGuard::threadMode();
    ~ModeRestorer() { DenormalGuard::setThreadMode(saved); }
};

bool flushingAvailable() { return DenormalGuard::flushingMode(0) != 0; }

// Below the smallest normal single-precision number but not zero: what flushing removes.
template <typename Sample>
bool belowSingleNormalRange(Sample x) {
    return x != 0 && std::abs(static_cast<double>(x)) < std::numeric_limits<float>::min();
}

TEST(DenormalGuard, EngineCallsLeaveTheHostsModeAsTheyFoundIt) {
    if (!flushingAvailable()) GTEST_SKIP() << "no subnormal control on this processor";
    const ModeRestorer restorer;
    const std::uint32_t plain = restorer.saved;
    // A host that does not flush, and one that already does.
    const std::uint32_t hostModes[] = {plain, DenormalGuard::flushingMode(plain)};
    for (bool threaded : {false, true}) {
        AudioEngine engine(std::make_unique<DecayingProcessor>());
        ASSERT_TRUE(engine.prepare(rate, maxBlock, 2));
        ASSERT_TRUE(engine.setThreaded(threaded));
        engine.setPrefetch(true);
        std::vector<float> f(maxBlock, 0.25f);
        std::vector<double> d(maxBlock, 0.25);
        for (std::uint32_t mode : hostModes) {
            DenormalGuard::setThreadMode(mode);
            engine.processFloat({f.data(), f.data()}, {f.data(), f.data()}, maxBlock, 1.0, false, 0);
            EXPECT_EQ(DenormalGuard::threadMode(), mode) << "float, " << (threaded ? "threaded" : "inline");
            engine.processDouble({d.data(), d.data()}, {d.data(), d.data()}, maxBlock, 1.0, false, 0);
            EXPECT_EQ(DenormalGuard::threadMode(), mode) << "double, " << (threaded ? "threaded" : "inline");
        }
    }
}

TEST(DenormalGuard, SilenceAfterLoudInputDecaysToZerosNotSubnormalsInBothModes) {
    if (!flushingAvailable()) GTEST_SKIP() << "no subnormal control on this processor";
    const ModeRestorer restorer;
    // The host does not flush: whatever flushing happens is the engine's.
    DenormalGuard::setThreadMode(restorer.saved & ~DenormalGuard::flushingMode(0));
    {
        // The fixture really produces subnormals when nobody flushes.
        DecayingProcessor probe;
        std::vector<float> in(4000, 0.0f), out(4000), right(4000);
        in[0] = 1.0f;
        probe.process({in.data(), in.data()}, {out.data(), right.data()}, 4000, 1.0);
        ASSERT_TRUE(belowSingleNormalRange(out.back()));
    }

    const std::size_t length = 24 * maxBlock;
    const std::size_t loud = maxBlock;
    for (bool useDouble : {false, true}) {
        std::array<std::vector<double>, 2> outputs; // inline, threaded; left channel
        for (int threaded = 0; threaded < 2; ++threaded) {
            AudioEngine engine(std::make_unique<DecayingProcessor>());
            ASSERT_TRUE(engine.prepare(rate, maxBlock, 2));
            ASSERT_TRUE(engine.setThreaded(threaded == 1));
            engine.setPrefetch(true);
            std::vector<double>& kept = outputs[static_cast<std::size_t>(threaded)];
            for (std::size_t at = 0; at < length; at += maxBlock) {
                const double level = at < loud ? 0.9 : 0.0;
                std::vector<double> inD(maxBlock, level), outL(maxBlock), outR(maxBlock);
                if (useDouble) {
                    engine.processDouble({inD.data(), inD.data()}, {outL.data(), outR.data()}, maxBlock, 1.0, false, 0);
                } else {
                    std::vector<float> inF(maxBlock, static_cast<float>(level)), fl(maxBlock), fr(maxBlock);
                    engine.processFloat({inF.data(), inF.data()}, {fl.data(), fr.data()}, maxBlock, 1.0, false, 0);
                    for (int i = 0; i < maxBlock; ++i) {
                        ASSERT_NE(std::fpclassify(fl[i]), FP_SUBNORMAL) << at + i;
                        outL[i] = fl[i];
                    }
                }
                for (int i = 0; i < maxBlock; ++i)
                    ASSERT_FALSE(belowSingleNormalRange(outL[i])) << at + i << (threaded ? " threaded" : " inline");
                kept.insert(kept.end(), outL.begin(), outL.end());
            }
            EXPECT_FALSE(engine.overrun());
            ASSERT_GT(kept[loud + static_cast<std::size_t>(engine.totalLatency())], 0.0) << "the loud part came out";
            EXPECT_EQ(kept.back(), 0.0) << "the tail has died away completely";
        }
        EXPECT_EQ(outputs[0], outputs[1]) << (useDouble ? "double" : "float") << ": inline and threaded differ";
    }
}

} // namespace
} // namespace tovin
