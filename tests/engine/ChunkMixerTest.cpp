// The dry/processed blend: the knob's lower half and the bypass, mono, non-finite input and the ramp.

#include "engine/ChunkMixer.h"
#include "tests/engine/ScaledDelayProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tovin {
namespace {

using test::ScaledDelayProcessor;

constexpr int latency = ScaledDelayProcessor::defaultLatency;
constexpr int length = 5000; // more than two chunks, so pieces and their joins are covered

std::vector<double> ramp(int n, double scale) {
    std::vector<double> x(static_cast<std::size_t>(n));
    // Multiples of 1/1024 survive the processor's single precision exactly.
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = scale * ((i * 37) % 1024 - 512) / 1024.0;
    return x;
}

struct MixCase {
    double amount;
    bool bypass;
    double gain; // steady output / input delayed by the latency
    const char* label;
};

TEST(ChunkMixer, ProcessedShareFollowsKnobLowerHalfAndBypass) {
    // The processor outputs -amount x delayed input, so the blend's share and the amount it is
    // handed both show in the gain.
    const MixCase cases[] = {
        {0.0, false, 1.0, "knob at -100: dry"},
        {0.25, false, 0.5 * 1.0 + 0.5 * -0.5, "knob at -50: half processed"},
        {0.5, false, -0.5, "centre: fully processed"},
        {1.0, false, -1.0, "top: processed at full amount"},
        {std::numeric_limits<double>::quiet_NaN(), false, -0.5, "NaN amount counts as centre"},
        {-3.0, false, 1.0, "below range clamps to dry"},
        {7.0, false, -1.0, "above range clamps to top"},
        {0.8, true, 1.0, "bypass: latency-aligned dry"},
    };
    const std::vector<double> left = ramp(length, 1.0), right = ramp(length, -0.5);
    for (const MixCase& c : cases) {
        ScaledDelayProcessor processor;
        ChunkMixer mixer(processor);
        ASSERT_TRUE(mixer.prepare(48000.0, 2048, 2));
        std::vector<double> outL(length), outR(length);
        mixer.run({left.data(), right.data()}, {outL.data(), outR.data()}, length, c.amount, c.bypass);
        for (int i = 0; i < length; ++i) {
            const double dryL = i >= latency ? left[i - latency] : 0.0;
            const double dryR = i >= latency ? right[i - latency] : 0.0;
            ASSERT_NEAR(outL[i], c.gain * dryL, 1e-12) << c.label << " at " << i;
            ASSERT_NEAR(outR[i], c.gain * dryR, 1e-12) << c.label << " at " << i;
        }
    }
}

TEST(ChunkMixer, MonoFeedsLeftToBothProcessorInputsAndWritesOneChannel) {
    ScaledDelayProcessor processor;
    ChunkMixer mixer(processor);
    ASSERT_TRUE(mixer.prepare(44100.0, 512, 1));
    EXPECT_EQ(mixer.chunkSize(), 512);
    const std::vector<double> in = ramp(1500, 1.0);
    std::vector<double> out(1500), untouched(1500, 42.0);
    mixer.run({in.data(), nullptr}, {out.data(), untouched.data()}, 1500, 1.0, false);
    for (int i = 0; i < processor.callCount(); ++i) EXPECT_TRUE(processor.call(i).rightMatchesLeft) << i;
    for (int i = latency; i < 1500; ++i) ASSERT_NEAR(out[i], -in[i - latency], 1e-12) << i;
    for (double x : untouched) ASSERT_EQ(x, 42.0);
}

TEST(ChunkMixer, NonFiniteAndMissingInputReadAsSilence) {
    std::vector<double> clean = ramp(3000, 1.0);
    std::vector<double> dirty = clean;
    for (int i = 100; i < 3000; i += 97) {
        clean[i] = 0.0;
        dirty[i] = (i % 3 == 0) ? std::numeric_limits<double>::quiet_NaN()
                                : (i % 3 == 1 ? std::numeric_limits<double>::infinity()
                                              : -std::numeric_limits<double>::infinity());
    }
    const std::vector<double> zeros(3000, 0.0);
    for (double amount : {0.25, 1.0}) {
        ScaledDelayProcessor pa, pb;
        ChunkMixer a(pa), b(pb);
        ASSERT_TRUE(a.prepare(48000.0, 2048, 2));
        ASSERT_TRUE(b.prepare(48000.0, 2048, 2));
        std::vector<double> outA(3000), outB(3000), silentA(3000), silentB(3000);
        a.run({dirty.data(), nullptr}, {outA.data(), silentA.data()}, 3000, amount, false);
        b.run({clean.data(), zeros.data()}, {outB.data(), silentB.data()}, 3000, amount, false);
        EXPECT_EQ(outA, outB) << amount;
        EXPECT_EQ(silentA, zeros) << amount;
    }
}

TEST(ChunkMixer, TargetChangeMidRampRestartsFromCurrentShare) {
    ScaledDelayProcessor processor;
    ChunkMixer mixer(processor);
    ASSERT_TRUE(mixer.prepare(48000.0, 2048, 1));
    const int rampLength = mixer.rampLength();
    ASSERT_EQ(rampLength, 240);
    std::vector<double> in(1000, 0.0), out(1000);
    mixer.run({in.data(), nullptr}, {out.data(), nullptr}, 10, 1.0, false);
    EXPECT_EQ(mixer.mix(), 1.0); // first call after a reset takes its target at once
    mixer.run({in.data(), nullptr}, {out.data(), nullptr}, 60, 1.0, true);
    EXPECT_NEAR(mixer.mix(), 1.0 - 60.0 / rampLength, 1e-12);
    // Back to half processed from three quarters: the new ramp spans a whole ramp length again.
    mixer.run({in.data(), nullptr}, {out.data(), nullptr}, rampLength - 1, 0.25, false);
    EXPECT_NE(mixer.mix(), 0.5);
    mixer.run({in.data(), nullptr}, {out.data(), nullptr}, 1, 0.25, false);
    EXPECT_EQ(mixer.mix(), 0.5);
}

TEST(ChunkMixer, RefusesWhatItCannotRun) {
    struct Refusal {
        double rate;
        int block;
        int channels;
        bool processorFails;
        const char* label;
    };
    const Refusal refusals[] = {
        {32000.0, 512, 2, false, "unsupported rate"}, {48000.0, 0, 2, false, "empty block"},
        {48000.0, 512, 3, false, "three channels"},   {48000.0, 512, 0, false, "no channels"},
        {48000.0, 512, 2, true, "processor fails"},
    };
    for (const Refusal& r : refusals) {
        ScaledDelayProcessor processor(latency, r.processorFails);
        ChunkMixer mixer(processor);
        EXPECT_FALSE(mixer.prepare(r.rate, r.block, r.channels)) << r.label;
        EXPECT_EQ(mixer.chunkSize(), 0) << r.label;
        std::vector<double> in(16, 1.0), out(16, 7.0);
        mixer.run({in.data(), in.data()}, {out.data(), out.data()}, 16, 1.0, false);
        EXPECT_EQ(out, std::vector<double>(16, 7.0)) << r.label << ": an unprepared mixer writes nothing";
    }
}

} // namespace
} // namespace tovin
