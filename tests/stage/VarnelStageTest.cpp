/*
 * Checks the stage around its spectral engine: which rates and blocks preparation accepts, how
 * amount and intensity become live controls, and how odd input, engine failure, reset and uneven
 * blocks are handled. Tests take a stage from a holder, push samples through it, then read its
 * getters or compare two outputs. Order matters: the smoother steps where a hop starts, and on the
 * first hop after preparation or reset it jumps straight to the knob. Tests that watch it glide
 * therefore spend that first hop at intensity 0. Each test prepares its own stages, so no state
 * passes between tests.
 */
#include "stage/VarnelStage.h"

#include "dsp/spectral/SpectralEngine.h"
#include "tests/support/RealtimeWatch.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovin {
namespace {

// Compared as a whole by expectThrowText, so it must match the thrown message character for
// character.
constexpr const char* badArgumentText = "VarnelStage supports verified 44.1/48/88.2/96k rates and blocks up to65536";
constexpr float preparedLevel = 29853.8f; // 10^((4.5 * 9 + 49) / 20)
// exp(-512 / (0.035 * 48000)) = exp(-0.30476): the share of the old value that remains after one
// hop of 512 samples with a time constant of 35 ms.
constexpr float coef48k = 0.7372989f;

// Passes only if the call throws Exception, or a type derived from it, with exactly this text. The
// last handler catches everything else, so a wrong type is reported under its label and the
// remaining cases still run.
template <typename Exception>
void expectThrowText(const std::function<void()>& call, const std::string& text, const std::string& label) {
    try {
        call();
        ADD_FAILURE() << label << ": no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.what(), text) << label;
    } catch (...) {
        ADD_FAILURE() << label << ": wrong exception type";
    }
}

std::vector<float> noise(std::size_t count, unsigned seed, float rms = 0.1f) {
    return test::SeededNoise<float>::normal(seed, rms).samples(count);
}

VarnelStage::Holder preparedStage(double rate = 48000.0, std::uint32_t maxBlock = 2048) {
    VarnelStage::Holder holder = VarnelStage::createBlank();
    VarnelStage::prepareReplacing(holder, rate, maxBlock);
    return holder;
}

// Runs `count` samples of silence (for control-path tests, where the audio does not matter).
void runSilence(VarnelStage& stage, int count, double autoAmount, double intensity) {
    // One silent array feeds both inputs, and the outputs are dropped on return. Only the stage's
    // controls are left for the caller to look at.
    std::vector<float> in(static_cast<std::size_t>(count), 0.0f), left(in.size()), right(in.size());
    stage.process({in.data(), in.data()}, {left.data(), right.data()}, count, autoAmount, intensity);
}

TEST(VarnelStagePreparation, AcceptsTheSupportedRatesAndBlocksUpTo65536) {
    struct Case {
        double rate;
        std::uint32_t maxBlock;
        const char* label;
    };
    // Several cases sit right beside the limits: 65537 is one above the largest block, and
    // 44099.99 shows that a nearby rate is not rounded to a supported one.
    const Case refused[] = {
        {44100.0, 0, "empty block"},
        {44100.0, 65537, "block too long"},
        {44099.99, 512, "rate close to a supported one"},
        {16000.0, 512, "unsupported rate"},
        {768000.0, 512, "above the highest rate"},
        {std::numeric_limits<double>::quiet_NaN(), 512, "NaN rate"},
        {-48000.0, 512, "negative rate"},
    };
    for (const Case& c : refused) {
        VarnelStage::Holder holder = VarnelStage::createBlank();
        expectThrowText<std::invalid_argument>([&] { VarnelStage::prepareReplacing(holder, c.rate, c.maxBlock); },
                                               badArgumentText, c.label);
        // A refused call must leave the blank stage in the holder. ASSERT is used because the next
        // line dereferences it.
        ASSERT_TRUE(holder) << c.label;
        EXPECT_FALSE(holder->isActive()) << c.label;
    }

    struct Accepted {
        double rate;
        std::uint32_t maxBlock;
        std::uint32_t latency; // one frame
        const char* label;
    };
    // The frame grows with the rate so that its duration stays similar: 2048 / 48000 and 16384 /
    // 384000 are both 42.7 ms. The hop is a quarter of it, so 512 samples at 48 kHz and 4096 at
    // 384 kHz.
    const Accepted accepted[] = {
        {44100.0, 65536, 2048, "largest block"},  {96000.0, 1, 4096, "single-sample block"},
        {48000.0, 512, 2048, "typical"},          {88200.0, 2048, 4096, "large frames"},
        {22050.0, 512, 1024, "lowest rate"},      {32000.0, 64, 1024, "half frames"},
        {176400.0, 2048, 8192, "quadruple rate"}, {192000.0, 512, 8192, "quadruple rate"},
        {352800.0, 512, 16384, "octuple rate"},   {384000.0, 2048, 16384, "highest rate"},
    };
    for (const Accepted& c : accepted) {
        // The holder starts empty here, while the refused cases start from a blank stage:
        // preparation has to work without a stage to replace.
        VarnelStage::Holder holder;
        EXPECT_NO_THROW(VarnelStage::prepareReplacing(holder, c.rate, c.maxBlock)) << c.label;
        ASSERT_TRUE(holder) << c.label;
        EXPECT_TRUE(holder->isActive()) << c.label;
        EXPECT_EQ(holder->latency(), c.latency) << c.label;
        EXPECT_EQ(holder->hopSize(), c.latency / 4) << c.label;
    }
}

TEST(VarnelStagePreparation, FillsLiveControlsFromTheResonanceParameters) {
    const VarnelStage::Holder holder = preparedStage();
    const SpectralControls& live = holder->liveControls();
    EXPECT_EQ(live.detectionMode, 0u);
    EXPECT_NEAR(live.floorPosition, 0.65f, 1e-6f);
    EXPECT_FLOAT_EQ(live.stereoLink, 1.0f);
    EXPECT_NEAR(live.detectorLevel, preparedLevel, 0.5f);
    EXPECT_FLOAT_EQ(live.detectorTrim, 1.0f);
    EXPECT_FLOAT_EQ(live.depth[0], 1.0f);
    EXPECT_FLOAT_EQ(live.depth[1], 1.0f);
    EXPECT_EQ(live.gainExponent, 1.0f);
    EXPECT_EQ(live.mix, 0.0f);
    EXPECT_FLOAT_EQ(live.wetGain, 1.0f);
    EXPECT_EQ(live.deltaMode, 0);
    EXPECT_EQ(live.analysisOnly, 0);
    EXPECT_EQ(holder->preparedDetectorLevel(), live.detectorLevel);
    EXPECT_NEAR(holder->hopSmoothingCoefficient(), coef48k, 1e-7f);
    ASSERT_NE(holder->spectralEngine(), nullptr);
    // Preparation hands the controls to the engine as well, before any block is processed.
    EXPECT_EQ(holder->spectralEngine()->controls().detectorLevel, live.detectorLevel);
}

TEST(VarnelStagePreparation, FailedReplacementKeepsThePreviousStage) {
    // 96 kHz gives a latency of 4096, different from the 2048 of the later 44.1 kHz stage, so the
    // latency tells which of the two the holder has.
    VarnelStage::Holder holder = preparedStage(96000.0, 512);
    const VarnelStage* before = holder.get();
    expectThrowText<std::invalid_argument>([&] { VarnelStage::prepareReplacing(holder, 16000.0, 512); },
                                           badArgumentText, "unsupported rate");
    EXPECT_EQ(holder.get(), before);
    EXPECT_TRUE(holder->isActive());
    EXPECT_EQ(holder->latency(), 4096u);

    VarnelStage::prepareReplacing(holder, 44100.0, 256);
    // A successful call puts a new object in the holder. The old address is only compared from
    // here on and must not be dereferenced.
    EXPECT_NE(holder.get(), before);
    EXPECT_EQ(holder->latency(), 2048u);

    // Preparing a stage in place with bad arguments leaves it working too.
    EXPECT_THROW(holder->prepare(48000.0, 0), std::invalid_argument);
    EXPECT_TRUE(holder->isActive());
    EXPECT_EQ(holder->latency(), 2048u);
}

TEST(VarnelStageBlank, WritesSilenceAndReportsNoLatency) {
    VarnelStage::Holder blank = VarnelStage::createBlank();
    EXPECT_FALSE(blank->isActive());
    EXPECT_EQ(blank->latency(), 0u);
    EXPECT_EQ(VarnelStage::latency(VarnelStage::Holder{}), 0u);
    EXPECT_EQ(blank->liveControls().gainExponent, 1.0f);

    const std::vector<float> in = noise(700, 1);
    // The outputs start at 5 so that the zeros checked below can only have been written by the
    // stage.
    std::vector<float> left(700, 5.0f), right(700, 5.0f);
    blank->process({in.data(), in.data()}, {left.data(), right.data()}, 700, 1.0, 1.0);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.0f) << i;
        ASSERT_EQ(right[i], 0.0f) << i;
    }
    // Null outputs are left alone, null inputs and an empty holder are harmless.
    blank->process({nullptr, nullptr}, {nullptr, right.data()}, 700, 1.0, 1.0);
    blank->reset();
    VarnelStage::Holder empty;
    VarnelStage::reset(empty);
}

TEST(VarnelStageRun, FirstHopJumpsToTheKnob) {
    struct Case {
        double autoAmount;
        double intensity;
        float storedIntensity;
        float mix;
        float levelDb; // detector level above the prepared one
        float gainExponent;
        const char* label;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With a the clamped amount and b the stored intensity, the expected values are mix = 1 - (1 -
    // a)^(7b + 1), level = 27b dB and exponent = 3b + 1. For a = 0.25 and b = 0.5 that is 1 -
    // 0.75^4.5, about 0.726, then 13.5 dB and 2.5. An amount of 0 also forces b to 0, whatever the
    // knob says.
    const Case cases[] = {
        {0.5, 1.0, 1.0f, 1.0f - std::pow(0.5f, 8.0f), 27.0f, 4.0f, "full intensity shapes the amount"},
        {0.5, 0.0, 0.0f, 0.5f, 0.0f, 1.0f, "at the centre the mix follows the amount"},
        {0.25, 0.5, 0.5f, 1.0f - std::pow(0.75f, 4.5f), 13.5f, 2.5f, "half intensity"},
        {0.0, 1.0, 0.0f, 0.0f, 0.0f, 1.0f, "silent amount switches the knob off"},
        {1.0, nan, 0.0f, 1.0f, 0.0f, 1.0f, "NaN intensity counts as 0"},
        {nan, 1.0, 0.0f, 0.0f, 0.0f, 1.0f, "NaN amount counts as 0"},
        {3.0, 7.0, 1.0f, 1.0f, 27.0f, 4.0f, "both clamp to 1"},
        {-1.0, 0.5, 0.0f, 0.0f, 0.0f, 1.0f, "negative amount clamps to 0"},
    };
    for (const Case& c : cases) {
        VarnelStage::Holder holder = preparedStage();
        // 100 samples are less than a hop, so exactly one update happens. Smoothed and stored
        // intensity can agree after it only because the first update jumps.
        runSilence(*holder, 100, c.autoAmount, c.intensity);
        const SpectralControls& live = holder->liveControls();
        EXPECT_FLOAT_EQ(holder->knobIntensity(), c.storedIntensity) << c.label;
        EXPECT_FLOAT_EQ(holder->smoothedKnobIntensity(), c.storedIntensity) << c.label;
        EXPECT_NEAR(live.mix, c.mix, 1e-6f) << c.label;
        EXPECT_NEAR(20.0f * std::log10(live.detectorLevel / holder->preparedDetectorLevel()), c.levelDb, 1e-3f)
            << c.label;
        EXPECT_FLOAT_EQ(live.gainExponent, c.gainExponent) << c.label;
        // What the stage holds is what the engine runs with.
        const SpectralControls& pushed = holder->spectralEngine()->controls();
        EXPECT_EQ(pushed.mix, live.mix) << c.label;
        EXPECT_EQ(pushed.detectorLevel, live.detectorLevel) << c.label;
        EXPECT_EQ(pushed.gainExponent, live.gainExponent) << c.label;
    }
}

TEST(VarnelStageRun, SmoothsTheKnobOncePerHop) {
    VarnelStage::Holder holder = preparedStage();
    // Uses up the jump of the first hop, so that the change to intensity 1 below has to glide.
    runSilence(*holder, 512, 0.5, 0.0); // first hop at intensity 0
    ASSERT_EQ(holder->smoothedKnobIntensity(), 0.0f);

    // One-pole steps of 35 ms: b_k = 1 - coef^k, one step per 512 samples.
    double expected = 0.0;
    int hops = 0;
    // The limit of 100 hops ends the loop if the smoother never reaches its target; the checks
    // after it then fail instead of the test hanging.
    while (holder->smoothedKnobIntensity() < 1.0f && hops < 100) {
        runSilence(*holder, 512, 0.5, 1.0);
        ++hops;
        expected = (expected - 1.0) * coef48k + 1.0;
        // The distance to the target shrinks by the same factor on each hop and would not reach
        // zero by itself soon, so the model snaps to 1 once it is closer than 1e-6, as the stage
        // is expected to.
        if (std::fabs(expected - 1.0) < 1e-6) expected = 1.0;
        ASSERT_NEAR(holder->smoothedKnobIntensity(), expected, 2e-6) << "hop " << hops;
        if (hops == 1) {
            EXPECT_NEAR(holder->smoothedKnobIntensity(), 0.2627011f, 1e-6f);
        }
        const float b = holder->smoothedKnobIntensity();
        EXPECT_NEAR(holder->liveControls().gainExponent, 3.0f * b + 1.0f, 1e-6f) << "hop " << hops;
        EXPECT_NEAR(holder->liveControls().mix, 1.0f - std::pow(0.5f, 7.0f * b + 1.0f), 1e-6f) << "hop " << hops;
    }
    // Reaches the target exactly, after about ln(1e-6) / ln(coef) hops.
    EXPECT_EQ(holder->smoothedKnobIntensity(), 1.0f);
    // 13.8155 / 0.30476 = 45.3, so the 46th step is the first to come within 1e-6. The lower bound
    // leaves room for float rounding near that limit.
    EXPECT_GE(hops, 44);
    EXPECT_LE(hops, 46);

    // The smoother steps at the start of a hop only, not within one.
    runSilence(*holder, 256, 0.5, 0.0);
    EXPECT_FLOAT_EQ(holder->smoothedKnobIntensity(), coef48k);
    // 256 + 255 = 511 samples, one short of the next hop, so the value must still be that of a
    // single step from 1 towards 0.
    runSilence(*holder, 255, 0.5, 0.0);
    EXPECT_FLOAT_EQ(holder->smoothedKnobIntensity(), coef48k);
}

TEST(VarnelStageRun, SplitsLongRunsAtHopBoundaries) {
    // The smoother steps once per piece that starts a hop, so its value counts the hop updates.
    struct Case {
        int lead;  // samples processed at intensity 0 first
        int run;   // then one run at intensity 1
        int steps; // hop updates inside the run
        const char* label;
    };
    // After a lead of 512 the run starts on a hop, so 2047 samples still contain four starts, at
    // 0, 512, 1024 and 1536, and 511 samples contain one. After a lead of 100 the first 412
    // samples finish the hop begun at intensity 0 and bring no update. Four steps end at 1 -
    // 0.7373^4, about 0.7045, and one step at 0.2627.
    const Case cases[] = {
        {512, 2048, 4, "on a boundary: four engine calls of 512"},
        {100, 2048, 4, "off a boundary: 412, then updates at 412, 924, 1436, 1948"},
        {512, 2047, 4, "one short of four hops"},
        {512, 511, 1, "shorter than a hop"},
    };
    for (const Case& c : cases) {
        VarnelStage::Holder holder = preparedStage();
        runSilence(*holder, c.lead, 0.5, 0.0);
        runSilence(*holder, c.run, 0.5, 1.0);
        EXPECT_NEAR(holder->smoothedKnobIntensity(), 1.0f - std::pow(coef48k, static_cast<float>(c.steps)), 1e-6f)
            << c.label;
    }

    // A block limit below the hop splits further without extra hop updates.
    VarnelStage::Holder small = preparedStage(48000.0, 100);
    // The call is longer than the prepared limit of 100, so the stage itself has to cut it into
    // pieces.
    runSilence(*small, 512, 0.5, 0.0);
    // 32 calls of 64 samples make 2048, with eight calls to a hop. An update per call would take
    // 32 steps instead of the four expected.
    for (int i = 0; i < 2048 / 64; ++i) runSilence(*small, 64, 0.5, 1.0);
    EXPECT_NEAR(small->smoothedKnobIntensity(), 1.0f - std::pow(coef48k, 4.0f), 1e-6f);
}

struct StereoOut {
    std::vector<float> left, right;
};

// The defaults, amount 1 and intensity 0, give a mix of 1 with the detector level and exponent at
// their neutral values.
StereoOut runAudio(VarnelStage& stage, const float* left, const float* right, std::size_t count, int block,
                   double autoAmount = 1.0, double intensity = 0.0) {
    StereoOut out{std::vector<float>(count), std::vector<float>(count)};
    for (std::size_t at = 0; at < count; at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), count - at));
        // A null channel has to stay null for every block; adding the offset to it would hide from
        // the stage that the channel is absent.
        stage.process({left ? left + at : nullptr, right ? right + at : nullptr},
                      {out.left.data() + at, out.right.data() + at}, n, autoAmount, intensity);
    }
    return out;
}

TEST(VarnelStageRun, NullRightInputFeedsTheLeft) {
    const std::size_t count = 8192;
    const std::vector<float> x = noise(count, 7);
    VarnelStage::Holder a = preparedStage(), b = preparedStage(), c = preparedStage();
    const StereoOut mono = runAudio(*a, x.data(), nullptr, count, 1000);
    const StereoOut dual = runAudio(*b, x.data(), x.data(), count, 1000);
    const StereoOut none = runAudio(*c, nullptr, nullptr, count, 1000);
    EXPECT_EQ(mono.left, dual.left);
    EXPECT_EQ(mono.right, dual.right);
    EXPECT_EQ(mono.left, mono.right);
    float peak = 0.0f;
    for (float s : mono.left) peak = std::max(peak, std::fabs(s));
    // Rules out that the outputs above agree only because all of them are silent.
    EXPECT_GT(peak, 0.05f);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(none.left[i], 0.0f) << i;
    }

    // A null left input is silence on the left only.
    VarnelStage::Holder d = preparedStage(), e = preparedStage();
    const std::vector<float> zeros(count, 0.0f);
    // The two channels are not treated alike: a missing right input repeats the left, but a
    // missing left input does not repeat the right.
    const StereoOut rightOnly = runAudio(*d, nullptr, x.data(), count, 1000);
    const StereoOut explicitZeros = runAudio(*e, zeros.data(), x.data(), count, 1000);
    EXPECT_EQ(rightOnly.left, explicitZeros.left);
    EXPECT_EQ(rightOnly.right, explicitZeros.right);
}

TEST(VarnelStageRun, NonFiniteSamplesBecomeSilenceBeforeTheEngine) {
    const std::size_t count = 8192;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // Bad samples at `stride`-spaced places; the clean copy has zeros there.
    const auto spoil = [&](std::vector<float>& dirty, std::vector<float>& clean, std::size_t stride) {
        // Stride 271 gives the places 5, 276 and so on up to 7864, while 613 wraps round for the
        // first time at i = 14, to 8587 - 8192 = 395. Both strides are odd and count is a power of
        // two, so no place comes up twice and each bad value is used ten times.
        for (std::size_t i = 0; i < 30; ++i) {
            const std::size_t at = (i * stride + 5) % count;
            dirty[at] = bad[i % 3];
            clean[at] = 0.0f;
        }
    };
    std::vector<float> dirtyL = noise(count, 3), cleanL = dirtyL;
    std::vector<float> dirtyR = noise(count, 5), cleanR = dirtyR;
    spoil(dirtyL, cleanL, 271);
    spoil(dirtyR, cleanR, 613);
    const struct {
        const char* label;
        const float* dirtyRight;
        const float* cleanRight;
    } cases[] = {
        {"one array for both channels", dirtyL.data(), cleanL.data()},
        {"a right channel of its own", dirtyR.data(), cleanR.data()},
        {"mono: no right channel", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VarnelStage::Holder a = preparedStage(), b = preparedStage();
        const StereoOut fromDirty = runAudio(*a, dirtyL.data(), c.dirtyRight, count, 512);
        const StereoOut fromClean = runAudio(*b, cleanL.data(), c.cleanRight, count, 512);
        // Exact equality shows that a bad sample acts as 0 and leaves no trace in the samples
        // around it.
        EXPECT_EQ(fromDirty.left, fromClean.left);
        EXPECT_EQ(fromDirty.right, fromClean.right);
        EXPECT_FALSE(a->spectralEngine()->failed());
        EXPECT_EQ(a->spectralEngine()->status(), 0u);
    }
}

TEST(VarnelStageRun, FailedEngineIsSilentUntilReset) {
    // Finite but enormous samples overflow the frame transforms: the frame fails and the stream is lost.
    const std::size_t count = 4096;
    // Just below the largest float, about 3.4e38, so the samples are finite and pass the check for
    // bad values, but sums of them overflow.
    const std::vector<float> huge(count, 3e38f);
    const std::vector<float> x = noise(count, 4);
    VarnelStage::Holder holder = preparedStage();
    runAudio(*holder, huge.data(), huge.data(), count, 512);
    // The pointer is used again after the reset, so the test also relies on reset keeping the same
    // engine object.
    const SpectralEngine* engine = holder->spectralEngine();
    ASSERT_TRUE(engine->failed());
    EXPECT_EQ(engine->status(), static_cast<std::uint32_t>(EngineStatus::frameFailed));

    // Ordinary input must not revive the engine: a failure lasts until a reset.
    const StereoOut silent = runAudio(*holder, x.data(), x.data(), count, 512, 1.0, 1.0);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(silent.left[i], 0.0f) << i;
        ASSERT_EQ(silent.right[i], 0.0f) << i;
    }
    // The knob still moves the stage's own controls; the engine gets them after the reset.
    EXPECT_NEAR(holder->smoothedKnobIntensity(), 1.0f - std::pow(coef48k, 8.0f), 1e-6f); // eight hops
    // After eight hops the stage holds 3 * (1 - 0.7373^8) + 1, about 3.74, while the engine still
    // has the exponent from the run at intensity 0.
    EXPECT_NE(engine->controls().gainExponent, holder->liveControls().gainExponent);

    holder->reset();
    EXPECT_FALSE(engine->failed());
    EXPECT_EQ(engine->status(), 0u);
    EXPECT_EQ(engine->controls().mix, holder->liveControls().mix);
    const StereoOut again = runAudio(*holder, x.data(), x.data(), count, 512);
    EXPECT_GT(std::fabs(again.left[3000]), 1e-4f);
}

TEST(VarnelStageRun, ProcessesInPlaceAndIndependentlyOfBlockSize) {
    const std::size_t count = 10000;
    const std::vector<float> left = noise(count, 11), right = noise(count, 12);
    VarnelStage::Holder a = preparedStage(), b = preparedStage();
    const StereoOut reference = runAudio(*a, left.data(), right.data(), count, 2048);

    std::vector<float> l = left, r = right;
    // Covers a single sample, exactly one hop, one sample more than a hop, and sizes that fall
    // across hop boundaries. The six add up to 3381, so they repeat until the last block is cut
    // from 300 to 157 samples.
    const int blocks[] = {1, 7, 512, 513, 2048, 300};
    std::size_t at = 0;
    for (int i = 0; at < count; ++i) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[i % 6]), count - at));
        // Input and output are the same arrays, so each sample has to be read before its place is
        // overwritten.
        b->process({l.data() + at, r.data() + at}, {l.data() + at, r.data() + at}, n, 1.0, 0.0);
        at += static_cast<std::size_t>(n);
    }
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_NEAR(l[i], reference.left[i], 1e-6f) << i;
        ASSERT_NEAR(r[i], reference.right[i], 1e-6f) << i;
    }
}

TEST(VarnelStageRun, ResetRestartsTheSmootherAndTheStream) {
    VarnelStage::Holder holder = preparedStage();
    const std::size_t count = 6000;
    const std::vector<float> x = noise(count, 5);
    runAudio(*holder, x.data(), x.data(), count, 512, 0.5, 0.0);
    const float mixBefore = holder->liveControls().mix;

    holder->reset();
    EXPECT_EQ(holder->smoothedKnobIntensity(), 0.0f);
    EXPECT_EQ(holder->liveControls().detectorLevel, holder->preparedDetectorLevel());
    EXPECT_EQ(holder->liveControls().gainExponent, 1.0f);
    EXPECT_EQ(holder->liveControls().mix, mixBefore); // the amount's mix survives a reset

    // The stream starts afresh (a latency of silence) and the first hop jumps to the knob.
    const StereoOut after = runAudio(*holder, x.data(), x.data(), count, 512, 0.5, 1.0);
    // A glide over the 12 hops that start in this run would only get to 1 - 0.7373^12, about
    // 0.974, so exactly 1 proves the jump.
    EXPECT_EQ(holder->smoothedKnobIntensity(), 1.0f); // jumped, then held
    for (std::size_t i = 0; i < holder->latency(); ++i) {
        ASSERT_LT(std::fabs(after.left[i]), 0x1p-24f) << i; // transform rounding at most
    }
    EXPECT_GT(std::fabs(after.left[holder->latency() + 10]), 1e-4f);
}

TEST(VarnelStageRun, RunTimeCallsDoNotAllocateLockOrCallTheKernel) {
    VarnelStage::Holder holder = preparedStage(96000.0, 2048);
    const std::vector<float> x = noise(20000, 9);
    // All buffers are allocated before the watch starts, so that their allocations are not
    // counted.
    std::vector<float> left(20000), right(20000);
    // 3000 is longer than the prepared 2048, so the splitting of long blocks is watched too.
    const int blocks[] = {1, 64, 511, 2048, 1500, 3000};
    const double amounts[] = {0.0, 0.3, 1.0, std::numeric_limits<double>::quiet_NaN()};
    const double intensities[] = {1.0, 0.0, 0.7, 1.0};

    test::RealtimeWatch watch;
    std::size_t at = 0;
    // The condition keeps room for the longest block, 3000 samples, whichever size comes next. The
    // loop makes 17 calls, enough to reach the reset after call 7 and to go on processing after
    // it.
    for (int i = 0; at + 3000 < x.size(); ++i) {
        const int n = blocks[i % 6];
        holder->process({x.data() + at, i % 5 == 0 ? nullptr : x.data() + at}, {left.data() + at, right.data() + at}, n,
                        amounts[i % 4], intensities[i % 4]);
        at += static_cast<std::size_t>(n);
        if (i == 7) holder->reset();
    }
    // This call is made while the watch is running, so latency() is held to the same rule as
    // process and reset.
    EXPECT_EQ(holder->latency(), 4096u);
    const test::RealtimeCounts counts = watch.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.syscalls, 0);
}

} // namespace
} // namespace tovin
