/*
 * Checks that the frame and hop grow with the sample rate while the ratios between them stay
 * fixed, and that the caller's block limit is passed through unchanged.
 */
#include "stage/frameGeometryFor.h"

#include <gtest/gtest.h>

namespace tovin {
namespace {

TEST(FrameGeometryFor, PicksTheFrameForEachRate) {
    struct Case {
        double rate;
        std::uint64_t frameSize;
        std::uint64_t hop;
        float binScale;
        float smoothingCoef;
    };
    // The smoothing coefficient depends on the hop's duration: 512 / 44100 and 1024 / 88200 are
    // both 11.6 ms, so those rates share one value, as do 48 and 96 kHz.
    const Case cases[] = {
        {44100.0, 2048, 512, 2049.0f, 0.7176928f},
        {48000.0, 2048, 512, 2049.0f, 0.7372989f},
        {88200.0, 4096, 1024, 2048.5f, 0.7176928f},
        {96000.0, 4096, 1024, 2048.5f, 0.7372989f},
    };
    for (const Case& c : cases) {
        const FrameGeometry g = frameGeometryFor(c.rate, 777);
        EXPECT_EQ(g.sampleRate, c.rate);
        EXPECT_EQ(g.frameSize, c.frameSize) << c.rate;
        EXPECT_EQ(g.transformSize, 2 * c.frameSize) << c.rate;
        EXPECT_EQ(g.hop, c.hop) << c.rate;
        EXPECT_EQ(g.overlap, 4u);
        EXPECT_EQ(g.binScale, c.binScale) << c.rate;
        EXPECT_EQ(g.designOversampling, 4u);
        EXPECT_EQ(g.transformRatio, 2u);
        EXPECT_EQ(g.channels, 2u);
        EXPECT_EQ(g.maxBlock, 777u);
        EXPECT_EQ(g.firstFrameOffset, 0u);
        EXPECT_NEAR(hopSmoothingCoefficient(c.rate, g.hop), c.smoothingCoef, 1e-7f) << c.rate;
    }
}

} // namespace
} // namespace tovin
