/*
 * Drives the whole processing core and checks its set-up figures, the amounts it hands to the
 * stage, and its output. A recorder attached as listener sees each run of constant amount, and a
 * separate resampler and analyzer predict when those amounts must change. The core keeps its state
 * between process() calls, so tests that compare two passes begin the second from a new prepare(),
 * a reset() or a fresh core. Most checks repeat over a table of sample rates, because latency,
 * resampling and timing all depend on the rate.
 */
#include "dsp/core/ProcessingCore.h"

#include "dsp/core/AnalysisResampler.h"
#include "dsp/core/AutoAmountAnalyzer.h"
#include "dsp/core/StageRunListener.h"
#include "dsp/simd/CpuFeatures.h"
#include "tests/support/RealtimeWatch.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace tovin {
namespace {

// Expected figures for one host rate, in host samples. The tail is the latency plus one second:
// 2048 + 44100 = 46148. halfLength is the d by which the resampler shortens the delay between held
// and applied amount.
struct RateCase {
    double rate;
    int latency;
    int tail;
    int halfLength;
};

// For 44100 Hz, d = ceil(64 x 44100 / 96000) = ceil(29.4) = 30. At 48000 Hz no resampling takes
// place, so d is 0 and not the 32 the formula would give.
constexpr RateCase rateCases[] = {
    {44100.0, 2048, 46148, 30},
    {48000.0, 2048, 50048, 0},
    {88200.0, 4096, 92296, 59},
    {96000.0, 4096, 100096, 64},
    // The other supported rates by the same rules: a frame of latency, d = ceil(64 x rate / 96000).
    {22050.0, 1024, 23074, 15},
    {32000.0, 1024, 33024, 22},
    {176400.0, 8192, 184592, 118},
    {192000.0, 8192, 200192, 128},
    {352800.0, 16384, 369184, 236},
    {384000.0, 16384, 400384, 256},
};

struct Run {
    int offset;
    int count;
    double autoAmount;
    double intensity;
};

// Collects runs until the test clears the vector, so offsets from several process() calls can
// stand in one list. The recording may allocate memory, which is why the test that counts
// allocations attaches no listener.
class RunRecorder final : public StageRunListener {
public:
    // Runs of the current call, offsets relative to its start.
    std::vector<Run> runs;

    void stageRun(int offset, int count, double autoAmount, double intensity) noexcept override {
        runs.push_back({offset, count, autoAmount, intensity});
    }
};

struct Stereo {
    std::vector<float> left, right;
};

// A 4 kHz resonance over faint noise: silence, then the resonance from 0.3 s, then a quiet tail
// under the level gate from 0.9 s, so the amount rises and then falls.
Stereo risingAndFalling(double rate, double seconds) {
    auto noise = test::SeededNoise<double>::normal(11, 1e-3);
    const auto n = static_cast<std::size_t>(rate * seconds);
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The factor 1e-3 takes the resonance from 0.3 to 3e-4 in amplitude, about -73.5 dBFS,
        // well below the level gate. Noise is drawn during the silence too, so its sequence does
        // not depend on the gain.
        const double gain = t < 0.3 ? 0.0 : t < 0.9 ? 1.0 : 1e-3;
        const double peak = 0.3 * std::sin(2.0 * std::numbers::pi * 4000.0 * t);
        s.left[i] = static_cast<float>(gain * (peak + noise()));
        s.right[i] = static_cast<float>(gain * (peak + noise()));
    }
    return s;
}

// The analysis for 48 kHz output k (a multiple of 256) runs while host sample ceil(k x rate / 48000)
// is fed and sees outputs k - 2048 .. k - 1. Returns the amount held after each host sample.
std::vector<double> expectedHeldAmounts(double rate, const Stereo& x) {
    std::vector<double> y0, y1;
    if (rate == 48000.0) {
        y0.assign(x.left.begin(), x.left.end()); // a plain copy
        y1.assign(x.right.begin(), x.right.end());
    } else {
        AnalysisResampler resampler(rate);
        for (std::size_t i = 0; i < x.left.size(); ++i) {
            resampler.push(x.left[i], x.right[i]);
            // A loop and not a single check, since below 48 kHz one host sample can complete more
            // than one output: at 22050 Hz there are about 2.18 per input.
            while (resampler.outputReady()) {
                const auto f = resampler.produce();
                y0.push_back(f[0]);
                y1.push_back(f[1]);
            }
        }
    }
    const auto frames = static_cast<std::int64_t>(AutoAmountAnalyzer::frameLength);
    std::vector<double> held(x.left.size(), 0.0);
    std::vector<double> window0(AutoAmountAnalyzer::frameLength), window1(window0.size());
    AutoAmountAnalyzer analyzer;
    const auto r = static_cast<std::int64_t>(rate);
    // The first analysis, at k = 0, sees silence alone. Indices before the start read as 0, like
    // the core's still empty history.
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(y0.size()); k += 256) {
        for (std::int64_t i = 0; i < frames; ++i) {
            const std::int64_t at = k - frames + i;
            window0[static_cast<std::size_t>(i)] = at < 0 ? 0.0 : y0[static_cast<std::size_t>(at)];
            window1[static_cast<std::size_t>(i)] = at < 0 ? 0.0 : y1[static_cast<std::size_t>(at)];
        }
        if (const auto published = analyzer.analyse(window0, window1)) {
            // Ceiling division in whole numbers: at 44100 Hz, k = 256 gives 235.2 and so host
            // sample 236. At 384000 Hz the product passes 2.5e10 within the 1.4 s used here, which
            // needs 64 bits.
            const std::int64_t hostSample = (k * r + 47999) / 48000;
            // Fills to the end, and each later publication overwrites the rest. That leaves the
            // latest value in place up to the next change.
            std::fill(held.begin() + hostSample, held.end(), *published);
        }
    }
    return held;
}

// Feeds the input in equal blocks with a shorter last one. It neither prepares nor resets the
// core, so consecutive calls carry on from the state of the one before.
void processAll(ProcessingCore& core, const Stereo& in, Stereo& out, int block, double amount) {
    out.left.assign(in.left.size(), 0.0f);
    out.right.assign(in.right.size(), 0.0f);
    for (std::size_t i = 0; i < in.left.size(); i += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.left.size() - i));
        core.process({in.left.data() + i, in.right.data() + i}, {out.left.data() + i, out.right.data() + i}, n, amount);
    }
}

TEST(ProcessingCore, PrepareRefusesUnsupportedSetUps) {
    struct Case {
        double rate;
        int block;
    };
    const Case cases[] = {{16000.0, 512}, {44099.99, 512}, {768000.0, 512},
                          {48000.0, 0},   {48000.0, -4},   {std::numeric_limits<double>::quiet_NaN(), 512}};
    for (const auto& c : cases) {
        ProcessingCore core;
        // Succeeds first so that the refused call has something to clear: a failed prepare() must
        // not leave the core running with the earlier set-up.
        ASSERT_TRUE(core.prepare(48000.0, 512));
        EXPECT_FALSE(core.prepare(c.rate, c.block)) << c.rate << " " << c.block;
        EXPECT_FALSE(core.isPrepared());
        EXPECT_EQ(core.latency(), 0);
        EXPECT_EQ(core.tail(), 0);
        EXPECT_EQ(core.chunkLimit(), 0);

        // The outputs start at 1.0, so zeros afterwards prove that the unprepared core wrote
        // silence instead of leaving the buffers alone.
        std::vector<float> in(64, 0.5f), outL(64, 1.0f), outR(64, 1.0f);
        core.process({in.data(), in.data()}, {outL.data(), outR.data()}, 64, 0.5);
        EXPECT_TRUE(std::all_of(outL.begin(), outL.end(), [](float v) { return v == 0.0f; }));
        EXPECT_TRUE(std::all_of(outR.begin(), outR.end(), [](float v) { return v == 0.0f; }));
        core.process({in.data(), in.data()}, {outL.data(), outR.data()}, 0, 0.5);
    }
}

TEST(ProcessingCore, LatencyTailAndChunkLimitPerRate) {
    for (const auto& c : rateCases) {
        ProcessingCore core;
        // A host block above the limit is processed in chunks of 2048, a smaller one sets the
        // limit itself. Latency must stay the same for both, as it follows from the rate.
        ASSERT_TRUE(core.prepare(c.rate, 65536)) << c.rate;
        EXPECT_EQ(core.latency(), c.latency) << c.rate;
        EXPECT_EQ(core.tail(), c.tail) << c.rate;
        EXPECT_EQ(core.chunkLimit(), 2048) << c.rate;
        ASSERT_TRUE(core.prepare(c.rate, 100)) << c.rate;
        EXPECT_EQ(core.chunkLimit(), 100) << c.rate;
        EXPECT_EQ(core.latency(), c.latency) << c.rate;
    }
}

TEST(ProcessingCore, KnobUpperHalfBecomesIntensity) {
    struct Case {
        double amount;
        double intensity;
    };
    // The upper half of the knob maps to 2 x (amount - 0.5), held to 0 to 1: 0.75 gives 0.5 and
    // 3.0 gives 1. Positive infinity gives 0 and not 1, so non-finite values have to be caught
    // before the clamp.
    const Case cases[] = {{0.5, 0.0},
                          {0.25, 0.0},
                          {0.0, 0.0},
                          {0.75, 0.5},
                          {1.0, 1.0},
                          {3.0, 1.0},
                          {std::numeric_limits<double>::quiet_NaN(), 0.0},
                          {std::numeric_limits<double>::infinity(), 0.0},
                          {-std::numeric_limits<double>::infinity(), 0.0}};
    ProcessingCore core;
    ASSERT_TRUE(core.prepare(48000.0, 256));
    RunRecorder recorder;
    core.setStageRunListener(&recorder);
    std::vector<float> in(32, 0.0f), out(32);
    for (const auto& c : cases) {
        recorder.runs.clear();
        core.process({in.data(), in.data()}, {out.data(), out.data()}, 32, c.amount);
        // Without this the loop below would pass for a core that reported no run at all.
        ASSERT_FALSE(recorder.runs.empty());
        for (const auto& run : recorder.runs) EXPECT_EQ(run.intensity, c.intensity) << c.amount;
    }
}

TEST(ProcessingCore, SilenceInGivesSilenceOutAndNoAutomaticAmount) {
    for (const auto& c : rateCases) {
        ProcessingCore core;
        ASSERT_TRUE(core.prepare(c.rate, 480));
        RunRecorder recorder;
        core.setStageRunListener(&recorder);
        const auto n = static_cast<std::size_t>(c.rate);
        const Stereo silence{std::vector<float>(n), std::vector<float>(n)};
        Stereo out;
        // The knob is at its top, so the stage is asked for full intensity and must still add
        // nothing to silence.
        processAll(core, silence, out, 480, 1.0);
        EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float v) { return v == 0.0f; })) << c.rate;
        EXPECT_TRUE(std::all_of(out.right.begin(), out.right.end(), [](float v) { return v == 0.0f; })) << c.rate;
        for (const auto& run : recorder.runs) ASSERT_EQ(run.autoAmount, 0.0) << c.rate;
        EXPECT_EQ(core.heldAmount(), 0.0);
    }
}

// Sample by sample: the amount is published on the analysis schedule, held, and reaches the
// stage exactly latency - d host samples later, scaled by 5/3. Block processing hands the stage
// the same per-sample amounts in maximal runs that stay within a chunk.
TEST(ProcessingCore, PublishedAmountReachesTheStageLatencyMinusHalfLengthLater) {
    for (const auto& c : rateCases) {
        const Stereo in = risingAndFalling(c.rate, 1.4);
        const auto expectedHeld = expectedHeldAmounts(c.rate, in);
        const auto n = in.left.size();

        ProcessingCore core;
        ASSERT_TRUE(core.prepare(c.rate, 1024));
        RunRecorder recorder;
        core.setStageRunListener(&recorder);
        std::vector<double> held(n), stageAmount(n);
        float outL = 0.0f, outR = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            recorder.runs.clear();
            core.process({&in.left[i], &in.right[i]}, {&outL, &outR}, 1, 0.5);
            held[i] = core.heldAmount();
            // A call with one sample can hold just one run, which gives a plain list of the amount
            // per sample to compare the block version with.
            ASSERT_EQ(recorder.runs.size(), 1u);
            stageAmount[i] = recorder.runs[0].autoAmount;
            // What an editor reads is what the stage was given last.
            ASSERT_EQ(core.appliedAutomaticAmount(), stageAmount[i]) << c.rate << " sample " << i;
        }
        // Exact equality, so neither the moment of a change nor the last bit of a value may differ
        // from the model.
        ASSERT_EQ(held, expectedHeld) << c.rate;
        const double peak = *std::max_element(held.begin(), held.end());
        EXPECT_GT(peak, 0.5) << c.rate;
        EXPECT_LE(peak, 0.6) << c.rate;
        EXPECT_EQ(held.back(), 0.0) << c.rate;

        // The distance from holding an amount to applying it: 2048 - 30 = 2018 samples at 44100
        // Hz, 4096 - 64 = 4032 at 96000 Hz and the full 2048 at 48000 Hz.
        const auto delay = static_cast<std::size_t>(c.latency - c.halfLength);
        for (std::size_t i = 0; i < n; ++i) {
            const double source = i < delay ? 0.0 : held[i - delay];
            // Published values move by at least 5e-5, so a timing error shows far above this tolerance.
            ASSERT_NEAR(stageAmount[i], std::min(1.0, source * 5.0 / 3.0), 1e-12) << c.rate << " sample " << i;
        }

        // The same input in blocks of 1000 with a chunk limit of 300.
        ASSERT_TRUE(core.prepare(c.rate, 300));
        std::vector<double> blockAmount;
        for (std::size_t start = 0; start < n; start += 1000) {
            const int count = static_cast<int>(std::min<std::size_t>(1000, n - start));
            std::vector<float> oL(static_cast<std::size_t>(count)), oR(static_cast<std::size_t>(count));
            recorder.runs.clear();
            core.process({&in.left[start], &in.right[start]}, {oL.data(), oR.data()}, count, 0.5);
            int expectedOffset = 0;
            for (std::size_t r = 0; r < recorder.runs.size(); ++r) {
                const auto& run = recorder.runs[r];
                ASSERT_EQ(run.offset, expectedOffset);
                ASSERT_GT(run.count, 0);
                // First and last sample must fall in the same group of 300: offset 280 with 20
                // samples ends at 299 and fits, with 21 it would reach 300 and fail.
                ASSERT_EQ(run.offset / 300, (run.offset + run.count - 1) / 300) << "run crosses a chunk";
                // A run that does not begin on a multiple of 300 has a predecessor in its own
                // chunk, and its amount must differ or the two should have been one. At a chunk's
                // start equal amounts are fine.
                const bool sameChunk = r > 0 && run.offset % 300 != 0;
                if (sameChunk) {
                    ASSERT_NE(run.autoAmount, recorder.runs[r - 1].autoAmount) << "runs not maximal";
                }
                blockAmount.insert(blockAmount.end(), static_cast<std::size_t>(run.count), run.autoAmount);
                expectedOffset += run.count;
            }
            ASSERT_EQ(expectedOffset, count);
        }
        EXPECT_EQ(blockAmount, stageAmount) << c.rate;
    }
}

// A pure tone has no resonance to lower. The resampler's images around it lie some 120 dB down, in
// bands whose flanks hold nothing else: they must not count as peaks standing out.
TEST(ProcessingCore, PureToneKeepsItsLevelAtEveryRate) {
    for (const auto& c : rateCases) {
        const auto n = static_cast<std::size_t>(c.rate * 2.0);
        std::vector<float> tone(n);
        for (std::size_t i = 0; i < n; ++i)
            tone[i] =
                static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / c.rate));
        const Stereo in{tone, tone};

        ProcessingCore core;
        ASSERT_TRUE(core.prepare(c.rate, 512));
        Stereo out;
        processAll(core, in, out, 512, 0.5);

        // The second second, once any automatic amount would have settled.
        const auto from = n / 2;
        double inEnergy = 0.0, outEnergy = 0.0;
        for (std::size_t i = from; i < n; ++i) {
            // The output lags by the latency, so it is compared with the input that much earlier.
            // The index cannot go negative, as the range starts one second in and the latencies
            // are far shorter.
            const double x = in.left[i - static_cast<std::size_t>(c.latency)];
            inEnergy += x * x;
            outEnergy += static_cast<double>(out.left[i]) * out.left[i];
        }
        const double changeDb = 10.0 * std::log10(outEnergy / inEnergy);
        // 0.1 dB allows about 2.3 % in energy. The held amount is printed because a wrongly
        // detected resonance is the likeliest cause of a loss.
        EXPECT_NEAR(changeDb, 0.0, 0.1) << c.rate << " Hz, held amount " << core.heldAmount();
    }
}

TEST(ProcessingCore, ResetStartsOverAsIfFreshlyPrepared) {
    // Ends at 0.7 s, while the resonance is still loud, so the used core has a non-zero amount and
    // full buffers to clear.
    const Stereo first = risingAndFalling(44100.0, 0.7);
    Stereo second = risingAndFalling(44100.0, 1.0);
    // Reversing one channel makes left and right differ, and puts the loud quiet-tail order of
    // that channel the other way round, so leftovers of the first signal could not pass unnoticed.
    std::reverse(second.left.begin(), second.left.end());

    ProcessingCore used;
    ASSERT_TRUE(used.prepare(44100.0, 512));
    Stereo out;
    processAll(used, first, out, 512, 0.8);
    ASSERT_GT(used.heldAmount(), 0.0);
    used.reset();
    EXPECT_EQ(used.heldAmount(), 0.0);

    ProcessingCore fresh;
    ASSERT_TRUE(fresh.prepare(44100.0, 512));
    RunRecorder usedRuns, freshRuns;
    used.setStageRunListener(&usedRuns);
    fresh.setStageRunListener(&freshRuns);
    Stereo outUsed, outFresh;
    processAll(used, second, outUsed, 512, 0.8);
    processAll(fresh, second, outFresh, 512, 0.8);
    ASSERT_EQ(usedRuns.runs.size(), freshRuns.runs.size());
    for (std::size_t r = 0; r < usedRuns.runs.size(); ++r) {
        EXPECT_EQ(usedRuns.runs[r].offset, freshRuns.runs[r].offset);
        EXPECT_EQ(usedRuns.runs[r].autoAmount, freshRuns.runs[r].autoAmount);
    }
    EXPECT_EQ(outUsed.left, outFresh.left);
    EXPECT_EQ(outUsed.right, outFresh.right);
}

// The whole path, automatic amount included, prepared for the x86-64 baseline alone and for
// AVX2: the same samples, bit for bit, at every rate.
TEST(ProcessingCore, TheBaselineAndAvx2RenderTheSameBits) {
    if (!cpu::hasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    for (const RateCase& c : rateCases) {
        // Stops at 0.85 s, before the quiet part at 0.9 s, so an amount is still held at the end
        // and the check below can show that it took part.
        const Stereo in = risingAndFalling(c.rate, 0.85);
        Stereo wide, narrow;
        ProcessingCore wideCore;
        ASSERT_TRUE(wideCore.prepare(c.rate, 512));
        processAll(wideCore, in, wide, 512, 0.5);
        // A switch shared by the whole process. The wide core was prepared and run before it is
        // thrown, the narrow one is prepared and run while it is on.
        cpu::useBaselineOnly(true);
        ProcessingCore narrowCore;
        // The result is kept and checked later: a failing ASSERT returns at once and would leave
        // the switch on for the tests that follow.
        const bool prepared = narrowCore.prepare(c.rate, 512);
        if (prepared) processAll(narrowCore, in, narrow, 512, 0.5);
        cpu::useBaselineOnly(false);
        ASSERT_TRUE(prepared);
        ASSERT_GT(wideCore.heldAmount(), 0.0) << c.rate; // the automatic amount took part
        EXPECT_EQ(std::memcmp(wide.left.data(), narrow.left.data(), wide.left.size() * sizeof(float)), 0) << c.rate;
        EXPECT_EQ(std::memcmp(wide.right.data(), narrow.right.data(), wide.right.size() * sizeof(float)), 0) << c.rate;
    }
}

TEST(ProcessingCore, NonFiniteInputKeepsTheAmountFinite) {
    Stereo in = risingAndFalling(48000.0, 0.8);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3e38f};
    // 97 leaves a remainder of 1 when divided by 4, so successive steps go through all four
    // special values. The right channel gets its own at other positions, mostly beside ordinary
    // samples on the left.
    for (std::size_t i = 0; i < in.left.size(); i += 97) {
        in.left[i] = specials[i % 4];
        in.right[(i * 7) % in.right.size()] = specials[(i + 1) % 4];
    }
    ProcessingCore core;
    ASSERT_TRUE(core.prepare(48000.0, 512));
    RunRecorder recorder;
    core.setStageRunListener(&recorder);
    Stereo out;
    processAll(core, in, out, 512, 1.0);
    for (const auto& run : recorder.runs) {
        // Both comparisons are false for NaN, so a NaN amount fails here, which a test for values
        // outside the range would let through.
        ASSERT_TRUE(run.autoAmount >= 0.0 && run.autoAmount <= 1.0);
    }
    EXPECT_TRUE(std::isfinite(core.heldAmount()));
    EXPECT_LE(core.heldAmount(), 0.6);
}

TEST(ProcessingCore, PerBlockCallsStayRealtimeSafe) {
    for (const double rate : {22050.0, 44100.0, 96000.0, 384000.0}) {
        ProcessingCore core;
        ASSERT_TRUE(core.prepare(rate, 4096));
        const Stereo in = risingAndFalling(rate, 1.2);
        std::vector<float> outL(in.left.size()), outR(in.right.size());
        // Mixes single samples, blocks below the chunk limit of 2048, one equal to it and one
        // above it, so both the splitting and the short paths are watched.
        const int blocks[] = {1, 64, 480, 2048, 4096, 333};
        // Created after the core and all buffers, so that their allocations are not counted. From
        // here to counts() the loop must do nothing that allocates.
        test::RealtimeWatch watch;
        std::size_t at = 0;
        for (int round = 0; at < in.left.size(); ++round) {
            const int n = static_cast<int>(
                std::min<std::size_t>(static_cast<std::size_t>(blocks[round % 6]), in.left.size() - at));
            core.process({&in.left[at], &in.right[at]}, {&outL[at], &outR[at]}, n, round % 3 == 0 ? 1.0 : 0.5);
            at += static_cast<std::size_t>(n);
            // At 44100 Hz the 52920 samples last beyond this round, so reset() falls inside the
            // watched stretch and is held to the same rules as process().
            if (round == 40) core.reset();
        }
        // Read before the first check, since the test framework may itself allocate or lock while
        // it reports.
        const auto counts = watch.counts();
        EXPECT_EQ(counts.allocations, 0) << rate;
        EXPECT_EQ(counts.locks, 0) << rate;
        EXPECT_EQ(counts.syscalls, 0) << rate;
    }
}

} // namespace
} // namespace tovin
