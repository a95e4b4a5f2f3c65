// The dry/processed blend: the knob's lower half and the bypass, mono, non-finite input and the ramp.

#include "engine/ChunkMixer.h"
#include "tests/engine/ScaledDelayProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tovin {
namespace {

using test::ScaledDelayProcessor;

constexpr int latency = ScaledDelayProcessor::defaultLatency;
constexpr int length = 5000; // more than two chunks, so pieces and their joins are covered

// Despite its name this is a scrambled sawtooth: 37 and 1024 share no factor, so the values repeat
// only every 1024 samples and a shift by any smaller delay shows. With scale 1.0, sample 0 is
// -512/1024 = -0.5 and sample 1 is -475/1024. A scale of -0.5 gives multiples of 1/2048, which
// single precision also holds exactly.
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

// The expected gain is (1 - share) - share * handed amount, where share is min(2 * amount, 1) and
// the handed amount stays at 0.5 over the knob's lower half. At 0.25 the share is 0.5, so the gain
// is 0.5 - 0.5 * 0.5 = 0.25; at 1.0 it is 0 - 1 * 1 = -1.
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
        // A fresh processor and mixer for each case leave no delayed samples behind, and the first
        // run takes its target share at once, so one constant gain holds from sample 0.
        ScaledDelayProcessor processor;
        ChunkMixer mixer(processor);
        ASSERT_TRUE(mixer.prepare(48000.0, 2048, 2));
        std::vector<double> outL(length), outR(length);
        mixer.run({left.data(), right.data()}, {outL.data(), outR.data()}, length, c.amount, c.bypass);
        for (int i = 0; i < length; ++i) {
            // The first latency samples must be silent even for dry and bypassed output, because
            // the dry path is delayed to line up with the processed one.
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
    // The 42.0 fill is a sentinel: the second output pointer is valid here, so a stray write to it
    // would show in the last check.
    std::vector<double> out(1500), untouched(1500, 42.0);
    // In mono the right input may be null. Amount 1.0 gives a gain of -1, hence the negated,
    // delayed input expected below.
    mixer.run({in.data(), nullptr}, {out.data(), untouched.data()}, 1500, 1.0, false);
    for (int i = 0; i < processor.callCount(); ++i) EXPECT_TRUE(processor.call(i).rightMatchesLeft) << i;
    for (int i = latency; i < 1500; ++i) ASSERT_NEAR(out[i], -in[i - latency], 1e-12) << i;
    for (double x : untouched) ASSERT_EQ(x, 42.0);
}

TEST(ChunkMixer, NonFiniteAndMissingInputReadAsSilence) {
    std::vector<double> clean = ramp(3000, 1.0);
    std::vector<double> dirty = clean;
    // The step of 97 leaves remainder 1 modulo 3, so the bad values cycle through infinity, minus
    // infinity and NaN, starting with infinity at index 100.
    for (int i = 100; i < 3000; i += 97) {
        clean[i] = 0.0;
        dirty[i] = (i % 3 == 0) ? std::numeric_limits<double>::quiet_NaN()
                                : (i % 3 == 1 ? std::numeric_limits<double>::infinity()
                                              : -std::numeric_limits<double>::infinity());
    }
    const std::vector<double> zeros(3000, 0.0);
    // At 0.25 both the dry and the processed path contribute, so each has to see the cleaned
    // input; at 1.0 only the processed path is heard.
    for (double amount : {0.25, 1.0}) {
        ScaledDelayProcessor pa, pb;
        ChunkMixer a(pa), b(pb);
        ASSERT_TRUE(a.prepare(48000.0, 2048, 2));
        ASSERT_TRUE(b.prepare(48000.0, 2048, 2));
        std::vector<double> outA(3000), outB(3000), silentA(3000), silentB(3000);
        // The null right input in a stereo run must act like the buffer of zeros handed to the
        // other mixer.
        a.run({dirty.data(), nullptr}, {outA.data(), silentA.data()}, 3000, amount, false);
        b.run({clean.data(), zeros.data()}, {outB.data(), silentB.data()}, 3000, amount, false);
        // Exact comparison also catches a leaked NaN, since NaN never equals anything, while a
        // negative zero still equals zero.
        EXPECT_EQ(outA, outB) << amount;
        EXPECT_EQ(silentA, zeros) << amount;
    }
}

// Passes its input straight through but spoils every 50th sample with a NaN or an infinity.
class SpoilingProcessor final : public ChunkProcessor {
public:
    bool prepare(double, int) noexcept override { return true; }
    void reset() noexcept override { position = 0; }
    // Zero latency lets the test compare output and input at the same index.
    int latency() const noexcept override { return 0; }
    int tail() const noexcept override { return 0; }
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count, double) noexcept override {
        // The position carries on across calls, so spoiled samples fall at fixed places in the
        // stream however the mixer cuts it into chunks. The test relies on this when it calls
        // spoiled() with its own sample index.
        for (int i = 0; i < count; ++i, ++position) {
            // Spoiled positions (7, 57, 107 and so on) are all odd, so the left channel gets
            // infinity and the right, offset by one, gets NaN.
            for (int c = 0; c < 2; ++c) out[c][i] = spoiled(position) ? badValue(position + c) : in[c][i];
        }
    }
    static bool spoiled(int at) { return at % 50 == 7; }
    static float badValue(int at) {
        return at % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }

private:
    int position = 0;
};

TEST(ChunkMixer, NonFiniteProcessedSamplesCountAsZeroAtEveryShare) {
    struct Case {
        double amount;
        bool bypassFrom; // bypass switched on after the first 1000 samples: a ramp to dry
        const char* label;
    };
    const Case cases[] = {{0.0, false, "dry"},
                          {0.25, false, "half"},
                          {0.75, false, "processed"},
                          {0.75, true, "ramp to dry across a piece boundary"}};
    const std::vector<double> left = ramp(length, 1.0), right = ramp(length, -0.5);
    for (const Case& c : cases) {
        SpoilingProcessor processor;
        ChunkMixer mixer(processor);
        ASSERT_TRUE(mixer.prepare(48000.0, 2048, 2));
        const int rampLength = mixer.rampLength();
        std::vector<double> outL(length), outR(length);
        const int first = c.bypassFrom ? 1000 : length;
        mixer.run({left.data(), right.data()}, {outL.data(), outR.data()}, first, c.amount, false);
        // The guard also keeps &left[first] from indexing past the end when the first run covered
        // the whole length.
        if (first < length)
            mixer.run({&left[first], &right[first]}, {&outL[first], &outR[first]}, length - first, c.amount, true);
        const double held = std::min(2.0 * c.amount, 1.0);
        for (int i = 0; i < length; ++i) {
            // The first bypassed sample is already one step down. With a held share of 1 and a
            // ramp of 240 samples, sample 1000 has share 239/240 and sample 1239 reaches 0, where
            // max() holds it.
            const double share =
                i < first ? held : std::max(0.0, held * (1.0 - static_cast<double>(i - first + 1) / rampLength));
            for (int ch = 0; ch < 2; ++ch) {
                const double dry = (ch == 0 ? left : right)[static_cast<std::size_t>(i)];
                // A spoiled sample counts as zero in the processed path only, so the dry part
                // remains: at share 0.5 the output is half the dry value, at share 1 it is
                // silence.
                const double wet = SpoilingProcessor::spoiled(i) ? 0.0 : static_cast<double>(static_cast<float>(dry));
                const double y = (ch == 0 ? outL : outR)[static_cast<std::size_t>(i)];
                ASSERT_NEAR(y, dry + share * (wet - dry), 1e-12) << c.label << " at " << i << " channel " << ch;
            }
        }
    }
}

TEST(ChunkMixer, TargetChangeMidRampRestartsFromCurrentShare) {
    ScaledDelayProcessor processor;
    ChunkMixer mixer(processor);
    ASSERT_TRUE(mixer.prepare(48000.0, 2048, 1));
    const int rampLength = mixer.rampLength();
    ASSERT_EQ(rampLength, 240);
    // Silent input is enough because this test reads only the share reported by mix().
    std::vector<double> in(1000, 0.0), out(1000);
    mixer.run({in.data(), nullptr}, {out.data(), nullptr}, 10, 1.0, false);
    EXPECT_EQ(mixer.mix(), 1.0); // first call after a reset takes its target at once
    mixer.run({in.data(), nullptr}, {out.data(), nullptr}, 60, 1.0, true);
    EXPECT_NEAR(mixer.mix(), 1.0 - 60.0 / rampLength, 1e-12);
    // Back to half processed from three quarters: the new ramp spans a whole ramp length again.
    mixer.run({in.data(), nullptr}, {out.data(), nullptr}, rampLength - 1, 0.25, false);
    EXPECT_NE(mixer.mix(), 0.5);
    // The last step must land on the target exactly, without rounding left over from the steps,
    // hence EXPECT_EQ.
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
    // Each row has a single reason for refusal and is otherwise acceptable, so a failure points to
    // one check.
    const Refusal refusals[] = {
        {16000.0, 512, 2, false, "unsupported rate"}, {48000.0, 0, 2, false, "empty block"},
        {48000.0, 512, 3, false, "three channels"},   {48000.0, 512, 0, false, "no channels"},
        {48000.0, 512, 2, true, "processor fails"},
    };
    for (const Refusal& r : refusals) {
        ScaledDelayProcessor processor(latency, r.processorFails);
        ChunkMixer mixer(processor);
        EXPECT_FALSE(mixer.prepare(r.rate, r.block, r.channels)) << r.label;
        EXPECT_EQ(mixer.chunkSize(), 0) << r.label;
        std::vector<double> in(16, 1.0), out(16, 7.0);
        // Both channels can share one buffer because nothing may be written; the 7.0 fill would
        // reveal a write, even one of silence.
        mixer.run({in.data(), in.data()}, {out.data(), out.data()}, 16, 1.0, false);
        EXPECT_EQ(out, std::vector<double>(16, 7.0)) << r.label << ": an unprepared mixer writes nothing";
    }
}

} // namespace
} // namespace tovin
