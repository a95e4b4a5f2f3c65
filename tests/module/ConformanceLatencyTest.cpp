// Reported latency and tail through the bundle, and whether the audio really is delayed by what is
// reported: a fully dry impulse must land exactly on the reported latency in every process mode, and
// the prefetch mode (worker thread, bounded waits) must render what offline rendering renders.

#include "tests/module/ConformanceFixture.h"

#include <cstdio>

namespace tovin::conformance {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using ConformanceLatency = ConformanceTest;

TEST_F(ConformanceLatency, LatencyAndTailFollowTheSetup) {
    struct Case {
        double rate;
        int32 maxBlock;
        uint32 latency;
        uint32 tail;
    };
    // Latency: one spectral frame of the core plus the worker's look-ahead, which grows with the block.
    // Tail: that plus a second of decay. The frame and the look-ahead halve below 44.1 kHz and
    // double with each doubling above 96 kHz.
    const Case cases[] = {
        {44100.0, 512, 6144, 50244},      {48000.0, 512, 6144, 54144},     {48000.0, 4096, 10240, 58240},
        {88200.0, 512, 12288, 100488},    {96000.0, 8192, 20480, 116480},  {48000.0, 1, 6144, 54144},
        {48000.0, 65536, 133120, 181120}, {22050.0, 512, 3072, 25122},     {32000.0, 512, 3072, 35072},
        {22050.0, 4096, 9216, 31266},     {176400.0, 512, 24576, 200976},  {192000.0, 64, 24576, 216576},
        {352800.0, 512, 49152, 401952},   {384000.0, 8192, 49152, 433152},
    };
    for (const Case& c : cases) {
        for (const int32 mode : {kRealtime, kPrefetch, kOffline}) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.maxBlock << ", mode " << mode);
            auto instance = create();
            ASSERT_TRUE(instance);
            ASSERT_EQ(instance->initialize(), kResultOk);
            EXPECT_EQ(instance->processor()->getLatencySamples(), 0u) << "before setupProcessing";
            EXPECT_EQ(instance->processor()->getTailSamples(), 0u) << "before setupProcessing";
            ASSERT_EQ(instance->setupProcessing(mode, kSample32, c.maxBlock, c.rate), kResultOk);
            EXPECT_EQ(instance->processor()->getLatencySamples(), c.latency);
            EXPECT_EQ(instance->processor()->getTailSamples(), c.tail);
            ASSERT_EQ(instance->setActive(true), kResultOk);
            EXPECT_EQ(instance->processor()->getLatencySamples(), c.latency) << "while active";
        }
    }
}

// Hosts set one instance up again when the project's rate or buffer changes; the latency follows.
TEST_F(ConformanceLatency, LatencyFollowsEachNewSetupOfOneInstance) {
    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(), kResultOk);
    const struct {
        double rate;
        int32 maxBlock;
        uint32 latency;
    } steps[] = {{48000.0, 512, 6144}, {48000.0, 4096, 10240}, {96000.0, 8192, 20480}, {44100.0, 256, 6144}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.rate << " Hz, block " << step.maxBlock);
        ASSERT_EQ(instance->setupProcessing(kRealtime, kSample32, step.maxBlock, step.rate), kResultOk);
        ASSERT_EQ(instance->setActive(true), kResultOk);
        EXPECT_EQ(instance->processor()->getLatencySamples(), step.latency);
        ASSERT_EQ(instance->setActive(false), kResultOk);
    }
}

// A refused set-up leaves nothing prepared: no latency is reported and activation is refused, also
// when an accepted set-up came before it.
TEST_F(ConformanceLatency, RefusedSetupReportsNoLatencyAndCannotBeActivated) {
    struct Case {
        const char* label;
        int32 mode;
        int32 sampleSize;
        int32 maxBlock;
        double rate;
        tresult expected;
    };
    const Case cases[] = {
        {"16 kHz", kOffline, kSample32, 512, 16000.0, kInvalidArgument},
        {"768 kHz", kOffline, kSample32, 512, 768000.0, kInvalidArgument},
        {"block size 0", kOffline, kSample32, 0, 48000.0, kInvalidArgument},
        {"process mode 3", 3, kSample32, 512, 48000.0, kInvalidArgument},
        {"sample size 2", kRealtime, 2, 512, 48000.0, kInvalidArgument},
        {"blocks above 65536", kRealtime, kSample32, 65537, 48000.0, kResultFalse},
    };
    for (const Case& c : cases) {
        for (const bool afterGoodSetup : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.label << (afterGoodSetup ? " after an accepted set-up" : ""));
            auto instance = create();
            ASSERT_TRUE(instance);
            ASSERT_EQ(instance->initialize(), kResultOk);
            if (afterGoodSetup) {
                ASSERT_EQ(instance->setupProcessing(kRealtime, kSample32, 512, 48000.0), kResultOk);
            }
            EXPECT_EQ(instance->setupProcessing(c.mode, c.sampleSize, c.maxBlock, c.rate), c.expected);
            if (c.expected == kResultFalse || !afterGoodSetup) {
                EXPECT_EQ(instance->processor()->getLatencySamples(), 0u);
                EXPECT_EQ(instance->processor()->getTailSamples(), 0u);
                EXPECT_EQ(instance->setActive(true), kNotInitialized);
            } else {
                // Refused before anything was stored: the accepted set-up still stands.
                EXPECT_EQ(instance->processor()->getLatencySamples(), 6144u);
                EXPECT_EQ(instance->setActive(true), kResultOk);
            }
        }
    }
}

// The reported tail is a promise: once that many samples of silence have gone in after the audio,
// what comes out is silence. Full-scale noise is the hardest material to ring out from, and the
// reduction at its strongest holds back the most.
TEST_F(ConformanceLatency, SilenceAfterTheReportedTailComesOutSilent) {
    struct Case {
        const char* label;
        int32 mode;
        int32 sampleSize;
        double rate;
    };
    const Case cases[] = {
        {"offline 32-bit", kOffline, kSample32, 48000.0},
        {"offline 64-bit, 96 kHz", kOffline, kSample64, 96000.0},
        {"prefetch 32-bit, 44.1 kHz", kPrefetch, kSample32, 44100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HostSetup setup{c.mode, c.sampleSize, 512, c.rate, SpeakerArr::kStereo};
        auto instance = started(setup);
        ASSERT_TRUE(instance);
        const std::size_t tail = instance->processor()->getTailSamples();
        ASSERT_GT(tail, 0u);
        const std::size_t noiseLength = 11 * 512;
        const std::size_t length = noiseLength + tail + 4096;
        Signal input = silence(2, length);
        auto noise = test::SeededNoise<double>::uniform(11);
        for (auto& channel : input)
            for (std::size_t i = 0; i < noiseLength; ++i) channel[i] = static_cast<float>(noise());
        const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);
        const Signal output = c.sampleSize == kSample32
                                  ? render<float>(*instance, input, plan, c.mode, setup.maxBlock, fixedAmount(1.0))
                                  : render<double>(*instance, input, plan, c.mode, setup.maxBlock, fixedAmount(1.0));
        EXPECT_GT(peak(output), 0.1) << "the noise comes through";
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = noiseLength + tail; i < length; ++i)
                ASSERT_LT(std::abs(output[ch][i]), 1e-7) << "channel " << ch << ", sample " << i;
    }
}

// Fully dry (amount -100) the effect is a pure delay: the impulse comes out once, whole, at the
// reported latency and nowhere else. In real time the worker may lag a block now and then, but its
// fallback is the same delayed dry signal, so the result must still be exact.
TEST_F(ConformanceLatency, DryImpulseLandsExactlyOnTheReportedLatency) {
    struct Case {
        const char* label;
        int32 mode;
        int32 sampleSize;
        double rate;
        int32 maxBlock;
    };
    const Case cases[] = {
        {"offline 32-bit", kOffline, kSample32, 48000.0, 512},
        {"offline 64-bit", kOffline, kSample64, 48000.0, 512},
        {"offline 96 kHz", kOffline, kSample32, 96000.0, 8192},
        {"offline, largest blocks", kOffline, kSample32, 48000.0, 65536},
        {"realtime", kRealtime, kSample32, 48000.0, 512},
        {"realtime 64-bit", kRealtime, kSample64, 48000.0, 512},
        {"prefetch", kPrefetch, kSample32, 48000.0, 512},
        {"prefetch 44.1 kHz", kPrefetch, kSample32, 44100.0, 512},
        {"realtime 88.2 kHz", kRealtime, kSample32, 88200.0, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HostSetup setup{c.mode, c.sampleSize, c.maxBlock, c.rate, SpeakerArr::kStereo};
        auto instance = started(setup);
        ASSERT_TRUE(instance);
        const uint32 latency = instance->processor()->getLatencySamples();
        ASSERT_GT(latency, 0u);
        const std::size_t length = latency + 3 * static_cast<std::size_t>(c.maxBlock);
        const Signal input = impulse(2, length);
        RenderOptions options = fixedAmount(0.0);
        if (c.mode == kRealtime) options.paceAtRate = c.rate;
        const Signal output =
            c.sampleSize == kSample32
                ? render<float>(*instance, input, fixedBlocks(length, c.maxBlock), c.mode, c.maxBlock, options)
                : render<double>(*instance, input, fixedBlocks(length, c.maxBlock), c.mode, c.maxBlock, options);
        const std::int64_t difference = firstDifference(output, delayed(input, latency));
        EXPECT_EQ(difference, -1) << "first wrong sample " << difference << " (latency " << latency << ")";
    }
}

// Prefetch runs the processing on the worker in merged runs; offline runs it inline in the host's
// blocks. Both must give the same samples, at every part of the knob's range, also when the prefetch
// host's blocks vary in size (small ones are batched by the worker). So must a host that set up for
// real time and then exports offline (freewheeling) without a new set-up, and one that sends
// real-time blocks to an instance set up offline.
TEST_F(ConformanceLatency, PrefetchRendersExactlyWhatOfflineRenders) {
    const std::size_t length = 24000;
    const Signal input = testSignal(2, length, 48000.0);
    const struct {
        const char* label;
        int32 setupMode;
        int32 blockMode;
    } pairings[] = {
        {"prefetch", kPrefetch, kPrefetch},
        {"offline blocks, real-time set-up", kRealtime, kOffline},
        {"prefetch blocks, real-time set-up", kRealtime, kPrefetch},
        {"real-time blocks, offline set-up", kOffline, kRealtime},
    };
    for (const double amount : {0.0, 0.25, 0.5, 0.8, 1.0}) {
        const Signal offline = renderFresh({kOffline, kSample32, 512, 48000.0, SpeakerArr::kStereo}, input,
                                           fixedBlocks(length, 512), fixedAmount(amount));
        ASSERT_FALSE(offline.empty());
        EXPECT_GT(peak(offline), 0.1) << "the signal must come through";
        for (const auto& p : pairings) {
            SCOPED_TRACE(testing::Message() << p.label << ", amount " << amount);
            auto instance = started({p.setupMode, kSample32, 512, 48000.0, SpeakerArr::kStereo});
            ASSERT_TRUE(instance);
            const Signal other =
                render<float>(*instance, input, randomBlocks(length, 512, 3), p.blockMode, 512, fixedAmount(amount));
            const std::int64_t difference = firstDifference(offline, other);
            EXPECT_EQ(difference, -1) << "first differing sample " << difference;
        }
    }
}

} // namespace
} // namespace tovin::conformance
