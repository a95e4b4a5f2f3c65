#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tovin {
namespace {

TEST(ZeroPhaseSmooth, RunsForwardsThenBackwards) {
    // Hand-worked: pairs (0.5, -0.5) on an impulse at bin 1 of four.
    std::vector<float> y{0.0f, 1.0f, 0.0f, 0.0f};
    const std::vector<SmoothingPair> pairs(4, {0.5f, -0.5f});
    zeroPhaseSmooth(y, pairs);
    // forward: 0, 0.5, 0.25, 0.125; backward from the last: 0.125, 0.1875, 0.34375, 0.171875
    const std::vector<float> expected{0.171875f, 0.34375f, 0.1875f, 0.125f};
    EXPECT_EQ(y, expected);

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

} // namespace
} // namespace tovin
