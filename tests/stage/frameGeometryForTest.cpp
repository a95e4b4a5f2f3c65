#include "stage/frameGeometryFor.h"

#include "dsp/spectral/SpectralConfig.h"
#include "stage/StageLimits.h"

#include <cmath>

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
    // The four long-established rates pin the smoothing coefficient to its published digits; the
    // others follow the frame rule (the frame nearest 43 ms) and binScale's formula.
    const Case cases[] = {
        {44100.0, 2048, 512, 2049.0f, 0.7176928f},      {48000.0, 2048, 512, 2049.0f, 0.7372989f},
        {88200.0, 4096, 1024, 2048.5f, 0.7176928f},     {96000.0, 4096, 1024, 2048.5f, 0.7372989f},
        {22050.0, 1024, 256, 2050.0f, 0.7176928f},      {32000.0, 1024, 256, 2050.0f, 0.7956694f},
        {176400.0, 8192, 2048, 2048.25f, 0.7176928f},   {192000.0, 8192, 2048, 2048.25f, 0.7372989f},
        {352800.0, 16384, 4096, 2048.125f, 0.7176928f}, {384000.0, 16384, 4096, 2048.125f, 0.7372989f},
    };
    for (const Case& c : cases) {
        const AssetGeometry g = frameGeometryFor(c.rate, 777);
        EXPECT_EQ(g.sampleRate, c.rate);
        EXPECT_EQ(g.windowLength, c.frameSize) << c.rate;
        EXPECT_EQ(g.fftSize, 2 * c.frameSize) << c.rate;
        EXPECT_EQ(g.hopSize, c.hop) << c.rate;
        EXPECT_EQ(g.overlap, 4u);
        EXPECT_EQ(g.binScale, c.binScale) << c.rate;
        EXPECT_EQ(g.designOversampling, 4u);
        EXPECT_EQ(g.transformRatio, 2u);
        EXPECT_EQ(g.channels, 2u);
        EXPECT_EQ(g.maxBlockSize, 777u);
        EXPECT_EQ(g.firstFrameOffset, 0u);
        EXPECT_NEAR(hopSmoothingCoefficient(c.rate, g.hopSize), c.smoothingCoef, 1e-7f) << c.rate;
        // The same value read as a function of the bin spacing, rate / transformSize: a 35 ms time
        // constant per hop is exp(-(25/7) / spacing) when the hop is an eighth of the transform.
        const double binSpacingHz = c.rate / static_cast<double>(g.fftSize);
        EXPECT_EQ(hopSmoothingCoefficient(c.rate, g.hopSize),
                  static_cast<float>(std::exp(-(25.0 / 7.0) / binSpacingHz)))
            << c.rate;
    }
}

// Each supported rate's frame lasts about as long as the 48 kHz one (43 ms): within a third of it
// either way, and no other power of two would come nearer.
TEST(FrameGeometryFor, EverySupportedRateGetsTheFrameNearest43Ms) {
    const double referenceSeconds = 2048.0 / 48000.0;
    for (const double rate : supportedSampleRates) {
        const AssetGeometry g = frameGeometryFor(rate, 512);
        const double seconds = static_cast<double>(g.windowLength) / rate;
        EXPECT_NEAR(seconds, referenceSeconds, referenceSeconds / 3.0) << rate;
        for (const double other :
             {0.5 * static_cast<double>(g.windowLength), 2.0 * static_cast<double>(g.windowLength)}) {
            EXPECT_GT(std::abs(other / rate - referenceSeconds), std::abs(seconds - referenceSeconds)) << rate;
        }
        EXPECT_LE(g.fftSize, maxSpectralFftSize) << rate;
    }
}

} // namespace
} // namespace tovin
