// The loudness weighting over the bin grid of a 2048-sample frame at 48 kHz.

#include "stage/curves/LoudnessCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tovin {
namespace {

constexpr std::size_t bins = 2049;

TEST(LoudnessCurve, ValuesOnTheBinGridWithZeroAngles) {
    const std::vector<float> angles(bins, 0.0f); // the presence bell is exactly 1 at angle 0
    std::vector<float> out(bins, -1.0f);
    ASSERT_TRUE(loudnessCurve(48000.0, angles, out));
    struct Point {
        std::size_t bin;
        float expected;
    };
    for (const Point p : {Point{0, 0.0f}, Point{1, 0.01142f}, Point{100, 0.5902f}, Point{1000, 2.878f},
                          Point{2048, 3.899f}})
        EXPECT_NEAR(out[p.bin], p.expected, 1e-3f * std::max(1.0f, p.expected)) << "bin " << p.bin;
}

TEST(LoudnessCurve, PresenceBellFollowsTheAngles) {
    // At the bell's own centre angle its gain is the full 3.
    const float centre = static_cast<float>(2.0 * std::numbers::pi * 8000.0 / 48000.0);
    std::vector<float> flat(bins, 0.0f);
    std::vector<float> centred(bins, centre);
    std::vector<float> base(bins), weighted(bins);
    ASSERT_TRUE(loudnessCurve(48000.0, flat, base));
    ASSERT_TRUE(loudnessCurve(48000.0, centred, weighted));
    EXPECT_EQ(weighted[0], 0.0f);
    EXPECT_NEAR(weighted[500] / base[500], 3.0f, 1e-4f);
}

TEST(LoudnessCurve, LengthMismatchWritesNothing) {
    const std::vector<float> angles(10, 0.0f);
    std::vector<float> out(9, -1.0f);
    EXPECT_FALSE(loudnessCurve(48000.0, angles, out));
    EXPECT_EQ(out, std::vector<float>(9, -1.0f));
}

} // namespace
} // namespace tovin
