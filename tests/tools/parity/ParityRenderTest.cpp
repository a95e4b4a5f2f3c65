// The parity renderer against this platform's bundle: the renderings line up with the reported
// latency and carry the automation to the right samples, so a comparison between platforms
// compares like with like.

#include "tools/parity/ParityCase.h"
#include "tools/parity/ParityRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using tovin::parity::Rendering;

class ParityRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = tovin::host::PluginModule::load(TOVIN_TEST_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
    }

    Rendering render(std::string_view name) {
        const tovin::parity::ParityCase* c = tovin::parity::findParityCase(name);
        EXPECT_NE(c, nullptr) << name;
        Rendering rendering;
        if (!c) return rendering;
        std::string error;
        EXPECT_TRUE(tovin::parity::renderCase(*module, *c, rendering, error)) << name << ": " << error;
        EXPECT_EQ(rendering.input.size(), 2 * std::size_t(rendering.frames)) << name;
        EXPECT_EQ(rendering.output.size(), 2 * std::size_t(rendering.frames)) << name;
        return rendering;
    }

    // Largest |output - input delayed by the latency| over output frames [from, to).
    static double distanceFromDelayedDry(const Rendering& r, std::int32_t from, std::int32_t to) {
        double largest = 0.0;
        for (std::int32_t t = std::max(from, r.latencySamples); t < std::min(to, r.frames); ++t) {
            for (std::size_t c = 0; c < 2; ++c) {
                const double out = r.output[2 * std::size_t(t) + c];
                const double in = r.input[2 * std::size_t(t - r.latencySamples) + c];
                largest = std::max(largest, std::abs(out - in));
            }
        }
        return largest;
    }

    std::unique_ptr<tovin::host::PluginModule> module;
};

TEST_F(ParityRenderTest, FullyDryCasesAreTheInputDelayedByTheReportedLatency) {
    for (std::string_view name : {"noise-dry", "music-dry"}) {
        const Rendering r = render(name);
        EXPECT_GT(r.latencySamples, 0) << name;
        // The signal is not silent, and the first latency frames carry nothing yet.
        EXPECT_GT(*std::max_element(r.input.begin(), r.input.end()), 0.1f) << name;
        EXPECT_LT(distanceFromDelayedDry(r, 0, r.frames), 1e-6) << name;
        for (std::int32_t t = 0; t < std::min(r.latencySamples, r.frames); ++t)
            ASSERT_EQ(r.output[2 * std::size_t(t)], 0.0f) << name << " frame " << t;
    }
}

TEST_F(ParityRenderTest, SweepAndBypassReachTheEffectAtTheirSamples) {
    const Rendering r = render("noise-sweep-bypass");
    for (float s : r.output) ASSERT_TRUE(std::isfinite(s));
    // Automation takes effect in the output about a latency after its offset; the mixer may
    // apply it up to one spectral frame (2048 frames at 48 kHz) earlier than that.
    const std::int32_t signalFrames = r.frames - r.latencySamples;
    const auto at = [&](double fraction) {
        return static_cast<std::int32_t>(fraction * signalFrames) + r.latencySamples;
    };
    constexpr std::int32_t frame = 2048;
    // 50 ms covers any smoothing of the amount; the bypass fade takes 5 ms (240 frames at 48 kHz).
    constexpr std::int32_t settle = 2400;
    constexpr std::int32_t bypassFade = 240;
    struct Stretch {
        const char* label;
        std::int32_t from, to;
        bool dry;
    };
    const Stretch stretches[] = {
        {"amount at full strength", at(0.15), at(0.25), false},
        {"amount fully dry", at(0.4) + settle, at(0.48) - frame, true},
        {"amount back in the upper half", at(0.5) + settle, at(0.6) - frame, false},
        {"bypassed", at(tovin::parity::bypassOnAt) + bypassFade, at(tovin::parity::bypassOffAt) - frame - bypassFade,
         true},
        {"bypass off again", at(tovin::parity::bypassOffAt) + bypassFade, at(1.0), false},
    };
    for (const Stretch& s : stretches) {
        const double distance = distanceFromDelayedDry(r, s.from, s.to);
        // White noise is barely touched even at full strength, but the spectral path is never
        // sample-exact, while the dry path is.
        if (s.dry)
            EXPECT_LT(distance, 1e-7) << s.label;
        else
            EXPECT_GT(distance, 1e-6) << s.label;
    }
}

} // namespace
