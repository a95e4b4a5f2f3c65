#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tovin {
namespace {

TEST(ZeroPhaseSmooth, RunsForwardsThenBackwards) {
    // Hand-worked: pairs (0.5, -0.5) on an impulse at bin 1 of four.
    std::vector<float> y{0.0f, 1.0f, 0.0f, 0.0f};
    const std::vector<SmoothingPair> pairs(4, {0.5f, -0.5f});
    // forward: 0, 0.5, 0.25, 0.125; backward from the last: 0.125, 0.1875, 0.34375, 0.171875
    const std::vector<float> expected{0.171875f, 0.34375f, 0.1875f, 0.125f};
    std::vector<float> blocked = y;
    zeroPhaseSmooth(y, pairs);
    EXPECT_EQ(y, expected);
    // Every product and sum is exact here, so the blocked sweeps must land on the same values.
    ZeroPhaseSmoother smoother;
    smoother.prepare(4);
    ASSERT_TRUE(smoother.setPairs(pairs));
    smoother.smooth(blocked);
    EXPECT_EQ(blocked, expected);

    // A length mismatch leaves the values alone; the two-span form matches two single calls.
    std::vector<float> z{1.0f, 2.0f, 3.0f};
    zeroPhaseSmooth(z, pairs);
    EXPECT_EQ(z, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<SmoothingPair> varied(300);
    std::vector<float> a(300), b(300);
    for (std::size_t i = 0; i < 300; ++i) {
        const float d = u(rng);
        varied[i] = {1.0f - d, -d};
        a[i] = u(rng);
        b[i] = u(rng);
    }
    std::vector<float> a1 = a, b1 = b;
    zeroPhaseSmooth(a1, varied);
    zeroPhaseSmooth(b1, varied);
    zeroPhaseSmooth2(a, b, varied);
    EXPECT_EQ(a, a1);
    EXPECT_EQ(b, b1);
}

struct RandomCase {
    std::vector<SmoothingPair> pairs;
    std::vector<float> values;
};

RandomCase randomCase(std::size_t length, bool mixedSigns, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    RandomCase c{std::vector<SmoothingPair>(length), std::vector<float>(length)};
    for (std::size_t i = 0; i < length; ++i) {
        // Poles up to 0.99 and the odd bin with no feedback at all.
        const float d = i % 37 == 5 ? 0.0f : 0.99f * u(rng);
        c.pairs[i] = {1.0f - d, -d};
        c.values[i] = mixedSigns ? u(rng) - 0.5f : 100.0f * u(rng);
    }
    return c;
}

// The blocked sweeps group the sums differently, so each bin may differ from the step-by-step
// recurrence by rounding: a few units in the last place of the sum of the magnitudes that flow
// into it (the same smoothing of |y|). A coefficient taken from the wrong bin or block, a missed
// carry or a mishandled tail is off by far more.
TEST(ZeroPhaseSmoother, FollowsTheStepByStepRecurrence) {
    std::mt19937 rng(11);
    // Lengths around the four-bin blocks on both sweeps, and the engine's two bin counts.
    for (const std::size_t length : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 2049u, 4097u}) {
        for (const bool mixed : {false, true}) {
            const RandomCase c = randomCase(length, mixed, rng);
            std::vector<float> expected = c.values, blocked = c.values, scale(length);
            std::transform(c.values.begin(), c.values.end(), scale.begin(), [](float v) { return std::fabs(v); });
            zeroPhaseSmooth(expected, c.pairs);
            zeroPhaseSmooth(scale, c.pairs);
            ZeroPhaseSmoother smoother;
            smoother.prepare(length);
            ASSERT_TRUE(smoother.setPairs(c.pairs));
            smoother.smooth(blocked);
            double worst = 0.0;
            for (std::size_t i = 0; i < length; ++i) {
                worst = std::max(worst, std::fabs(static_cast<double>(blocked[i]) - expected[i]) / scale[i]);
            }
            EXPECT_LT(worst, 1e-6) << "length " << length << (mixed ? " mixed signs" : "");
        }
    }
}

TEST(ZeroPhaseSmoother, TwoSpansGiveTheOneSpanResultAndWrongLengthsChangeNothing) {
    std::mt19937 rng(12);
    const RandomCase first = randomCase(2049, false, rng);
    const RandomCase second = randomCase(2049, true, rng);
    ZeroPhaseSmoother smoother;
    smoother.prepare(2049);
    std::vector<float> untouched = first.values;
    smoother.smooth(untouched); // no table yet
    EXPECT_EQ(untouched, first.values);
    EXPECT_FALSE(smoother.setPairs(std::vector<SmoothingPair>(2048)));
    ASSERT_TRUE(smoother.setPairs(first.pairs));

    std::vector<float> a = first.values, b = second.values, a1 = a, b1 = b;
    smoother.smooth(a1);
    smoother.smooth(b1);
    smoother.smooth(a, b);
    EXPECT_EQ(a, a1);
    EXPECT_EQ(b, b1);

    // Side by side in eight lanes (where the processor has AVX2) both spans get the four-lane bits.
    for (const std::size_t length : {1u, 2u, 4u, 5u, 6u, 8u, 9u, 2049u}) {
        const RandomCase c = randomCase(length, true, rng);
        const RandomCase d = randomCase(length, false, rng);
        ZeroPhaseSmoother wide, narrow;
        wide.prepare(length);
        narrow.prepare(length, false);
        ASSERT_FALSE(narrow.usesAvx2());
        ASSERT_TRUE(wide.setPairs(c.pairs) && narrow.setPairs(c.pairs));
        std::vector<float> x = c.values, y = d.values, x1 = x, y1 = y;
        wide.smooth(x, y);
        narrow.smooth(x1, y1);
        EXPECT_EQ(x, x1) << "length " << length;
        EXPECT_EQ(y, y1) << "length " << length;
    }

    std::vector<float> shorter(2048, 1.0f);
    smoother.smooth(shorter);
    smoother.smooth(a, shorter);
    EXPECT_EQ(shorter, std::vector<float>(2048, 1.0f));
    EXPECT_EQ(a, a1);
}

} // namespace
} // namespace tovin
