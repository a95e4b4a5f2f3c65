/*
 * Checks a spectral gain engine from preparation to streamed audio. The tests build a config and
 * its tables, prepare an engine, feed it a main and a detector signal, and compare the output with
 * the input one latency earlier. A parameterised suite spoils one set-up at a time and expects the
 * code of the first failing step, in the order kernels, geometry, controls, per-bin tables,
 * windows. The streaming tests read a failure twice: as the raw framer result and as the engine
 * status that engineStatusFor maps it to. Stream state carries over between runs, so a test that
 * needs a fresh start on a used engine calls reset.
 */
#include "dsp/spectral/SpectralEngine.h"

#include "dsp/spectral/FftPlan.h"

#include "tests/dsp/spectral/EngineFixture.h"
#include "tests/support/RealtimeWatch.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace tovin {
namespace {

using test::configFor;
using test::runEngine;
using test::TableSet;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Gives one row of samples per channel. The inner call takes the seed before sigma, the reverse of
// the order here, so take care when changing either argument list.
std::vector<std::vector<float>> noise(std::size_t channels, std::size_t length, float sigma, unsigned seed) {
    return test::SeededNoise<float>::normal(seed, sigma).rows(channels, length);
}

// Uses EXPECT_EQ because the ASSERT macros need a function that returns void. A refused
// preparation therefore still returns, with an empty handle, and callers assert that the engine is
// not null before they use it.
std::unique_ptr<SpectralEngine> prepared(const SpectralConfig& config, const TableSet& tables) {
    std::unique_ptr<SpectralEngine> engine;
    EXPECT_EQ(prepareSpectralEngine(engine, config, tables.views()), EngineStatus::ok);
    return engine;
}

// One way to change a valid set-up and the code that preparation must answer with. The label
// becomes part of the test name, so it may hold only letters, digits and underscores and must be
// unique within the list.
struct PrepareCase {
    std::string label;
    // Runs after a good engine has been prepared from the same config and tables, so a case needs
    // to state only what differs from the valid set-up.
    std::function<void(SpectralConfig&, TableSet&)> change;
    EngineStatus expected;
};

class PrepareRejects : public ::testing::TestWithParam<PrepareCase> {};

// Each rule's code, and that the first failing step decides; a refused preparation keeps the
// engine that was in the handle.
TEST_P(PrepareRejects, WithTheRulesCodeAndKeepsTheOldEngine) {
    const PrepareCase& c = GetParam();
    SpectralConfig config = configFor(48000.0);
    TableSet tables(config);
    std::unique_ptr<SpectralEngine> handle = prepared(config, tables);
    // Kept only for comparing addresses. Once a preparation is accepted the old engine may be
    // gone, so this pointer must not be dereferenced.
    const SpectralEngine* before = handle.get();

    c.change(config, tables);
    // The views are taken again after the change, because a case may shorten, clear or replace a
    // table and spans taken earlier would not show that.
    EXPECT_EQ(prepareSpectralEngine(handle, config, tables.views()), c.expected);
    if (c.expected == EngineStatus::ok) {
        // An accepted case promises only that the handle holds an engine, so the address is not
        // compared with the old one.
        EXPECT_NE(handle.get(), nullptr);
    } else {
        EXPECT_EQ(handle.get(), before);
    }
}

// The cases start from the 48 kHz set-up: a window of 2048 samples, a transform of 4096 and a hop
// of 512, so the overlap is 2048 / 512 = 4. Several values sit just past an edge, such as offset
// 513 against the hop of 512. The two extreme sample rates are finite and positive as doubles, but
// divided by the hop they give a frame rate that is too large or too small for a float.
const std::vector<PrepareCase> prepareCases = {
    // Kernels first, even ahead of a broken geometry.
    {"noMagnitudeKernel", [](SpectralConfig& c, TableSet&) { c.magnitudeKernel = nullptr; },
     EngineStatus::missingFunction},
    {"noMultiplyAddBadGeometry",
     [](SpectralConfig& c, TableSet&) {
         c.multiplyAddKernel = nullptr;
         // A transform size of 3 would earn invalidGeometry by itself, so expecting
         // missingFunction proves the order of the two checks.
         c.fftSize = 3;
     },
     EngineStatus::missingFunction},
    // Geometry.
    {"channels0", [](SpectralConfig& c, TableSet&) { c.channels = 0; }, EngineStatus::invalidGeometry},
    {"channels3", [](SpectralConfig& c, TableSet&) { c.channels = 3; }, EngineStatus::invalidGeometry},
    {"windowEqualsFft", [](SpectralConfig& c, TableSet&) { c.fftSize = 2048; }, EngineStatus::invalidGeometry},
    {"window0", [](SpectralConfig& c, TableSet&) { c.windowLength = 0; }, EngineStatus::invalidGeometry},
    {"fft262144", [](SpectralConfig& c, TableSet&) { c.fftSize = 262144; }, EngineStatus::invalidGeometry},
    {"fftNotPowerOfTwo", [](SpectralConfig& c, TableSet&) { c.fftSize = 6144; }, EngineStatus::invalidGeometry},
    {"hop512Overlap3", [](SpectralConfig& c, TableSet&) { c.overlap = 3; }, EngineStatus::invalidGeometry},
    {"hop0", [](SpectralConfig& c, TableSet&) { c.hopSize = 0; }, EngineStatus::invalidGeometry},
    {"hopNotDividing",
     [](SpectralConfig& c, TableSet&) {
         // 2048 / 500 is 4 in integer arithmetic, so overlap 4 agrees with the truncated quotient.
         // Only a check of the remainder or of the product, 500 * 4 = 2000, can refuse this pair.
         c.hopSize = 500;
         c.overlap = 4;
     },
     EngineStatus::invalidGeometry},
    {"hopAboveWindow",
     [](SpectralConfig& c, TableSet&) {
         // 2048 / 4096 truncates to 0, so overlap 0 agrees with the quotient here as well. The
         // case needs a rule of its own for a hop longer than the window or for an overlap of
         // zero.
         c.hopSize = 4096;
         c.overlap = 0;
     },
     EngineStatus::invalidGeometry},
    {"offset513", [](SpectralConfig& c, TableSet&) { c.firstFrameOffset = 513; }, EngineStatus::invalidGeometry},
    {"maxBlock0", [](SpectralConfig& c, TableSet&) { c.maxBlockSize = 0; }, EngineStatus::invalidGeometry},
    {"maxBlockTooLarge", [](SpectralConfig& c, TableSet&) { c.maxBlockSize = 1048577; }, EngineStatus::invalidGeometry},
    {"gainZero", [](SpectralConfig& c, TableSet&) { c.overlapAddGain = 0.0f; }, EngineStatus::invalidGeometry},
    {"gainNaN", [](SpectralConfig& c, TableSet&) { c.overlapAddGain = nan; }, EngineStatus::invalidGeometry},
    {"gainInfinite", [](SpectralConfig& c, TableSet&) { c.overlapAddGain = infinity; }, EngineStatus::invalidGeometry},
    {"windowMode0", [](SpectralConfig& c, TableSet&) { c.windowMode = 0; }, EngineStatus::invalidGeometry},
    {"windowMode3", [](SpectralConfig& c, TableSet&) { c.windowMode = 3; }, EngineStatus::invalidGeometry},
    {"rateZero", [](SpectralConfig& c, TableSet&) { c.sampleRate = 0.0; }, EngineStatus::invalidGeometry},
    {"rateNaN", [](SpectralConfig& c, TableSet&) { c.sampleRate = std::nan(""); }, EngineStatus::invalidGeometry},
    {"frameRateBeyondFloat", [](SpectralConfig& c, TableSet&) { c.sampleRate = 1e300; }, EngineStatus::invalidGeometry},
    {"frameRateUnderFloat", [](SpectralConfig& c, TableSet&) { c.sampleRate = 1e-300; }, EngineStatus::invalidGeometry},
    {"overlap65", [](SpectralConfig& c, TableSet&) { c.overlap = 65; }, EngineStatus::invalidGeometry},
    {"passes65", [](SpectralConfig& c, TableSet&) { c.smoothingPasses = 65; }, EngineStatus::invalidGeometry},
    // Controls, after the geometry.
    {"mixOneAndAHalf", [](SpectralConfig& c, TableSet&) { c.controls.mix = 1.5f; }, EngineStatus::invalidControls},
    {"detectionMode2", [](SpectralConfig& c, TableSet&) { c.controls.detectionMode = 2; },
     EngineStatus::invalidControls},
    {"floorNegative", [](SpectralConfig& c, TableSet&) { c.controls.floorPosition = -0.1f; },
     EngineStatus::invalidControls},
    {"linkNaN", [](SpectralConfig& c, TableSet&) { c.controls.stereoLink = nan; }, EngineStatus::invalidControls},
    {"levelNegative", [](SpectralConfig& c, TableSet&) { c.controls.detectorLevel = -1.0f; },
     EngineStatus::invalidControls},
    {"levelInfinite", [](SpectralConfig& c, TableSet&) { c.controls.detectorLevel = infinity; },
     EngineStatus::invalidControls},
    {"trimNaN", [](SpectralConfig& c, TableSet&) { c.controls.detectorTrim = nan; }, EngineStatus::invalidControls},
    {"depthSecond2", [](SpectralConfig& c, TableSet&) { c.controls.depth[1] = 2.0f; }, EngineStatus::invalidControls},
    {"wetGainZero", [](SpectralConfig& c, TableSet&) { c.controls.wetGain = 0.0f; }, EngineStatus::invalidControls},
    {"controlsBeforeTables",
     [](SpectralConfig& c, TableSet& t) {
         // Both the mix and the attack table are wrong. The controls code must win, which fixes
         // the order of those two steps.
         c.controls.mix = 2.0f;
         t.attack.clear();
     },
     EngineStatus::invalidControls},
    // Per-bin tables.
    {"detailPairPositiveB",
     [](SpectralConfig&, TableSet& t) {
         // A single bad pair inside an otherwise valid table has to be found, so the check must
         // walk the entries and not just compare lengths.
         t.detailSmoothing[7] = {0.5f, 0.1f};
     },
     EngineStatus::invalidTables},
    {"envelopeABeyond1",
     [](SpectralConfig&, TableSet& t) {
         t.envelopeSmoothing[0] = {1.5f, -0.5f};
     },
     EngineStatus::invalidTables},
    {"attackShort", [](SpectralConfig&, TableSet& t) { t.attack.pop_back(); }, EngineStatus::invalidTables},
    {"releaseNaN", [](SpectralConfig&, TableSet& t) { t.release[3] = nan; }, EngineStatus::invalidTables},
    {"exponentNegative", [](SpectralConfig&, TableSet& t) { t.binExponent[3] = -1.0f; }, EngineStatus::invalidTables},
    {"weightInfinite", [](SpectralConfig&, TableSet& t) { t.binWeight[3] = infinity; }, EngineStatus::invalidTables},
    {"secondChannelWeightMissing", [](SpectralConfig&, TableSet& t) { t.channelWeight1.clear(); },
     EngineStatus::invalidTables},
    {"tablesBeforeWindows",
     [](SpectralConfig&, TableSet& t) {
         // An empty weight table and an empty analysis window compete here, and the table is
         // reported because tables are checked before windows.
         t.binWeight.clear();
         t.analysisWindow.clear();
     },
     EngineStatus::invalidTables},
    // Windows.
    {"truncation2047", [](SpectralConfig&, TableSet& t) { t.truncationWindow.pop_back(); },
     EngineStatus::invalidWindow},
    {"analysisShort", [](SpectralConfig&, TableSet& t) { t.analysisWindow.pop_back(); }, EngineStatus::invalidWindow},
    {"analysisNaN", [](SpectralConfig&, TableSet& t) { t.analysisWindow[5] = nan; }, EngineStatus::invalidWindow},
    {"truncationInfinite", [](SpectralConfig&, TableSet& t) { t.truncationWindow[5] = infinity; },
     EngineStatus::invalidWindow},
    {"synthesisInMode1", [](SpectralConfig&, TableSet& t) { t.synthesisWindow = test::hann(2048); },
     EngineStatus::invalidWindow},
    {"noSynthesisInMode2", [](SpectralConfig& c, TableSet&) { c.windowMode = 2; }, EngineStatus::invalidWindow},
    // Accepted edges.
    {"secondDepthIgnoredInMono",
     [](SpectralConfig& c, TableSet& t) {
         // With one channel the second depth and the second channel's weights are not examined.
         // The same depth of 2 and the same empty table are refused in the two-channel cases
         // above.
         c.channels = 1;
         c.controls.depth[1] = 2.0f;
         t.channelWeight1.clear();
     },
     EngineStatus::ok},
    {"negativeZeroMix", [](SpectralConfig& c, TableSet&) { c.controls.mix = -0.0f; }, EngineStatus::ok},
    {"synthesisInMode2",
     [](SpectralConfig& c, TableSet& t) {
         // Mode 2 requires a synthesis window and mode 1 refuses one, so the mode and the table
         // have to change together.
         c.windowMode = 2;
         t.synthesisWindow = test::hann(2048);
     },
     EngineStatus::ok},
    {"offsetEqualsHop", [](SpectralConfig& c, TableSet&) { c.firstFrameOffset = 512; }, EngineStatus::ok},
};

// ValuesIn copies the list, and the list is defined earlier in the same source file, so it is
// already built when the suite is registered. Keep that order.
INSTANTIATE_TEST_SUITE_P(SpectralEngine, PrepareRejects, ::testing::ValuesIn(prepareCases),
                         [](const auto& info) { return info.param.label; });

// Fixes the translation from raw framer results to engine statuses. The two numberings differ:
// later tests see framer result 3 as status 7, 6 as 8, 7 as 9 and 8 as 10. Results past the known
// range, here 12 and the largest 32-bit value, still report frameFailed but do not set the failed
// flag.
TEST(SpectralEngine, StatusTableMapsEveryFramerResult) {
    struct Row {
        std::uint32_t framer;
        EngineStatus status;
        // True only for results 7 and 8, the two that leave the stream failed until reset.
        bool failed;
    };
    const Row rows[] = {
        {0, EngineStatus::ok, false},
        {1, EngineStatus::noFramer, false},
        {2, EngineStatus::invalidGeometry, false},
        {3, EngineStatus::invalidBlock, false},
        {4, EngineStatus::invalidWindow, false},
        {5, EngineStatus::missingFunction, false},
        {6, EngineStatus::nonFiniteInput, false},
        {7, EngineStatus::frameFailed, true},
        {8, EngineStatus::alreadyFailed, true},
        {9, EngineStatus::reserved11, false},
        {10, EngineStatus::reserved12, false},
        {11, EngineStatus::counterOverflow, false},
        {12, EngineStatus::frameFailed, false},
        {0xffffffffu, EngineStatus::frameFailed, false},
    };
    for (const Row& row : rows) {
        const EngineStatusMapping m = engineStatusFor(FramerStatus{row.framer});
        EXPECT_EQ(m.status, row.status) << "framer result " << row.framer;
        EXPECT_EQ(m.setsFailed, row.failed) << "framer result " << row.framer;
    }
    // Pins the number itself and not just the name, because status() hands out plain integers that
    // callers compare by value.
    EXPECT_EQ(static_cast<std::uint32_t>(EngineStatus::counterOverflow), 13u);
}

// The frame doubles with the doubled rates, so the delay in time stays the same: 2048 / 44100 and
// 4096 / 88200 are both about 46.4 ms.
TEST(SpectralEngine, LatencyIsOneFrameAtEachRate) {
    const struct {
        double rate;
        std::uint64_t latency;
    } rows[] = {{44100.0, 2048}, {48000.0, 2048}, {88200.0, 4096}, {96000.0, 4096}};
    for (const auto& row : rows) {
        const SpectralConfig config = configFor(row.rate);
        const TableSet tables(config);
        const auto engine = prepared(config, tables);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->latency(), row.latency) << row.rate;
        EXPECT_EQ(spectralLatency(engine), row.latency);

        // An impulse through a unity filter (analysis only) comes out exactly `latency` later.
        SpectralControls controls = config.controls;
        // With the filter bypassed the output depends only on framing, windowing and overlap-add,
        // so an error found here cannot come from the gain computation.
        controls.analysisOnly = 1;
        engine->setControls(controls);
        // For a latency of 2048 this is 6144 samples. The impulses come out at 2148 and 2248,
        // which leaves almost 3900 samples after them in which a stray echo would show.
        const std::size_t length = 3 * row.latency;
        std::vector<std::vector<float>> input(2, std::vector<float>(length, 0.0f));
        // The channels get different positions, signs and heights, so swapped channels or leakage
        // from one to the other would fail the comparison.
        input[0][100] = 1.0f;
        input[1][200] = -0.5f;
        const auto out = runEngine(*engine, input, 700);
        ASSERT_EQ(out.firstFailure, 0u);
        for (std::size_t i = 0; i < length; ++i) {
            const float want0 = i == 100 + row.latency ? 1.0f : 0.0f;
            const float want1 = i == 200 + row.latency ? -0.5f : 0.0f;
            // A fatal assertion ends the test at the first wrong sample instead of reporting
            // thousands of them.
            ASSERT_NEAR(out.outputs[0][i], want0, 1e-5f) << "sample " << i;
            ASSERT_NEAR(out.outputs[1][i], want1, 1e-5f) << "sample " << i;
        }
    }
    // An empty handle has a latency of 0, so callers may ask before an engine has been prepared.
    EXPECT_EQ(spectralLatency(nullptr), 0u);
}

// Collects what the frame observer reports: the latest gain curve of each channel and the number
// of calls over the whole run. A mono engine fills only the first curve.
struct Observed {
    std::vector<std::vector<float>> curves = std::vector<std::vector<float>>(2);
    int calls = 0;
};

// The engine passes back the context pointer from the config, which must point to an Observed that
// outlives the runs. The gains are copied so that a test can read them afterwards, and each call
// replaces the channel's previous curve.
void observe(void* context, std::size_t channel, std::span<const float> gain) noexcept {
    auto* o = static_cast<Observed*>(context);
    o->curves[channel].assign(gain.begin(), gain.end());
    ++o->calls;
}

// Returns the largest absolute difference between a and b delayed by shift samples. Keep from at
// or above shift, because i - shift is unsigned and would wrap. With from 4096 and shift 2048 the
// first pair compared is a[4096] and b[2048].
float maxDeviation(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t shift) {
    float worst = 0.0f;
    for (std::size_t i = from; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i - shift]));
    return worst;
}

// A silent detector leaves every gain at exactly 1 in both modes, whatever the controls, and the
// main signal comes out as it went in, one frame later.
TEST(SpectralEngine, SilentDetectorGivesUnitGains) {
    // The exponents 2 and 4 must make no difference, since 1 raised to any power is 1. The mono
    // row also exercises the path with a single channel.
    const struct {
        const char* label;
        std::uint32_t mode;
        float gainExponent;
        std::uint64_t channels;
    } rows[] = {{"log", 0, 1.0f, 2}, {"linear", 1, 1.0f, 2}, {"logSquared", 0, 2.0f, 2}, {"linearMono", 1, 4.0f, 1}};
    for (const auto& row : rows) {
        SpectralConfig config = configFor(48000.0, row.channels);
        config.controls.detectionMode = row.mode;
        config.controls.gainExponent = row.gainExponent;
        Observed observed;
        config.frameObserver = &observe;
        config.observerContext = &observed;
        const TableSet tables(config);
        const auto engine = prepared(config, tables);
        ASSERT_NE(engine, nullptr);

        const auto input = noise(row.channels, 12000, 0.1f, 7);
        const std::vector<std::vector<float>> silent(row.channels, std::vector<float>(12000, 0.0f));
        const auto out = runEngine(*engine, input, 1000, &silent);
        ASSERT_EQ(out.firstFailure, 0u) << row.label;
        // The observer runs once per channel and frame. 12000 / 512 truncates to 23, and one more
        // frame makes 24, so stereo gives 48 calls and mono 24.
        EXPECT_EQ(observed.calls, static_cast<int>(row.channels * (12000 / 512 + 1))) << row.label;
        for (std::size_t c = 0; c < row.channels; ++c) {
            // A real transform of 4096 points has 4096 / 2 + 1 = 2049 distinct bins, and the curve
            // holds one gain for each.
            ASSERT_EQ(observed.curves[c].size(), 2049u);
            for (const float g : observed.curves[c]) ASSERT_EQ(g, 1.0f) << row.label;
            // t = 1 everywhere: the designed filter is 1 + 1e-6 within rounding.
            EXPECT_LT(maxDeviation(out.outputs[c], input[c], 4096, 2048), 2e-5f) << row.label;
        }
    }
}

// analysisOnly: the observer sees the new (reduced) gains while the audio passes untouched;
// delta mode with unit gains outputs almost nothing.
TEST(SpectralEngine, AnalysisOnlyAndDeltaMode) {
    SpectralConfig config = configFor(48000.0);
    Observed observed;
    config.frameObserver = &observe;
    config.observerContext = &observed;
    config.controls.analysisOnly = 1;
    const TableSet tables(config);
    auto engine = prepared(config, tables);
    ASSERT_NE(engine, nullptr);
    auto input = noise(2, 12000, 0.1f, 3);
    for (std::size_t i = 0; i < 12000; ++i) {
        // Only the first channel gets the 1 kHz tone, which stands far above the noise. That gives
        // the detector something to reduce, and the checks below read that channel.
        input[0][i] += 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * i / 48000.0f);
    }
    const auto out = runEngine(*engine, input, 512);
    ASSERT_EQ(out.firstFailure, 0u);
    // The curve is the one from the last frame. A gain below 0.9 shows that the detector was
    // working, without which the untouched output checked next would prove little.
    EXPECT_LT(*std::min_element(observed.curves[0].begin(), observed.curves[0].end()), 0.9f);
    EXPECT_LT(maxDeviation(out.outputs[0], input[0], 2048, 2048), 1e-5f);

    SpectralControls delta = config.controls;
    delta.analysisOnly = 0;
    delta.deltaMode = 1;
    engine->setControls(delta);
    // Clears the audio and detector history of the first run. The new controls were set before
    // this call and must survive it: if reset brought back analysisOnly, the output would be the
    // delayed input and its peak would exceed the limit by far.
    engine->reset();
    // A silent detector gives unit gains, so the filter removes next to nothing and delta mode has
    // almost nothing to output.
    const std::vector<std::vector<float>> silent(2, std::vector<float>(12000, 0.0f));
    const auto removed = runEngine(*engine, input, 512, &silent);
    ASSERT_EQ(removed.firstFailure, 0u);
    float peak = 0.0f;
    for (const float v : removed.outputs[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1e-4f);
}

// Delta mode outputs wetGain times what the unscaled filter removes, so against the normal output
// at wetGain 1: delta = wetGain (delayed input - normal). Only a delta flag of exactly 1 flips the
// response; any other non-zero flag still drops wetGain from the curve.
TEST(SpectralEngine, DeltaModeOutputsWhatTheFilterRemoves) {
    const SpectralConfig config = configFor(48000.0);
    const TableSet tables(config);
    auto engine = prepared(config, tables);
    ASSERT_NE(engine, nullptr);
    auto input = noise(2, 12000, 0.1f, 21);
    for (std::size_t i = 0; i < 12000; ++i) {
        input[0][i] += 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * i / 48000.0f);
    }
    // The reference run uses the default controls. Each row below repeats the same input, so its
    // expected output can be built from this run and the delayed input.
    const auto normal = runEngine(*engine, input, 512);
    ASSERT_EQ(normal.firstFailure, 0u);

    // The weights restate the formula above. For wetGain 0.5 a delayed input of 0.4 and a normal
    // output of 0.3 give 0.5 * 0.4 - 0.5 * 0.3 = 0.05. Flag 2 takes the normal output whole, with
    // no factor of 0.5.
    const struct {
        const char* label;
        std::uint8_t deltaMode;
        float wetGain;
        float delayedWeight; // expected output = delayedWeight * delayed input + normalWeight * normal
        float normalWeight;
    } rows[] = {
        {"delta", 1, 0.5f, 0.5f, -0.5f}, {"deltaFullWet", 1, 1.0f, 1.0f, -1.0f}, {"flagTwo", 2, 0.5f, 0.0f, 1.0f}};
    for (const auto& row : rows) {
        SpectralControls controls = config.controls;
        controls.deltaMode = row.deltaMode;
        controls.wetGain = row.wetGain;
        // The gains depend on earlier frames, so each row must start from the same empty state as
        // the reference run. Without the reset the curves would differ and the sample comparison
        // would fail.
        engine->reset();
        engine->setControls(controls);
        const auto out = runEngine(*engine, input, 512);
        ASSERT_EQ(out.firstFailure, 0u) << row.label;
        float worst = 0.0f;
        float removed = 0.0f;
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 4096; i < 12000; ++i) {
                const float want = row.delayedWeight * input[c][i - 2048] + row.normalWeight * normal.outputs[c][i];
                worst = std::max(worst, std::fabs(out.outputs[c][i] - want));
                // Measures how much the normal filter takes away. If that were near zero, the
                // delta rows would compare silence with silence and pass without testing anything.
                removed = std::max(removed, std::fabs(input[c][i - 2048] - normal.outputs[c][i]));
            }
        }
        EXPECT_LT(worst, 2e-5f) << row.label;
        EXPECT_GT(removed, 0.05f) << "the scenario should remove something";
    }
}

// Frame failures stop the stream (silence, result 8) until reset; run errors cost one run only.
struct FailureSwitch {
    bool failMagnitude = false;
    bool nanMagnitude = false;
};

// Magnitude kernel with two ways to fail: it can report failure itself, or report success with a
// NaN in one bin. The second tests that the engine examines the results and does not rely on the
// return value alone.
bool switchedMagnitude(std::span<const std::complex<float>> in, std::span<float> out, void* context) noexcept {
    const auto* s = static_cast<const FailureSwitch*>(context);
    if (s->failMagnitude) return false;
    if (!test::plainMagnitude(in, out, nullptr)) return false;
    if (s->nanMagnitude) out[10] = nan;
    return true;
}

TEST(SpectralEngine, FrameFailuresAreStickyUntilReset) {
    const struct {
        const char* label;
        std::function<void(FailureSwitch&, SpectralControls&)> breakIt;
        // The two codes tell which stage refused the frame. Both stay 0 when the fault lies in
        // neither stage, as in the last row.
        std::uint32_t analyzerCode;
        std::uint32_t designerCode;
    } rows[] = {
        {"magnitudeKernelFails", [](FailureSwitch& s, SpectralControls&) { s.failMagnitude = true; }, 4, 0},
        {"magnitudeNaN", [](FailureSwitch& s, SpectralControls&) { s.nanMagnitude = true; }, 5, 0},
        // At mix 0 a huge wet gain asks the designer for negative magnitudes.
        {"designerRefuses",
         [](FailureSwitch&, SpectralControls& c) {
             // Preparation would test these controls, but setControls passes them on to the next
             // frame, so the refusal has to come from inside the run.
             c.mix = 0.0f;
             c.wetGain = 1e7f;
         },
         0, 7},
        // Controls the owner failed to check: the filter curve itself is refused.
        {"curveNotFinite",
         [](FailureSwitch&, SpectralControls& c) { c.wetGain = std::numeric_limits<float>::infinity(); }, 0, 0},
    };
    for (const auto& row : rows) {
        SpectralConfig config = configFor(48000.0);
        // The engine holds the address of this object through kernelContext, so it is declared
        // before the engine and destroyed after it.
        FailureSwitch fault;
        config.magnitudeKernel = &switchedMagnitude;
        config.kernelContext = &fault;
        const TableSet tables(config);
        const auto engine = prepared(config, tables);
        ASSERT_NE(engine, nullptr);
        const auto input = noise(2, 1024, 0.1f, 11);

        // A healthy run comes first, so the fault strikes a stream that is already under way. The
        // 1024 samples span two hops of 512, enough for each run to reach a frame.
        ASSERT_EQ(runEngine(*engine, input, 1024).firstFailure, 0u) << row.label;
        SpectralControls controls = config.controls;
        row.breakIt(fault, controls);
        engine->setControls(controls);
        auto out = runEngine(*engine, input, 1024);
        EXPECT_EQ(out.firstFailure, 7u) << row.label;
        EXPECT_TRUE(engine->failed());
        // Status 9 is frameFailed, the mapping of framer result 7, while statusDetail keeps the 7
        // itself.
        EXPECT_EQ(engine->status(), 9u);
        EXPECT_EQ(engine->statusDetail(), 7u);
        EXPECT_EQ(engine->analyzerCode(), row.analyzerCode) << row.label;
        EXPECT_EQ(engine->designerCode(), row.designerCode) << row.label;
        for (const float v : out.outputs[0]) ASSERT_EQ(v, 0.0f);

        // Healthy again, but the stream stays failed until reset.
        fault = {};
        // Controls and kernel are both good again, so the result 8 that follows can come only from
        // the remembered failure.
        engine->setControls(config.controls);
        out = runEngine(*engine, input, 1024);
        EXPECT_EQ(out.firstFailure, 8u) << row.label;
        EXPECT_EQ(engine->status(), 10u);
        EXPECT_TRUE(engine->failed());
        for (const float v : out.outputs[1]) ASSERT_EQ(v, 0.0f);

        engine->reset();
        EXPECT_FALSE(engine->failed());
        EXPECT_EQ(engine->status(), 0u);
        EXPECT_EQ(engine->analyzerCode(), 0u);
        EXPECT_EQ(engine->designerCode(), 0u);
        // The same input passes after reset, which shows that the stream itself has recovered and
        // not only the reported codes.
        EXPECT_EQ(runEngine(*engine, input, 1024).firstFailure, 0u) << row.label;
    }
}

// A main spectrum near the float range times a filter of gain 2 overflows: the frame fails in the
// filtering itself, with neither an analyzer nor a designer code.
TEST(SpectralEngine, OverflowingFilteredSpectrumFailsTheFrame) {
    SpectralConfig config = configFor(48000.0);
    config.controls.mix = 1.0f;
    config.controls.wetGain = 2.0f;
    const TableSet tables(config);
    const auto engine = prepared(config, tables);
    ASSERT_NE(engine, nullptr);
    // Constant samples under the window sum to half the frame at DC: 1024 * 2e35, just finite.
    const std::vector<std::vector<float>> loud(2, std::vector<float>(512, 2e35f));
    // The silent detector keeps the huge values away from the analysis and leaves the gains at 1,
    // so the filter's gain comes from wetGain alone.
    const std::vector<std::vector<float>> quiet(2, std::vector<float>(512, 0.0f));
    std::uint32_t result = 0;
    // The 2048-sample window needs four blocks of 512 to fill with loud samples, so the loop
    // allows eight and stops at the first failure. The engine keeps its history from one call to
    // the next.
    for (int block = 0; block < 8 && result == 0; ++block) result = runEngine(*engine, loud, 512, &quiet).firstFailure;
    EXPECT_EQ(result, 7u);
    EXPECT_TRUE(engine->failed());
    EXPECT_EQ(engine->status(), 9u);
    EXPECT_EQ(engine->analyzerCode(), 0u);
    EXPECT_EQ(engine->designerCode(), 0u);
}

TEST(SpectralEngine, RunErrorsCostOnlyTheirRun) {
    const SpectralConfig config = configFor(48000.0, 2, 1024);
    const TableSet tables(config);
    const auto engine = prepared(config, tables);
    ASSERT_NE(engine, nullptr);
    std::vector<float> a(2048, 0.25f), b(2048, 0.25f), outA(2048, 9.0f), outB(2048, 9.0f);

    // The engine is prepared for blocks of up to 1024 samples, so 1025 is the first length it must
    // refuse. A badSample of 0 means that the row spoils no sample.
    const struct {
        const char* label;
        std::size_t count;
        float badSample;
        std::uint32_t result;
        std::uint32_t status;
    } rows[] = {{"tooLong", 1025, 0.0f, 3, 7}, {"nonFinite", 512, infinity, 6, 8}};
    for (const auto& row : rows) {
        a[3] = row.badSample == 0.0f ? 0.25f : row.badSample;
        const std::span<const float> main[2] = {std::span<const float>(a.data(), row.count),
                                                std::span<const float>(b.data(), row.count)};
        const std::span<float> out[2] = {std::span<float>(outA.data(), row.count),
                                         std::span<float>(outB.data(), row.count)};
        EXPECT_EQ(static_cast<std::uint32_t>(engine->process(main, main, out, row.count)), row.result) << row.label;
        EXPECT_EQ(engine->status(), row.status) << row.label;
        EXPECT_EQ(engine->statusDetail(), row.result) << row.label;
        // The flag must stay clear, because a bad block or a non-finite sample costs that run
        // only. The ordinary block further down is accepted without a reset.
        EXPECT_FALSE(engine->failed()) << row.label;
        EXPECT_EQ(outA[0], 0.0f) << "silenced " << row.label;
        a[3] = 0.25f;

        const std::span<const float> ok[2] = {std::span<const float>(a.data(), 512),
                                              std::span<const float>(b.data(), 512)};
        const std::span<float> okOut[2] = {std::span<float>(outA.data(), 512), std::span<float>(outB.data(), 512)};
        EXPECT_EQ(engine->process(ok, ok, okOut, 512), FramerStatus::ok) << row.label;
    }
    // A wrong span count is refused without touching anything.
    outA.assign(2048, 9.0f);
    // One span is passed to a two-channel engine. The errors above silence the output, but here
    // the 9 written just before must still be there, because the spans cannot be matched to
    // channels.
    const std::span<float> one[1] = {std::span<float>(outA.data(), 16)};
    const std::span<const float> oneIn[1] = {std::span<const float>(a.data(), 16)};
    EXPECT_EQ(engine->process(oneIn, oneIn, one, 16), FramerStatus::blockMismatch);
    EXPECT_EQ(outA[0], 9.0f);
}

// A tone 20 dB above the noise in its bin is pulled down; the noise an octave away is not.
TEST(SpectralEngine, ReducesAResonanceAndLeavesTheRest) {
    const SpectralConfig config = configFor(48000.0, 2, 1024);
    const TableSet tables(config);
    const auto engine = prepared(config, tables);
    ASSERT_NE(engine, nullptr);

    constexpr double rate = 48000.0;
    constexpr std::size_t n = 2048;
    // Two seconds plus one latency. The measured stretch begins at 98048 - 32768 = 65280, about
    // 1.36 s in, which gives the detector time to settle.
    constexpr std::size_t length = 2 * 48000 + n;
    // Noise around -50 dB: the log detector's own reaction to noise grows with the level.
    constexpr float sigma = 0.003f;
    // Bin 86 of the 4096-point transform. With a Hann window of n samples a tone of amplitude A
    // gives |X| = A n / 4 and noise of deviation sigma E|X|^2 = 3 n sigma^2 / 8, so 20 dB more
    // power in the bin needs A = sigma * sqrt(600 / n).
    const double toneHz = 86.0 * rate / 4096.0;
    // Gives about 0.0016. With this A the tone's power is 37.5 n sigma^2 against 0.375 n sigma^2
    // for the noise, a ratio of 100 or 20 dB.
    const float amplitude = sigma * std::sqrt(600.0f / static_cast<float>(n));
    auto input = noise(2, length, sigma, 2024);
    for (auto& ch : input) {
        for (std::size_t i = 0; i < length; ++i) {
            ch[i] += amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * toneHz * i / rate));
        }
    }
    const auto out = runEngine(*engine, input, 1000);
    ASSERT_EQ(out.firstFailure, 0u);

    // Band powers over the second second, output against the input it came from.
    constexpr std::size_t span = 32768;
    const std::size_t start = length - span;
    FftPlan plan;
    ASSERT_EQ(plan.prepare(span), TransformStatus::ok);
    const std::vector<float> w = test::hann(span);
    // Sums the windowed power over the bins from lowHz to highHz, both ends included and truncated
    // to whole bins. A bin is 48000 / 32768, about 1.46 Hz wide, so the tone at 1007.8125 Hz falls
    // exactly on bin 688 and its 30 Hz band runs from bin 677 to 698.
    const auto bandPower = [&](const std::vector<float>& x, std::size_t offset, double lowHz, double highHz) {
        std::vector<float> frame(span);
        for (std::size_t i = 0; i < span; ++i) frame[i] = w[i] * x[offset + i];
        std::vector<std::complex<float>> bins(span / 2 + 1);
        EXPECT_EQ(plan.forwardReal(frame, bins), TransformStatus::ok);
        double total = 0.0;
        for (auto k = static_cast<std::size_t>(lowHz * span / rate);
             k <= static_cast<std::size_t>(highHz * span / rate); ++k) {
            // Widened to double before squaring, so the sum over many bins does not build up float
            // rounding.
            total += std::norm(std::complex<double>(bins[k]));
        }
        return total;
    };
    // The input is read n samples earlier than the output, so both frames hold the same stretch of
    // signal. Window and transform scaling cancel in the ratio, and a negative result means that
    // power was removed.
    const auto changeDb = [&](std::size_t c, double lowHz, double highHz) {
        return 10.0 * std::log10(bandPower(out.outputs[c], start, lowHz, highHz) /
                                 bandPower(input[c], start - n, lowHz, highHz));
    };
    for (std::size_t c = 0; c < 2; ++c) {
        // The tone band must lose at least half its power, since -3 dB is a factor of about 0.5.
        // The neighbouring octaves, roughly 356 to 713 Hz and 1425 to 2851 Hz, may move by no more
        // than 0.5 dB.
        EXPECT_LE(changeDb(c, toneHz - 15.0, toneHz + 15.0), -3.0) << "tone band, channel " << c;
        EXPECT_NEAR(changeDb(c, toneHz / 2 / std::sqrt(2.0), toneHz / 2 * std::sqrt(2.0)), 0.0, 0.5) << "octave below";
        EXPECT_NEAR(changeDb(c, toneHz * 2 / std::sqrt(2.0), toneHz * 2 * std::sqrt(2.0)), 0.0, 0.5) << "octave above";
    }
}

TEST(SpectralEngine, ProcessResetAndSetControlsStayOffTheHeap) {
    const SpectralConfig config = configFor(48000.0, 2, 4096);
    const TableSet tables(config);
    const auto engine = prepared(config, tables);
    ASSERT_NE(engine, nullptr);
    const auto input = noise(2, 20000, 0.1f, 5);
    // Buffers, engine and both sets of controls are created before the watch starts, so that only
    // the engine's own calls are counted.
    std::vector<std::vector<float>> output(2, std::vector<float>(20000));
    SpectralControls linear = config.controls;
    linear.detectionMode = 1;
    linear.gainExponent = 3.0f;

    test::RealtimeWatch watch;
    std::size_t start = 0;
    // The sizes mix a single sample, a call that ends on a hop boundary (1 + 511 = 512) and calls
    // of 4096 samples that span eight hops. The eight add up to 14301, so the list wraps and the
    // 14th call is cut to the last 542 samples.
    const std::size_t blocks[] = {1, 511, 512, 4096, 37, 3000, 2048, 4096};
    int round = 0;
    while (start < 20000) {
        const std::size_t count = std::min(blocks[round % 8], 20000 - start);
        const std::span<const float> in[2] = {std::span<const float>(input[0].data() + start, count),
                                              std::span<const float>(input[1].data() + start, count)};
        const std::span<float> out[2] = {std::span<float>(output[0].data() + start, count),
                                         std::span<float>(output[1].data() + start, count)};
        ASSERT_EQ(engine->process(in, in, out, count), FramerStatus::ok);
        // Switches between the two detection modes after each block, so both paths run under the
        // watch and the change itself is watched too.
        engine->setControls(++round % 2 ? linear : config.controls);
        // One reset in the middle of the stream, after the 37-sample block, puts that call under
        // the watch as well.
        if (round == 5) engine->reset();
        start += count;
    }
    // The counts are taken before the assertion below, whose message may allocate when it is
    // built.
    const test::RealtimeCounts counts = watch.counts();
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks, "
                                << counts.syscalls << " syscalls";
}

} // namespace
} // namespace tovin
