/*
 * Checks the resampler that brings stereo input at the supported rates to 48 kHz. One table of
 * expected geometries drives most tests: they verify the filter's layout and phase sums, then the
 * timing and accuracy of a resampled sine, the reset and the batched path. The 48 kHz case has a
 * single tap and passes samples straight through, which lets the input cleaning be seen without
 * any filtering. Frames follow a push, outputReady, produce cycle, and one push may yield none,
 * one or several.
 */
#include "dsp/core/AnalysisResampler.h"

#include "dsp/simd/CpuFeatures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace tovin {
namespace {

struct GeometryCase {
    double rate;
    int phases;
    int halfLength;
    int taps;
    double cutoffHz;
};

// A single phase has 2d + 1 taps, as 2 x 64 + 1 = 129 at 96 kHz; several phases need one more for
// the fractional position, as 2 x 30 + 2 = 62 at 44.1 kHz. The cutoff is 0.46875 times the lower
// of the input rate and 48000, except at 48 kHz, which has no filter and holds 0.
constexpr GeometryCase geometryCases[] = {
    {44100.0, 160, 30, 62, 20671.875},
    {48000.0, 1, 0, 1, 0.0},
    {88200.0, 80, 59, 120, 22500.0},
    {96000.0, 1, 64, 129, 22500.0},
    // The same rules at the other supported rates: phases 48000 / gcd, d = ceil(64 x rate / 96000).
    {22050.0, 320, 15, 32, 10335.9375},
    {32000.0, 3, 22, 46, 15000.0},
    {176400.0, 40, 118, 238, 22500.0},
    {192000.0, 1, 128, 257, 22500.0},
    {352800.0, 20, 236, 474, 22500.0},
    {384000.0, 1, 256, 513, 22500.0},
};

TEST(AnalysisResampler, GeometryPerRate) {
    for (const auto& c : geometryCases) {
        const auto g = AnalysisResampler::geometryFor(c.rate);
        ASSERT_TRUE(g) << c.rate;
        EXPECT_EQ(g->phases, c.phases) << c.rate;
        EXPECT_EQ(g->halfLength, c.halfLength) << c.rate;
        EXPECT_EQ(g->taps, c.taps) << c.rate;
        EXPECT_DOUBLE_EQ(g->cutoffHz, c.cutoffHz) << c.rate;
    }
    // A rate must match exactly: 44099.99 is refused rather than rounded to 44100. The static
    // query answers with an empty result where the constructor throws.
    for (const double rate : {16000.0, 44099.99, 0.0, -48000.0, 768000.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(AnalysisResampler::geometryFor(rate)) << rate;
        EXPECT_THROW(AnalysisResampler{rate}, std::invalid_argument) << rate;
    }
}

// The phases take turns as the fractional position moves, so unequal tap sums would turn a
// constant input into a ripple.
TEST(AnalysisResampler, EveryPhaseHasUnityGainAtDc) {
    for (const auto& c : geometryCases) {
        const AnalysisResampler resampler(c.rate);
        for (int j = 0; j < c.phases; ++j) {
            const auto phase = resampler.phase(j);
            ASSERT_EQ(static_cast<int>(phase.size()), c.taps);
            EXPECT_NEAR(std::accumulate(phase.begin(), phase.end(), 0.0), 1.0, 1e-13) << c.rate << " phase " << j;
        }
    }
}

TEST(AnalysisResampler, NinetySixKilohertzPhaseIsSymmetricAroundItsCentre) {
    const AnalysisResampler resampler(96000.0);
    const auto phase = resampler.phase(0);
    // The centre tap lies close to that of an ideal low-pass, 2 x 22500 / 96000 = 0.46875.
    EXPECT_NEAR(phase[64], 0.46875075573769, 1e-13);
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(phase[static_cast<std::size_t>(k)], phase[static_cast<std::size_t>(128 - k)], 1e-16);
}

TEST(AnalysisResampler, FortyEightKilohertzIsAPlainCopy) {
    AnalysisResampler resampler(48000.0);
    for (int i = 0; i < 1000; ++i) {
        const double l = std::sin(0.37 * i) * 0.9 + 1e-7 * i;
        const double r = std::cos(1.91 * i) * 0.4;
        resampler.push(l, r);
        ASSERT_TRUE(resampler.outputReady());
        const auto y = resampler.produce();
        // Exact equality is intended, since even a multiplication by a rounded coefficient would
        // alter some of these values.
        ASSERT_EQ(y[0], l) << i;
        ASSERT_EQ(y[1], r) << i;
        ASSERT_FALSE(resampler.outputReady());
    }
}

TEST(AnalysisResampler, SanitisesInput) {
    AnalysisResampler resampler(48000.0);
    // Each pair is an input and the output it must give: non-finite samples become 0, and finite
    // ones are limited to +/-1e6.
    const double cases[][2] = {
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {std::numeric_limits<double>::infinity(), 0.0},
        {-std::numeric_limits<double>::infinity(), 0.0},
        {1e9, 1e6},
        {-2e6, -1e6},
        {0.25, 0.25},
    };
    for (const auto& c : cases) {
        resampler.push(c[0], c[0]);
        const auto y = resampler.produce();
        EXPECT_EQ(y[0], c[1]) << c[0];
        EXPECT_EQ(y[1], c[1]) << c[0];
    }
}

// A 1 kHz sine arrives at 48 kHz at the right frequency, lagging by exactly d input samples; the
// number of outputs follows the rate ratio exactly (no drift of the fractional position).
TEST(AnalysisResampler, SineArrivesAt48kHzWithLagOfHalfLength) {
    constexpr double toneHz = 1000.0;
    for (const auto& c : geometryCases) {
        AnalysisResampler resampler(c.rate);
        const int inputs = static_cast<int>(c.rate) * 3 + 17;
        std::vector<double> left, right;
        for (int i = 0; i < inputs; ++i) {
            const double x = std::sin(2.0 * std::numbers::pi * toneHz * i / c.rate);
            resampler.push(x, -0.5 * x);
            // Below 48 kHz one push can make several frames ready, up to three at 22.05 kHz, so an
            // if would leave a backlog.
            while (resampler.outputReady()) {
                const auto y = resampler.produce();
                left.push_back(y[0]);
                right.push_back(y[1]);
            }
        }
        // Output k is due once input ceil(k * rate / 48000) has arrived.
        const auto expectedCount = static_cast<std::size_t>(
            static_cast<std::int64_t>(inputs - 1) * 48000 / static_cast<std::int64_t>(c.rate) + 1);
        ASSERT_EQ(left.size(), expectedCount) << c.rate;
        EXPECT_EQ(resampler.outputCount(), static_cast<std::int64_t>(expectedCount));

        double worst = 0.0;
        // The first outputs are skipped because the filter is still filling and cannot match a
        // steady sine; the longest fill, 32 taps at 22.05 kHz, spans about 70 outputs.
        for (std::size_t k = 1000; k < left.size(); ++k) {
            // At 96 kHz output 1000 sits at input 2000 - 64 = 1936.
            const double inputPosition = static_cast<double>(k) * c.rate / 48000.0 - c.halfLength;
            const double expected = std::sin(2.0 * std::numbers::pi * toneHz * inputPosition / c.rate);
            // The right channel carries the tone at -0.5, so adding half the expected value
            // cancels it, and swapped channels would show as a large error.
            worst = std::max({worst, std::abs(left[k] - expected), std::abs(right[k] + 0.5 * expected)});
        }
        // One input sample of lag error would show as up to 0.14 here.
        EXPECT_LT(worst, 1e-4) << c.rate;
    }
}

TEST(AnalysisResampler, ResetForgetsHistory) {
    for (const auto& c : geometryCases) {
        AnalysisResampler resampler(c.rate);
        for (int i = 0; i < 500; ++i) {
            resampler.push(1.0, -1.0);
            while (resampler.outputReady()) resampler.produce();
        }
        resampler.reset();
        EXPECT_EQ(resampler.outputCount(), 0);
        resampler.push(0.0, 0.0);
        // The very first push must yield a frame again, which shows that the fractional position
        // has restarted along with the history.
        ASSERT_TRUE(resampler.outputReady()) << c.rate;
        const auto y = resampler.produce();
        // Any sample left over from the constant input would leak through the taps and make this
        // nonzero.
        EXPECT_EQ(y[0], 0.0) << c.rate;
        EXPECT_EQ(y[1], 0.0) << c.rate;
    }
}

// Computing several frames at once must give what one frame at a time gives, bit for bit, and
// say which input made each frame ready; groups of pushes of every size up to the core's, pushed
// one frame at a time on one side and as one block on the other.
TEST(AnalysisResampler, BatchedFramesEqualSingleFrames) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Both widths of the batched sums: two frames per vector with AVX2, one without.
    for (const bool baselineOnly : {false, true})
        for (const auto& c : geometryCases) {
            // The override surrounds just the two constructors, so the test relies on the width
            // being chosen there. It is lifted at once because a failed ASSERT returns early and
            // would otherwise leave it set for later tests.
            cpu::useBaselineOnly(baselineOnly);
            AnalysisResampler single(c.rate);
            AnalysisResampler batched(c.rate);
            cpu::useBaselineOnly(false);
            std::vector<std::array<double, 2>> frames(AnalysisResampler::maxBatch);
            std::vector<std::int64_t> readyAt(AnalysisResampler::maxBatch);
            std::int64_t pushed = 0;
            for (int round = 0; round < 400; ++round) {
                // Sizes run 1 to 16 and repeat 25 times, so groups begin at many different
                // fractional positions.
                const int group = 1 + round % 16;
                std::vector<std::array<double, 2>> expected;
                std::vector<std::int64_t> expectedReadyAt;
                // The batched side takes each group as one block, a non-finite sample now and then.
                std::vector<float> left(static_cast<std::size_t>(group)), right(left.size());
                for (int i = 0; i < group; ++i, ++pushed) {
                    const auto l = static_cast<float>(uniform(rng));
                    // The period of 37 shares no factor with the 136 pushes of a size cycle, so
                    // the NaN moves through the groups. It must come out cleaned on both sides, as
                    // NaN never compares equal.
                    const float r = pushed % 37 == 5 ? std::numeric_limits<float>::quiet_NaN()
                                                     : static_cast<float>(uniform(rng));
                    left[static_cast<std::size_t>(i)] = l;
                    right[static_cast<std::size_t>(i)] = r;
                    single.push(l, r);
                    while (single.outputReady()) {
                        expected.push_back(single.produce());
                        // The index counts on across groups, so readyAt must refer to all input
                        // since construction and not to the current block.
                        expectedReadyAt.push_back(pushed);
                    }
                }
                batched.push(left.data(), right.data(), left.size());
                const std::size_t made = batched.produceReady(frames, readyAt);
                ASSERT_EQ(made, expected.size()) << c.rate << " round " << round;
                // One call has to drain the whole group: at 22.05 kHz, 16 pushes can make as many
                // as 35 frames.
                ASSERT_FALSE(batched.outputReady());
                for (std::size_t i = 0; i < made; ++i) {
                    ASSERT_EQ(frames[i][0], expected[i][0]) << c.rate << " round " << round << " frame " << i;
                    ASSERT_EQ(frames[i][1], expected[i][1]) << c.rate << " round " << round << " frame " << i;
                    ASSERT_EQ(readyAt[i], expectedReadyAt[i]) << c.rate << " round " << round << " frame " << i;
                }
            }
        }
}

} // namespace
} // namespace tovin
