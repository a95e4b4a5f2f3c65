// What a render removed, from known inputs and outputs: the level of the difference, the share of
// the file it covers, the -60 dB line between changed and unchanged, and the alignment of an
// output that kept the latency.

#include "tools/render/RemovalMeter.h"

#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace tovin::render {
namespace {

constexpr double rate = 48000.0;

// Feeds a stereo input and the output a function makes of each sample, in blocks as the render
// loop does, the output `lead` frames late.
Removal measure(std::size_t frames, const std::function<double(std::size_t frame, double in)>& effect,
                std::int64_t lead = 0, std::size_t block = 512) {
    std::vector<double> input(2 * frames), output(2 * (frames + static_cast<std::size_t>(lead)), 0.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double in = 0.5 * std::sin(2.0 * std::numbers::pi * 997.0 * static_cast<double>(i) / rate);
        input[2 * i] = in;
        input[2 * i + 1] = -in;
        output[2 * (i + static_cast<std::size_t>(lead))] = effect(i, in);
        output[2 * (i + static_cast<std::size_t>(lead)) + 1] = effect(i, -in);
    }
    RemovalMeter meter(2, rate, lead, lead + static_cast<std::int64_t>(block), static_cast<std::int64_t>(frames));
    for (std::size_t at = 0; at < output.size() / 2; at += block) {
        const std::size_t inputCount = at < frames ? std::min(block, frames - at) : 0;
        meter.input(std::span<const double>(input.data() + 2 * at, 2 * inputCount));
        const std::size_t outputCount = std::min(block, output.size() / 2 - at);
        meter.output(std::span<const double>(output.data() + 2 * at, 2 * outputCount));
    }
    return meter.result();
}

TEST(RemovalMeter, GivesTheLevelAndTheShareOfWhatWasTakenAway) {
    constexpr std::size_t frames = 48000;
    struct Case {
        std::function<double(std::size_t, double)> effect;
        std::int64_t lead;
        bool changed;
        double removedDb;
        double share;
        const char* label;
    };
    const Case cases[] = {
        {[](std::size_t, double in) { return in; }, 0, false, -200.0, 0.0, "untouched"},
        {[](std::size_t, double in) { return in; }, 6144, false, -200.0, 0.0, "untouched, output kept its latency"},
        {[](std::size_t, double in) { return 0.5 * in; }, 0, true, -6.02, 1.0, "halved"},
        {[](std::size_t, double in) { return 0.5 * in; }, 6144, true, -6.02, 1.0, "halved, aligned past the latency"},
        {[](std::size_t, double) { return 0.0; }, 0, true, 0.0, 1.0, "silenced"},
        {[](std::size_t i, double in) { return i < frames / 2 ? in : 0.0; }, 0, true, -3.01, 0.5,
         "second half silenced"},
        {[](std::size_t, double in) { return in * (1.0 - 1e-4); }, 0, false, -80.0, 0.0, "-80 dB: below the line"},
        {[](std::size_t, double in) { return in * (1.0 - 2e-3); }, 0, true, -53.98, 1.0, "-54 dB: above it"},
    };
    for (const Case& c : cases) {
        const Removal removal = measure(frames, c.effect, c.lead);
        EXPECT_EQ(removal.changed, c.changed) << c.label;
        EXPECT_NEAR(removal.removedDb, c.removedDb, 0.05) << c.label;
        EXPECT_NEAR(removal.changedShare, c.share, 0.01) << c.label;
    }
}

TEST(RemovalMeter, FeedingTouchesNoHeapNorLock) {
    // Sized for a second; fed two, so the windows past the header's length take the last one's place.
    RemovalMeter meter(2, rate, 0, 512 + 6144, 48000);
    std::vector<float> block(2 * 512, 0.25f), quieter(2 * 512, 0.125f);
    {
        const test::RealtimeWatch watch;
        for (int i = 0; i < 2 * 48000 / 512; ++i) {
            meter.input(std::span<const float>(block));
            if (i >= 12) meter.output(std::span<const float>(quieter)); // the latency's worth of blocks late
        }
        EXPECT_TRUE(watch.counts().clean())
            << watch.counts().allocations << " allocations, " << watch.counts().locks << " locks";
    }
    const Removal removal = meter.result();
    EXPECT_NEAR(removal.removedDb, -6.02, 0.01);
    EXPECT_NEAR(removal.changedShare, 1.0, 1e-9);
}

TEST(RemovalMeter, NothingFedMeansNothingChanged) {
    const RemovalMeter meter(2, rate, 0, 512, 0);
    const Removal removal = meter.result();
    EXPECT_FALSE(removal.changed);
    EXPECT_EQ(removal.changedShare, 0.0);
}

} // namespace
} // namespace tovin::render
