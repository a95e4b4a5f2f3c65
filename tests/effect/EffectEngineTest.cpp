// The effect in front of a known processor: what process() hands the engine (amounts at their exact
// samples, silent or missing input, mono), real-time safety, and set-up calls the engine cannot follow.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "EffectFixture.h"
#include "HostFakes.h"
#include "PassthroughProcessor.h"
#include "engine/ChunkProcessor.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tests/support/RealtimeWatch.h"

namespace tovin {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::FakeChanges;
using test::FakeQueue;
using test::Passthrough;
using test::Point;

// Processors with an obvious signature, so what comes out shows what the effect handed the engine.
class AmountWriter final : public ChunkProcessor {
public:
    // Accepts every rate and block size and reports no latency or tail, so any delay seen in the
    // output was added by the effect and its engine, not by this processor.
    bool prepare(double, int) noexcept override { return true; }
    void reset() noexcept override {}
    int latency() const noexcept override { return 0; }
    int tail() const noexcept override { return 0; }
    // One call carries one amount for all its samples, so a change in mid-block shows at the right
    // place only if the engine splits the audio there and calls again with the new amount. The
    // input is ignored and a null output channel is skipped.
    void process(std::array<const float*, 2>, std::array<float*, 2> out, int count, double amount) noexcept override {
        for (float* channel : out)
            if (channel != nullptr) std::fill(channel, channel + count, static_cast<float>(amount));
    }
};

// AmountWriter, slow enough that a block which does not wait for the worker finds nothing ready.
class SlowAmountWriter final : public ChunkProcessor {
public:
    bool prepare(double, int) noexcept override { return true; }
    void reset() noexcept override {}
    int latency() const noexcept override { return 0; }
    int tail() const noexcept override { return 0; }
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count,
                 double amount) noexcept override {
        // A 64-sample block lasts about 1.3 ms at 48 kHz, so a 2 ms sleep per call makes the
        // processing slower than the audio it stands for.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        writer.process(in, out, count, amount);
    }

private:
    // Does the actual writing, so the output has the same signature as with the fast processor and
    // the same checks apply.
    AmountWriter writer;
};

// Refuses exactly one preparation, the `failing`-th (counting from 1).
class RefusesOnePreparation final : public ChunkProcessor {
public:
    explicit RefusesOnePreparation(int failing) : failing(failing) {}
    // The count goes up before the comparison: with `failing` at 2 the first call succeeds, the
    // second is refused, and the third and later ones succeed again.
    bool prepare(double, int) noexcept override { return ++prepared != failing; }
    void reset() noexcept override {}
    int latency() const noexcept override { return 0; }
    int tail() const noexcept override { return 0; }
    // Leaves the output untouched; the test that uses this class looks at result codes and
    // arrangements, not at samples.
    void process(std::array<const float*, 2>, std::array<float*, 2>, int, double) noexcept override {}

private:
    int failing;
    int prepared = 0;
};

// Takes its arguments in a different order from the fields of ProcessSetup, which begin with mode
// and sample size and end with the rate.
ProcessSetup makeSetup(int32 mode, double rate, int32 maxBlock, int32 sampleSize = kSample32) {
    return ProcessSetup{mode, sampleSize, maxBlock, rate};
}

// The expected latency of 4096 samples is exactly 64 of these blocks, so dividing a latency by the
// block length gives the index of the first block that carries processed input.
constexpr int32 blockLength = 64;

// One stereo host block of either sample type, buses wired up.
template <typename Sample>
struct AudioBlock {
    // The object points into itself: `data` refers to its buses, and those to its pointer arrays
    // and sample buffers. A copy or move would still refer to the old object, so build it in place
    // and leave it there. The queues are held as raw pointers and must outlive the block.
    explicit AudioBlock(int32 channels, std::vector<IParamValueQueue*> queues = {}, int32 mode = kOffline)
        : changes(std::move(queues)) {
        data.processMode = mode;
        data.symbolicSampleSize = std::is_same_v<Sample, float> ? kSample32 : kSample64;
        data.numSamples = blockLength;
        data.inputParameterChanges = &changes;
        // Both channels are wired even when the bus announces one, which lets a mono test look at
        // the second buffer and see whether it was written.
        for (int c = 0; c < 2; ++c) {
            inPointers[c] = input[c].data();
            outPointers[c] = output[c].data();
        }
        inBus.numChannels = outBus.numChannels = channels;
        // The 32-bit and 64-bit buffer pointers share storage in AudioBusBuffers, so only the one
        // that matches symbolicSampleSize is set. The compile-time branch is needed too, as the
        // pointer types fit only one of them.
        if constexpr (std::is_same_v<Sample, float>) {
            inBus.channelBuffers32 = inPointers.data();
            outBus.channelBuffers32 = outPointers.data();
        } else {
            inBus.channelBuffers64 = inPointers.data();
            outBus.channelBuffers64 = outPointers.data();
        }
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }

    FakeChanges changes;
    ProcessData data{};
    std::array<std::array<Sample, blockLength>, 2> input{};
    std::array<std::array<Sample, blockLength>, 2> output{};
    std::array<Sample*, 2> inPointers{};
    std::array<Sample*, 2> outPointers{};
    // Starts with silence flags at zero, so both input channels count as carrying sound until a
    // test sets a bit.
    AudioBusBuffers inBus{};
    AudioBusBuffers outBus{};
};

// Creates nothing in set-up, because each test chooses its processor: make() comes first, then
// start(), or the single host calls where a test is about their order or failure.
class EffectWithProcessor : public ::testing::Test {
protected:
    void make(std::unique_ptr<ChunkProcessor> processor) {
        effect = new Effect(std::move(processor));
        ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    }
    // Keeps the host's order: set-up is refused once the effect is active, so it must come before
    // setActive(), and setProcessing() comes last.
    void start(int32 mode, int32 sampleSize) {
        ProcessSetup setup = makeSetup(mode, 48000.0, blockLength, sampleSize);
        ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
        ASSERT_EQ(effect->setActive(true), kResultOk);
        ASSERT_EQ(effect->setProcessing(true), kResultOk);
    }
    // Undoes start() in reverse, then drops the reference that `new` gave. Clearing the pointer
    // makes a second call harmless, which matters for a test that calls this itself before the
    // framework does.
    void TearDown() override {
        if (effect == nullptr) return;
        effect->setProcessing(false);
        effect->setActive(false);
        effect->terminate();
        effect->release();
        effect = nullptr;
    }

    Effect* effect = nullptr;
};

// Points change the amount at their exact sample, including one at a block's very end, which
// takes effect from the next block's first sample.
template <typename Sample>
void checkAmountFollowsPoints(Effect& effect, int32 blockMode = kOffline) {
    // Positions count from the start of the stream. 3 * 64 + 63 is sample 255, the last one of
    // block 3, and 6 * 64 - 1 is sample 383, the last one of block 5.
    const std::vector<std::pair<int, double>> points = {{0, 0.6}, {10, 0.9}, {3 * 64 + 63, 0.7}, {6 * 64 - 1, 0.55}};
    const int latency = static_cast<int>(effect.getLatencySamples());
    ASSERT_EQ(latency, 4096) << "look-ahead of an inline engine at 48 kHz";
    // With a latency of 4096 this gives 64 + 16 = 80 blocks, so 1024 processed samples come out,
    // well past the last change at sample 384.
    const int blocks = latency / blockLength + 16;

    std::vector<double> expected(static_cast<std::size_t>(blocks * blockLength), 0.5);
    // Each point overwrites everything from its position to the end, so the list must stay in
    // ascending order.
    for (const auto& [at, value] : points) std::fill(expected.begin() + at, expected.end(), value);

    std::vector<Sample> outLeft;
    for (int b = 0; b < blocks; ++b) {
        std::vector<Point> queued;
        // Turns a stream position into block and offset: 255 / 64 is block 3 and 255 % 64 is
        // offset 63.
        for (const auto& [at, value] : points)
            if (at / blockLength == b) queued.push_back({at % blockLength, value});
        // Block 5 then holds two points, 0.55 at offset 63 and 0.8 at offset 64, so 0.55 applies
        // to sample 383 alone.
        if (b == 5) queued.push_back({blockLength, 0.8}); // end of block 5: heard from block 6 on
        FakeQueue amount(1, queued);
        AudioBlock<Sample> block(2, {&amount}, blockMode);
        ASSERT_EQ(effect.process(block.data), kResultOk) << "block " << b;
        outLeft.insert(outLeft.end(), block.output[0].begin(), block.output[0].end());
        // AmountWriter fills both channels alike, so the right one can stand for both. While the
        // latency runs out the block is all zeros and both flag bits are due (3); from block 64
        // on, neither.
        const bool silent =
            std::all_of(block.output[1].begin(), block.output[1].end(), [](Sample s) { return s == 0; });
        EXPECT_EQ(block.outBus.silenceFlags, silent ? 3u : 0u) << "block " << b;
        if (b == 5) std::fill(expected.begin() + 6 * blockLength, expected.end(), 0.8);
    }
    // The last queued value must have reached the knob although its offset lay one past the final
    // sample of its block.
    EXPECT_EQ(effect.knobClient().amount(), 0.8);
    for (int t = latency; t < blocks * blockLength; ++t) {
        // The output trails the expected curve by the latency: the 0.7 set at sample 255 is due at
        // output sample 4351. The cast goes through float first because the processor writes
        // floats, and 0.7 as a float widened to double differs from 0.7 as a double. The input is
        // all zeros, so a fallback to the dry signal would fail here.
        ASSERT_EQ(outLeft[static_cast<std::size_t>(t)], static_cast<Sample>(static_cast<float>(expected[t - latency])))
            << "output sample " << t;
    }
    for (int t = 0; t < latency; ++t) ASSERT_EQ(outLeft[static_cast<std::size_t>(t)], Sample(0)) << t;
}

TEST_F(EffectWithProcessor, AmountChangesAtTheirSampleSinglePrecision) {
    make(std::make_unique<AmountWriter>());
    start(kOffline, kSample32);
    checkAmountFollowsPoints<float>(*effect);
}

TEST_F(EffectWithProcessor, AmountChangesAtTheirSampleDoublePrecision) {
    make(std::make_unique<AmountWriter>());
    start(kOffline, kSample64);
    checkAmountFollowsPoints<double>(*effect);
}

// Hosts set up for real time and then export offline (freewheeling) without a new set-up. Every block
// that is not real time waits for the worker, so nothing falls back to the dry signal however slow
// the processing; an engine set up offline runs any block inline.
TEST_F(EffectWithProcessor, BlocksOfAnotherModeThanTheSetUpAreProcessedWhole) {
    const struct {
        int32 setupMode;
        int32 blockMode;
        const char* label;
    } cases[] = {
        {kRealtime, kOffline, "offline blocks, real-time set-up"},
        {kRealtime, kPrefetch, "prefetch blocks, real-time set-up"},
        {kPrefetch, kOffline, "offline blocks, prefetch set-up"},
        {kOffline, kRealtime, "real-time blocks, offline set-up"},
        {kOffline, kPrefetch, "prefetch blocks, offline set-up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        make(std::make_unique<SlowAmountWriter>());
        start(c.setupMode, kSample32);
        checkAmountFollowsPoints<float>(*effect, c.blockMode);
        // Each case needs an effect set up afresh, and make() overwrites the pointer without
        // releasing what it held.
        TearDown();
    }
}

TEST_F(EffectWithProcessor, SilentInputChannelIsReadAsSilence) {
    make(std::make_unique<Passthrough>());
    start(kOffline, kSample32);
    const int latency = static_cast<int>(effect->getLatencySamples());
    std::vector<float> left;
    std::vector<float> right;
    for (int b = 0; b < latency / blockLength + 2; ++b) {
        AudioBlock<float> block(2);
        block.input[0].fill(0.25f);
        block.input[1].fill(0.5f);
        // Bit 1 stands for channel 1, hence the value 2. The buffer still holds 0.5, so reading it
        // despite the flag would show up in `right`.
        block.inBus.silenceFlags = 2; // the host says the right channel is silent: its buffer is not read
        ASSERT_EQ(effect->process(block.data), kResultOk);
        left.insert(left.end(), block.output[0].begin(), block.output[0].end());
        right.insert(right.end(), block.output[1].begin(), block.output[1].end());
        // Earlier blocks still come out of the look-ahead. From here on the left channel carries
        // 0.25 and only the right one is silent.
        if (b >= latency / blockLength) {
            EXPECT_EQ(block.outBus.silenceFlags, 2u);
        }
    }
    EXPECT_EQ(left.back(), 0.25f);
    EXPECT_EQ(right.back(), 0.0f);
}

TEST_F(EffectWithProcessor, MissingInputReadsAsSilence) {
    make(std::make_unique<Passthrough>());
    start(kOffline, kSample32);
    const int latency = static_cast<int>(effect->getLatencySamples());
    const struct {
        const char* label;
        int32 inputBuses;
        int32 inputChannels;
        bool nullChannel;
    } cases[] = {
        {"no input bus", 0, 2, false},
        {"input bus without channels", 1, 0, false},
        {"null input channel", 1, 2, true},
    };
    for (const auto& c : cases) {
        // The effect runs on from one case to the next, so the first blocks of a case still give
        // out the previous input. The block at index latency / blockLength is the first to return
        // what this case fed in.
        for (int b = 0; b < latency / blockLength + 1; ++b) {
            AudioBlock<float> block(2);
            block.input[0].fill(0.5f);
            block.input[1].fill(0.5f);
            block.data.numInputs = c.inputBuses;
            block.inBus.numChannels = c.inputChannels;
            // The bus refers to this pointer array, so clearing the entry after construction is
            // enough for the effect to see a null left channel. The right one must still pass its
            // 0.5.
            if (c.nullChannel) block.inPointers[0] = nullptr;
            ASSERT_EQ(effect->process(block.data), kResultOk) << c.label;
            if (b == latency / blockLength) {
                EXPECT_EQ(block.output[0].back(), 0.0f) << c.label;
                EXPECT_EQ(block.output[1].back(), c.nullChannel ? 0.5f : 0.0f) << c.label;
            }
        }
    }
}

TEST_F(EffectWithProcessor, MonoBusesCarryOneChannel) {
    make(std::make_unique<Passthrough>());
    SpeakerArrangement in = SpeakerArr::kMono;
    SpeakerArrangement out = SpeakerArr::kMono;
    // Has to come before start(), since the channel count cannot change while the effect is
    // active.
    ASSERT_EQ(effect->setBusArrangements(&in, 1, &out, 1), kResultOk);
    start(kOffline, kSample32);
    const int latency = static_cast<int>(effect->getLatencySamples());
    float last = -1.0f;
    for (int b = 0; b < latency / blockLength + 1; ++b) {
        AudioBlock<float> stereo(2);
        EXPECT_EQ(effect->process(stereo.data), kInvalidArgument) << "a mono effect refuses two channels";
        AudioBlock<float> block(1);
        block.input[0].fill(0.75f);
        // A marker value in the wired but unannounced second channel; any write there would
        // replace the 9.
        block.output[1].fill(9.0f);
        ASSERT_EQ(effect->process(block.data), kResultOk);
        EXPECT_EQ(block.output[1][0], 9.0f) << "only one channel is written";
        last = block.output[0].back();
    }
    EXPECT_EQ(last, 0.75f);
}

TEST_F(EffectWithProcessor, ProcessingStaysRealtimeSafe) {
    make(std::make_unique<AmountWriter>());
    start(kOffline, kSample32);
    FakeQueue amount(1, {{3, 0.7}, {40, 0.2}});
    FakeQueue bypass(0, {{20, 1.0}, {50, 0.0}});
    AudioBlock<float> block(2, {&amount, &bypass});
    test::RealtimeWatch watch;
    // 200 blocks are 12800 samples, so the run goes well past the look-ahead. The same block is
    // replayed, so each call changes the amount twice and switches bypass on at sample 20 and off
    // at 50.
    for (int b = 0; b < 200; ++b) ASSERT_EQ(effect->process(block.data), kResultOk);
    EXPECT_TRUE(watch.counts().clean());
}

// What the editor reads through KnobClient: the processor's automatic amount as it is now, and the
// engine's counters.
TEST_F(EffectWithProcessor, TheEditorReadsTheAutomaticAmountAndTheCounters) {
    class ReportsAutomatic final : public ChunkProcessor {
    public:
        bool prepare(double, int) noexcept override { return true; }
        void reset() noexcept override {}
        int latency() const noexcept override { return 0; }
        int tail() const noexcept override { return 0; }
        void process(std::array<const float*, 2>, std::array<float*, 2>, int, double) noexcept override {
            // An engine set up offline runs the processor inside the effect's process() call, so
            // this plain field is written and read on the test's own thread.
            applied = 0.37;
        }
        double automaticAmount() const noexcept override { return applied; }
        double applied = 0.0;
    };
    make(std::make_unique<ReportsAutomatic>());
    EXPECT_EQ(effect->knobClient().automaticAmount(), 0.0) << "before any audio";
    start(kOffline, kSample32);
    AudioBlock<float> block(2, {});
    ASSERT_EQ(effect->process(block.data), kResultOk);
    EXPECT_EQ(effect->knobClient().automaticAmount(), 0.37);
    const ProcessingCounters counters = effect->knobClient().processingCounters();
    // Compared with the engine's own counters and not with fixed numbers: the check is that the
    // values are handed through unchanged.
    EXPECT_EQ(counters.lateSamples, effect->engineCounters().lateSamples);
    EXPECT_EQ(counters.fallbacks, effect->engineCounters().fallbacks);
    EXPECT_EQ(counters.overruns, effect->engineCounters().overruns);
}

TEST_F(EffectWithProcessor, ThreadedProcessingNeitherAllocatesNorLocks) {
    make(std::make_unique<AmountWriter>());
    start(kRealtime, kSample32);
    FakeQueue amount(1, {{3, 0.7}, {40, 0.2}});
    AudioBlock<float> block(2, {&amount});
    // AudioBlock defaults to offline, and in a real-time set-up such a block waits for the worker,
    // which is not the path under test.
    block.data.processMode = kRealtime;
    test::RealtimeWatch watch;
    for (int b = 0; b < 200; ++b) ASSERT_EQ(effect->process(block.data), kResultOk);
    EXPECT_EQ(watch.counts().allocations, 0);
    EXPECT_EQ(watch.counts().locks, 0);
}

TEST_F(EffectWithProcessor, ChannelCountIsFixedWhileActive) {
    make(std::make_unique<Passthrough>());
    start(kOffline, kSample32);
    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement monoOut = SpeakerArr::kMono;
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    SpeakerArrangement stereoOut = SpeakerArr::kStereo;
    EXPECT_EQ(effect->setBusArrangements(&mono, 1, &monoOut, 1), kResultFalse);
    // Asking for the arrangement already in force is accepted even while active; only a change is
    // refused.
    EXPECT_EQ(effect->setBusArrangements(&stereo, 1, &stereoOut, 1), kResultOk);
    // The values equal those given by start(), so the refusal comes from the effect being active
    // and not from the set-up itself.
    ProcessSetup again = makeSetup(kOffline, 48000.0, blockLength);
    EXPECT_EQ(effect->setupProcessing(again), kResultFalse);

    ASSERT_EQ(effect->setActive(false), kResultOk);
    ASSERT_EQ(effect->setBusArrangements(&mono, 1, &monoOut, 1), kResultOk);
    // Activating again is enough for the engine to take one channel; no new setupProcessing() call
    // is needed.
    ASSERT_EQ(effect->setActive(true), kResultOk);
    AudioBlock<float> block(1);
    EXPECT_EQ(effect->process(block.data), kResultOk);
}

TEST_F(EffectWithProcessor, ArrangementIsRolledBackWhenTheEngineCannotFollow) {
    // The count maps onto the steps below: setupProcessing() is preparation 1, the change to mono
    // is 2 and is refused, and setActive() is 3 and succeeds. An extra preparation anywhere in
    // between would shift the failure to another step.
    make(std::make_unique<RefusesOnePreparation>(2));
    ProcessSetup setup = makeSetup(kOffline, 48000.0, blockLength);
    ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement monoOut = SpeakerArr::kMono;
    EXPECT_EQ(effect->setBusArrangements(&mono, 1, &monoOut, 1), kResultFalse);
    for (const BusDirection dir : {kInput, kOutput}) {
        // Starts at a value other than stereo, so a call that left it unset would fail the
        // comparison.
        SpeakerArrangement arr = 0;
        ASSERT_EQ(effect->getBusArrangement(dir, 0, arr), kResultTrue);
        EXPECT_EQ(arr, SpeakerArr::kStereo);
    }
    AudioBlock<float> block(2);
    EXPECT_EQ(effect->process(block.data), kNotInitialized) << "the engine is unprepared after the failure";
    ASSERT_EQ(effect->setActive(true), kResultOk) << "activation prepares again, for stereo";
    EXPECT_EQ(effect->process(block.data), kResultOk);
}

TEST_F(EffectWithProcessor, FailedPreparationIsNotReady) {
    make(std::make_unique<Passthrough>());
    // One sample above the largest accepted block, 65536, which the second half of the test uses
    // to show that the same effect recovers from a failed set-up.
    ProcessSetup tooLarge = makeSetup(kRealtime, 48000.0, 65537);
    EXPECT_EQ(effect->setupProcessing(tooLarge), kResultFalse);
    EXPECT_EQ(effect->setActive(true), kNotInitialized);
    EXPECT_EQ(effect->getLatencySamples(), 0u);
    AudioBlock<float> block(2);
    block.data.processMode = kRealtime;
    EXPECT_EQ(effect->process(block.data), kNotInitialized);

    ProcessSetup fine = makeSetup(kRealtime, 48000.0, 65536);
    EXPECT_EQ(effect->setupProcessing(fine), kResultOk);
    EXPECT_EQ(effect->setActive(true), kResultOk);
}

// The real processing core behind the engine: what the host is told.
TEST(EffectLatency, ReportedForTheProcessingCore) {
    // In both rows the tail is the latency plus one second of samples: 54144 - 6144 = 48000 at 48
    // kHz and 116480 - 20480 = 96000 at 96 kHz.
    const struct {
        int32 mode;
        double rate;
        int32 maxBlock;
        uint32 latency;
        uint32 tail;
    } cases[] = {
        {kRealtime, 48000.0, 512, 6144, 54144},
        {kOffline, 96000.0, 8192, 20480, 116480},
    };
    for (const auto& c : cases) {
        Effect* effect = new Effect();
        ASSERT_EQ(effect->initialize(nullptr), kResultOk);
        // Before a set-up there is no rate or block size to derive a figure from, so both values
        // must read zero.
        EXPECT_EQ(effect->getLatencySamples(), 0u);
        EXPECT_EQ(effect->getTailSamples(), 0u);
        ProcessSetup setup = makeSetup(c.mode, c.rate, c.maxBlock);
        ASSERT_EQ(effect->setupProcessing(setup), kResultOk) << c.rate;
        EXPECT_EQ(effect->getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ(effect->getTailSamples(), c.tail) << c.rate;
        // The effect was never activated, so it can be terminated directly and its reference
        // released.
        effect->terminate();
        effect->release();
    }
}

} // namespace
} // namespace tovin
