// The demo: its signal is the same on every run however it is cut into blocks, and the renderer's
// Auto setting visibly lowers its resonances while leaving the spectrum around them.

#include "tools/render/demo/DemoSignal.h"
#include "tools/render/demo/ResonanceMeter.h"

#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tovin::render::demo {
namespace {

// Renders `total` samples from a signal of its own, so each call starts from the same state and
// two calls differ only in the block size. `right` may be null when the caller wants just the left
// channel. `block` must be above zero, or `at` would never advance.
std::vector<float> generateInBlocks(std::size_t total, std::size_t block, std::vector<float>* right = nullptr) {
    DemoSignal signal;
    std::vector<float> left(total), otherRight(total);
    std::vector<float>& r = right ? *right : otherRight;
    r.resize(total);
    for (std::size_t at = 0; at < total; at += block) {
        // The last block takes what is left: 20000 samples in blocks of 77 are 259 full blocks and
        // one of 57.
        const std::size_t n = std::min(block, total - at);
        signal.generate(std::span(left.data() + at, n), std::span(r.data() + at, n));
    }
    return left;
}

TEST(DemoSignal, IsTheSameWhateverTheBlocks) {
    std::vector<float> rightA, rightB;
    const std::vector<float> a = generateInBlocks(20000, 4800, &rightA);
    const std::vector<float> b = generateInBlocks(20000, 77, &rightB);
    // Compares sample by sample with no tolerance, so even a rounding difference that depended on
    // where a block starts would fail here.
    EXPECT_EQ(a, b);
    EXPECT_EQ(rightA, rightB);
    EXPECT_NE(a, rightA) << "the channels differ";
    float peak = 0.0f;
    for (float s : a) peak = std::max(peak, std::fabs(s));
    EXPECT_LT(peak, 1.0f) << "no clipping in integer files";
    EXPECT_GT(peak, 0.1f);
}

TEST(DemoSignal, AutoLowersTheResonancesAndLeavesTheirSurroundings) {
    test::ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string input = folder.path("input.wav"), output = folder.path("output.wav"),
                      strong = folder.path("strong.wav");
    ASSERT_EQ(test::run(folder, TOVIN_TEST_DEMO_SIGNAL_PATH, {input, "3"}).exitCode, 0);
    ASSERT_EQ(test::render(folder, {"--amount", "Auto", input, output}).exitCode, 0);
    ASSERT_EQ(test::render(folder, {"--amount", "+100", input, strong}).exitCode, 0);

    std::vector<double> frequencies;
    for (const Resonance& r : DemoSignal::resonances) frequencies.push_back(r.frequencyHz);
    std::string error;
    const auto before = ResonanceMeter::measure(input, frequencies, error);
    const auto autoAfter = ResonanceMeter::measure(output, frequencies, error);
    const auto strongAfter = ResonanceMeter::measure(strong, frequencies, error);
    // Stops before the loop dereferences a measurement that is missing.
    ASSERT_TRUE(before && autoAfter && strongAfter) << error;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const ResonanceLevel& in = (*before)[i];
        // A positive drop means the render lowered the peak. Both drops start from the same input
        // level, so they can be compared with each other.
        const double autoDrop = in.peakDb - (*autoAfter)[i].peakDb;
        const double strongDrop = in.peakDb - (*strongAfter)[i].peakDb;
        std::printf("%.0f Hz: stands %.1f dB out; Auto lowers it %.1f dB, +100 %.1f dB\n", in.frequencyHz,
                    in.prominenceDb(), autoDrop, strongDrop);
        EXPECT_GT(in.prominenceDb(), 15.0) << in.frequencyHz << " Hz: the demo has a resonance to show";
        EXPECT_GT(autoDrop, 1.5) << in.frequencyHz << " Hz";
        // If Auto lowers a peak by 3 dB, +100 must lower it by more than 8 dB.
        EXPECT_GT(strongDrop, autoDrop + 5.0) << in.frequencyHz << " Hz: the upper half of the knob goes further";
        // The absolute value catches surroundings that rise as well as ones that fall.
        EXPECT_LT(std::fabs(in.surroundDb - (*autoAfter)[i].surroundDb), 1.0) << in.frequencyHz << " Hz surroundings";
    }
}

} // namespace
} // namespace tovin::render::demo
