// Q to bandwidth, band edges with their clamps, and the bin grid.

#include "stage/curves/BandEdges.h"
#include "stage/curves/BinFrequencies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tovin {
namespace {

// The bandwidth in octaves is 2 * asinh(1 / (2q)) / ln 2; for q = 1 that is 2 * 0.4812 / 0.6931 =
// 1.3885. The loop scales its tolerance with the result, which shrinks as q grows.
TEST(OctaveBandwidth, MatchesTheAsinhForm) {
    EXPECT_NEAR(octaveBandwidth(1.0f), 1.3885f, 1e-4f);
    for (const float q : {0.1f, 0.707f, 2.0f, 10.0f}) {
        const double expected = 2.0 * std::asinh(1.0 / (2.0 * q)) / std::log(2.0);
        EXPECT_NEAR(octaveBandwidth(q), expected, 1e-4 * expected) << "q " << q;
    }
}

struct EdgeCase {
    float frequency;
    float q;
    float designRate;
    float lowerHz;
    float upperHz;
    float toleranceHz;
};

class Edges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(Edges, LowerAndUpper) {
    const EdgeCase& c = GetParam();
    const BandEdges edges = bandEdges(c.frequency, c.q, c.designRate);
    EXPECT_NEAR(edges.lowerHz, c.lowerHz, c.toleranceHz);
    EXPECT_NEAR(edges.upperHz, c.upperHz, c.toleranceHz);
    // The factor is half the bandwidth as a frequency ratio. It must stay unclamped even when the
    // upper edge is cut off.
    EXPECT_NEAR(edges.factor, std::exp2(edges.bandwidthOctaves / 2.0f), 1e-6f);
}

// For q = 1 the factor is 1.618, giving 1000 / 1.618 = 618 and 1000 * 1.618 = 1618. At 80 kHz the
// upper edge would be 129443 Hz and is held at 96000.
INSTANTIATE_TEST_SUITE_P(Cases, Edges,
                         ::testing::Values(EdgeCase{1000.0f, 1.0f, 192000.0f, 618.0f, 1618.0f, 0.05f},
                                           // The upper edge stops at the design Nyquist.
                                           EdgeCase{80000.0f, 1.0f, 192000.0f, 49442.7f, 96000.0f, 1.0f},
                                           // A very wide band reaches about a decade either side.
                                           EdgeCase{20.0f, 0.1f, 192000.0f, 1.9804f, 201.98f, 0.01f}));

TEST(BinFrequencies, LastBinSitsJustBelowNyquist) {
    // The spacing is Nyquist divided by the number of bins, 24000 / 2049 = 11.71 Hz, so the last
    // of the 2049 bins lands at 23988.3 Hz.
    std::vector<float> hz(2049);
    binFrequencies(48000.0, hz);
    EXPECT_EQ(hz[0], 0.0f);
    EXPECT_NEAR(hz[1], 24000.0f / 2049.0f, 1e-4f);
    EXPECT_NEAR(hz[2048], 24000.0f * 2048.0f / 2049.0f, 1e-2f);
    EXPECT_LT(hz[2048], 24000.0f);
}

} // namespace
} // namespace tovin
