// The engine's view of the assets, and the two kernels wired into it.

#include "stage/AssetsHandOver.h"
#include "stage/SpectralKernels.h"

#include "tests/stage/AssetsFixture.h"
#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tovin {
namespace {

TEST(AssetsHandOver, ConfigAndTablesComeFromTheAssets) {
    // 96000 selects the long frame, and 777 differs from the fixture's default of 2048, so the
    // block size checked below must have come through from this call.
    const AssetGeometry geometry = test::preparedGeometry(96000.0, 777);
    std::unique_ptr<ResonanceAssets> assets;
    ASSERT_EQ(
        buildAssets(geometry, test::preparedParams(), test::defaultBands(), test::zeroInputCurve(geometry), assets),
        AssetsStatus::ok);
    SpectralControls initial;
    // A value unlike the prepared 9.0 shows that the controls in the config come from `initial`
    // and not from the parameters the assets were built with.
    initial.detectorLevel = 123.0f;
    initial.depth = {1.0f, 1.0f};
    const EngineHandOver h = handOver(*assets, initial);

    EXPECT_EQ(h.config.channels, 2u);
    EXPECT_EQ(h.config.windowLength, 4096u);
    EXPECT_EQ(h.config.fftSize, 8192u);
    EXPECT_EQ(h.config.hopSize, 1024u);
    EXPECT_EQ(h.config.maxBlockSize, 777u);
    EXPECT_EQ(h.config.overlapAddGain, assets->overlapAddGain);
    EXPECT_EQ(h.config.windowMode, 1u);
    EXPECT_EQ(h.config.firstFrameOffset, 0u);
    EXPECT_EQ(h.config.sampleRate, 96000.0);
    EXPECT_EQ(h.config.overlap, 4u);
    EXPECT_EQ(h.config.smoothingPasses, 2u);
    EXPECT_EQ(h.config.controls.detectorLevel, 123.0f);
    EXPECT_NE(h.config.magnitudeKernel, nullptr);
    EXPECT_NE(h.config.multiplyAddKernel, nullptr);
    EXPECT_EQ(h.config.frameObserver, nullptr);

    // Addresses are compared, not contents: the tables must point into the assets' own storage.
    // The assets therefore have to outlive the hand-over and anything that reads its tables.
    EXPECT_EQ(h.tables.analysisWindow.data(), assets->analysisWindow.data());
    EXPECT_EQ(h.tables.truncationWindow.data(), assets->truncationWindow.data());
    EXPECT_TRUE(h.tables.synthesisWindow.empty());
    EXPECT_EQ(h.tables.detailSmoothing.data(), assets->detailSmoothing.data());
    EXPECT_EQ(h.tables.envelopeSmoothing.data(), assets->envelopeSmoothing.data());
    EXPECT_EQ(h.tables.attack.data(), assets->attack.data());
    EXPECT_EQ(h.tables.release.data(), assets->release.data());
    EXPECT_EQ(h.tables.binExponent.data(), assets->binExponent.data());
    EXPECT_EQ(h.tables.binWeight.data(), assets->binWeight.data());
    EXPECT_EQ(h.tables.channelWeight[0].data(), assets->channelWeight[0].data());
    EXPECT_EQ(h.tables.channelWeight[1].data(), assets->channelWeight[1].data());

    // What the engine will check of them.
    const std::size_t bins = h.config.fftSize / 2 + 1;
    // This table is one entry shorter than the bin count: 4096 against 4097.
    EXPECT_EQ(h.tables.truncationWindow.size(), h.config.fftSize / 2);
    EXPECT_TRUE(resonanceTablesValid({h.tables.detailSmoothing, h.tables.envelopeSmoothing, h.tables.attack,
                                      h.tables.release, h.tables.binExponent, h.tables.binWeight},
                                     bins));
    EXPECT_TRUE(weightsValid(h.tables.channelWeight[0], bins));
    EXPECT_TRUE(weightsValid(h.tables.channelWeight[1], bins));
    EXPECT_EQ(checkSpectralConfig(h.config), EngineStatus::ok);
}

TEST(SpectralKernels, MagnitudeIsTheHypotenuse) {
    // The last pair guards the range: 1e30 squared is 1e60, far beyond the float limit of about
    // 3.4e38, so squaring in float would give infinity.
    const std::vector<std::complex<float>> in{{3.0f, 4.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {1e30f, 1e30f}};
    std::vector<float> out(4, -1.0f);
    {
        // The inner scope keeps the watch to the kernel call, so the vector the test allocates
        // further down is not counted.
        test::RealtimeWatch watch;
        ASSERT_TRUE(magnitudeKernel(in, out, nullptr));
        EXPECT_TRUE(watch.counts().clean());
    }
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 1.4142135e30f); // no overflow in the squares

    // An output of the wrong length is refused before anything is written, so the -1 filling must
    // survive.
    std::vector<float> shortOut(3, -1.0f);
    EXPECT_FALSE(magnitudeKernel(in, shortOut, nullptr));
    EXPECT_EQ(shortOut, std::vector<float>(3, -1.0f));
}

// Each product is added to what `c` already holds: 1 + 1 * 4 = 5, 1 + 2 * 0.5 = 2 and 1 - 3 * 2 =
// -5. These values are exact in float, so plain equality is enough.
TEST(SpectralKernels, MultiplyAddAccumulates) {
    const std::vector<float> a{1.0f, 2.0f, -3.0f};
    const std::vector<float> b{4.0f, 0.5f, 2.0f};
    std::vector<float> c{1.0f, 1.0f, 1.0f};
    {
        test::RealtimeWatch watch;
        ASSERT_TRUE(multiplyAddKernel(a, b, c, nullptr));
        EXPECT_TRUE(watch.counts().clean());
    }
    EXPECT_EQ(c, (std::vector<float>{5.0f, 2.0f, -5.0f}));

    const std::vector<float> shortB{1.0f, 1.0f};
    std::vector<float> shortC{7.0f, 7.0f};
    // A short input and a short output are each refused. `c` must still hold the earlier sums,
    // which rules out adding the part that would have fitted.
    EXPECT_FALSE(multiplyAddKernel(a, shortB, c, nullptr));
    EXPECT_FALSE(multiplyAddKernel(a, b, shortC, nullptr));
    EXPECT_EQ(c, (std::vector<float>{5.0f, 2.0f, -5.0f}));
}

} // namespace
} // namespace tovin
