// process() without audio or with malformed calls: parameter points, their publication, and every
// call it must refuse without touching anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "EffectFixture.h"
#include "HostFakes.h"
#include "PassthroughProcessor.h"
#include "params/ParameterId.h"
#include "tests/support/MarkedBlock.h"
#include "tests/support/RealtimeWatch.h"

namespace tovin {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::FakeChanges;
using test::FakeQueue;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A block with parameter changes and, optionally, audio buses; pointers stay valid while it lives.
struct Block {
    explicit Block(int32 samples, std::vector<IParamValueQueue*> queues = {}) : changes(std::move(queues)) {
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = samples;
        data.inputParameterChanges = &changes;
        for (int c = 0; c < 2; ++c) {
            inPointers[c] = input[c].data();
            outPointers[c] = output[c].data();
        }
        inBus.channelBuffers32 = inPointers.data();
        outBus.channelBuffers32 = outPointers.data();
    }
    // Attaches one input and one output bus with `channels` channels each.
    Block& withBuses(int32 channels) {
        inBus.numChannels = channels;
        outBus.numChannels = channels;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        return *this;
    }

    FakeChanges changes;
    ProcessData data{};
    std::array<std::array<float, 64>, 2> input{};
    std::array<std::array<float, 64>, 2> output{};
    std::array<float*, 2> inPointers{};
    std::array<float*, 2> outPointers{};
    AudioBusBuffers inBus{};
    AudioBusBuffers outBus{};
};

class EffectProcess : public test::EffectFixture {
protected:
    KnobClient& client() { return effect->knobClient(); }
};

TEST_F(EffectProcess, ParametersOnlyBlockPublishesLastPoints) {
    FakeQueue bypass(0, {{0, 1.0}, {0, 0.0}, {3, 0.9}});
    FakeQueue amount(1, {{0, 0.2}, {0, 0.7}});
    Block block(0, {&bypass, &amount});
    {
        test::RealtimeWatch watch;
        ASSERT_EQ(effect->process(block.data), kResultOk);
        EXPECT_TRUE(watch.counts().clean());
    }
    // Offset 3 lies beyond a 0-sample block, so the bypass ends on the second point.
    EXPECT_FALSE(client().bypassed());
    EXPECT_EQ(client().amount(), 0.7);
    EXPECT_EQ(client().revision(0), 1u);
    EXPECT_EQ(client().revision(1), 1u) << "toggled on and back off within the block";
    EXPECT_EQ(effect->getParamNormalized(1), 0.7);
}

TEST_F(EffectProcess, PointAtTheBlockEndIsPublished) {
    FakeQueue bypass(0, {{64, 1.0}});
    Block block(64, {&bypass});
    block.withBuses(0); // zero channels: nothing to render, parameters still apply
    ASSERT_EQ(effect->process(block.data), kResultOk);
    EXPECT_TRUE(client().bypassed());
    EXPECT_EQ(client().revision(1), 1u);
    EXPECT_EQ(block.outBus.silenceFlags, 0u) << "no audio, silence flags left alone";
}

TEST_F(EffectProcess, InvalidPointsAreSkipped) {
    FakeQueue amount(1, {{-1, 0.1}, {65, 0.2}, {0, nan}, {2, 0.3, kResultFalse}, {5, 0.6}, {70, 0.9}});
    Block block(64, {&amount});
    ASSERT_EQ(effect->process(block.data), kResultOk);
    EXPECT_EQ(client().amount(), 0.6);
}

TEST_F(EffectProcess, AmountPointsAreClamped) {
    for (const auto& [point, applied] : {std::pair{-0.5, 0.0}, std::pair{2.0, 1.0}}) {
        FakeQueue amount(1, {{0, point}});
        Block block(16, {&amount});
        ASSERT_EQ(effect->process(block.data), kResultOk);
        EXPECT_EQ(client().amount(), applied) << point;
    }
}

TEST_F(EffectProcess, PointEqualToTheCurrentValueIsNoChange) {
    FakeQueue amount(1, {{0, 0.5}});
    FakeQueue bypass(0, {{0, 0.2}});
    FakeQueue other(7, {{0, 1.0}});
    Block block(16, {nullptr, &other, &amount, &bypass});
    ASSERT_EQ(effect->process(block.data), kResultOk);
    EXPECT_EQ(client().revision(0), 0u);
    EXPECT_EQ(client().revision(1), 0u);
}

TEST_F(EffectProcess, BlocksMustFitTheSetUpInLengthNotInMode) {
    ProcessSetup setup{kRealtime, kSample32, 32, 48000.0};
    effect->setupProcessing(setup); // accepted as a set-up even while the engine cannot be prepared

    Block tooLong(33);
    EXPECT_EQ(effect->process(tooLong.data), kInvalidArgument);

    for (const int32 mode : {kOffline, kPrefetch}) {
        FakeQueue amount(1, {{0, 0.7}});
        Block block(16, {&amount}); // an export after a real-time set-up
        block.data.processMode = mode;
        EXPECT_EQ(effect->process(block.data), kResultOk) << mode;
        EXPECT_EQ(client().amount(), 0.7) << mode;
    }

    Block empty(0);
    empty.data.processMode = kOffline; // a block without samples carries no mode to check
    EXPECT_EQ(effect->process(empty.data), kResultOk);

    // Nor a sample size: a flush built from default data after a 64-bit set-up still applies.
    effect->setupProcessing(setup = {kRealtime, kSample64, 32, 48000.0});
    FakeQueue amount(1, {{0, 0.3}});
    Block flush(0, {&amount});
    EXPECT_EQ(flush.data.symbolicSampleSize, kSample32);
    EXPECT_EQ(effect->process(flush.data), kResultOk);
    EXPECT_EQ(client().amount(), 0.3);
}

// Every malformed call a host can make, in one table. A refused call must write no sample and no
// silence flag and apply none of the automation it carries, and must leave the effect working.
enum class Fault {
    modeAboveOffline,
    modeNegative,
    negativeSamples,
    samplesAboveMaximum,
    negativeInputs,
    negativeOutputs,
    unknownSampleSize,
    otherSampleSize,
    twoInputBuses,
    twoOutputBuses,
    nullInputBuses,
    nullOutputBuses,
    monoInput,
    monoOutput,
    threeInputChannels,
    threeOutputChannels,
    nullOutputChannelArray,
    nullSecondOutputChannel,
    twoAmountQueues,
    twoBypassQueues,
    negativeQueueCount,
    negativeAmountPointCount,
    negativeBypassPointCount,
    audioBeforeSetUp,
};

constexpr int32 maxBlock = 512;

// A marked block with room for every malformed shape (more samples than the set-up's maximum
// among them) that carries automation of both parameters.
template <typename Sample>
struct AutomatedBlock : test::MarkedBlock<Sample> {
    static_assert(test::MarkedBlock<Sample>::capacity > maxBlock);

    AutomatedBlock(int32 mode, int32 channels) : test::MarkedBlock<Sample>(maxBlock, mode, channels) {
        this->data.inputParameterChanges = &changes;
        negativePoints.reportedCount = -1;
    }

    void add(FakeQueue& queue) {
        changes.queues.push_back(&queue);
        ++changes.reportedCount;
    }

    FakeQueue amount{1, {{0, 0.9}}};
    FakeQueue bypass{0, {{0, 1.0}}};
    FakeQueue secondAmount{1, {{10, 0.1}}};
    FakeQueue secondBypass{0, {{10, 0.0}}};
    FakeQueue negativePoints{1, {{0, 0.9}}};
    FakeChanges changes{{&amount, &bypass}};
};

template <typename Sample>
void breakBlock(Fault fault, AutomatedBlock<Sample>& block) {
    ProcessData& data = block.data;
    switch (fault) {
    case Fault::modeAboveOffline: data.processMode = 3; break;
    case Fault::modeNegative: data.processMode = -1; break;
    case Fault::negativeSamples: data.numSamples = -1; break;
    case Fault::samplesAboveMaximum: data.numSamples = maxBlock + 1; break;
    case Fault::negativeInputs: data.numInputs = -1; break;
    case Fault::negativeOutputs: data.numOutputs = -1; break;
    case Fault::unknownSampleSize: data.symbolicSampleSize = 2; break;
    // The buffers stay of the set-up's type: the effect must not take them for the other one.
    case Fault::otherSampleSize:
        data.symbolicSampleSize = data.symbolicSampleSize == kSample32 ? kSample64 : kSample32;
        break;
    case Fault::twoInputBuses: data.numInputs = 2; break;
    case Fault::twoOutputBuses: data.numOutputs = 2; break;
    case Fault::nullInputBuses: data.inputs = nullptr; break;
    case Fault::nullOutputBuses: data.outputs = nullptr; break;
    case Fault::monoInput: block.inBuses[0].numChannels = 1; break;
    case Fault::monoOutput: block.outBuses[0].numChannels = 1; break;
    case Fault::threeInputChannels: block.inBuses[0].numChannels = 3; break;
    case Fault::threeOutputChannels: block.outBuses[0].numChannels = 3; break;
    case Fault::nullOutputChannelArray:
        block.outBuses[0].channelBuffers32 = nullptr;
        block.outBuses[0].channelBuffers64 = nullptr;
        break;
    case Fault::nullSecondOutputChannel: block.outPointers[1] = nullptr; break;
    case Fault::twoAmountQueues: block.add(block.secondAmount); break;
    case Fault::twoBypassQueues: block.add(block.secondBypass); break;
    case Fault::negativeQueueCount: block.changes.reportedCount = -1; break;
    case Fault::negativeAmountPointCount: block.changes.queues = {&block.negativePoints, &block.bypass}; break;
    case Fault::negativeBypassPointCount:
        block.negativePoints.id = 0;
        block.changes.queues = {&block.amount, &block.negativePoints};
        break;
    case Fault::audioBeforeSetUp: break;
    }
}

// An effect in front of a processor that passes its input through, brought up as a host does
// (without set-up for a negative mode); torn down in reverse.
struct HostedEffect {
    HostedEffect(int32 setupMode, int32 sampleSize) : effect(new Effect(std::make_unique<test::Passthrough>())) {
        EXPECT_EQ(effect->initialize(nullptr), kResultOk);
        if (setupMode < 0) return;
        ProcessSetup setup{setupMode, sampleSize, maxBlock, 48000.0};
        EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
        EXPECT_EQ(effect->setActive(true), kResultOk);
        EXPECT_EQ(effect->setProcessing(true), kResultOk);
    }
    ~HostedEffect() {
        effect->setProcessing(false);
        effect->setActive(false);
        effect->terminate();
        effect->release();
    }
    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    Effect* effect;
};

// A block without audio buses still carries parameter changes, and is refused alike.
enum class Buses { audio, none };

template <typename Sample>
void expectEveryFaultRefused() {
    constexpr int32 notSetUp = -1;
    const struct {
        Fault fault;
        const char* label;
        int32 setupMode;
        tresult expected = kInvalidArgument;
        Buses buses = Buses::audio;
    } cases[] = {
        {Fault::modeAboveOffline, "process mode 3", kOffline},
        {Fault::modeNegative, "process mode -1", kOffline},
        {Fault::negativeSamples, "-1 samples", kOffline},
        {Fault::samplesAboveMaximum, "one sample above the maximum block", kOffline},
        {Fault::negativeInputs, "-1 input buses", kOffline},
        {Fault::negativeOutputs, "-1 output buses", kOffline},
        {Fault::unknownSampleSize, "symbolic sample size 2", kOffline},
        // Run for both set-up sizes: 64-bit blocks after a 32-bit set-up, and 32-bit after 64-bit.
        {Fault::otherSampleSize, "marked with the other sample size than the set-up's", kOffline},
        {Fault::otherSampleSize, "marked with the other sample size, real time", kRealtime},
        {Fault::twoInputBuses, "two input buses", kOffline},
        {Fault::twoOutputBuses, "two output buses", kOffline},
        {Fault::nullInputBuses, "one input bus, null array", kOffline},
        {Fault::nullOutputBuses, "one output bus, null array", kOffline},
        {Fault::monoInput, "one input channel on a stereo set-up", kOffline},
        {Fault::monoOutput, "one output channel on a stereo set-up", kOffline},
        {Fault::threeInputChannels, "three input channels", kOffline},
        {Fault::threeOutputChannels, "three output channels", kOffline},
        {Fault::nullOutputChannelArray, "null output channel array", kOffline},
        {Fault::nullSecondOutputChannel, "null second output channel", kOffline},
        {Fault::twoAmountQueues, "two queues for the amount", kOffline},
        {Fault::twoBypassQueues, "two queues for the bypass", kRealtime},
        {Fault::negativeQueueCount, "negative queue count", kOffline},
        {Fault::negativeAmountPointCount, "negative point count for the amount", kOffline},
        {Fault::negativeBypassPointCount, "negative point count for the bypass", kRealtime},
        {Fault::audioBeforeSetUp, "audio before set-up", notSetUp, kNotInitialized},
        // A malformed call is refused as such whatever else is wrong or missing.
        {Fault::negativeSamples, "-1 samples before set-up", notSetUp},
        {Fault::monoOutput, "one output channel before set-up", notSetUp},
        {Fault::twoAmountQueues, "two queues for the amount, no buses", kOffline, kInvalidArgument, Buses::none},
        {Fault::negativeQueueCount, "negative queue count, no buses", notSetUp, kInvalidArgument, Buses::none},
        {Fault::negativeBypassPointCount, "negative point count for the bypass, no buses", kOffline, kInvalidArgument,
         Buses::none},
        {Fault::otherSampleSize, "samples marked with the other sample size, no buses", kOffline, kInvalidArgument,
         Buses::none},
    };
    const int32 sampleSize = std::is_same_v<Sample, float> ? kSample32 : kSample64;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << (sampleSize == kSample32 ? ", 32-bit" : ", 64-bit"));
        HostedEffect hosted(c.setupMode, sampleSize);
        Effect& effect = *hosted.effect;
        const int32 blockMode = c.setupMode == notSetUp ? kRealtime : c.setupMode;
        {
            AutomatedBlock<Sample> block(blockMode, 2);
            if (c.buses == Buses::none) {
                block.data.numInputs = block.data.numOutputs = 0;
                block.data.inputs = block.data.outputs = nullptr;
            }
            breakBlock(c.fault, block);
            EXPECT_EQ(effect.process(block.data), c.expected);
            if (c.fault == Fault::nullSecondOutputChannel) block.outPointers[1] = block.out[1].data();
            EXPECT_TRUE(block.outputsUntouched()) << "output written by a refused call";
        }
        KnobClient& client = effect.knobClient();
        EXPECT_EQ(client.amount(), 0.5) << "automation of a refused call applied";
        EXPECT_FALSE(client.bypassed()) << "automation of a refused call applied";
        EXPECT_EQ(client.revision(0), 0u);
        EXPECT_EQ(client.revision(1), 0u);
        EXPECT_EQ(effect.getParamNormalized(amountParameterId), 0.5);
        if (c.setupMode == notSetUp) continue;

        // The same block unbroken renders and applies its automation: the refusal left nothing behind.
        AutomatedBlock<Sample> good(blockMode, 2);
        EXPECT_EQ(effect.process(good.data), kResultOk);
        EXPECT_FALSE(good.outputsUntouched());
        EXPECT_EQ(client.amount(), 0.9);
        EXPECT_TRUE(client.bypassed());
    }
}

TEST(EffectProcessRefusal, EveryMalformedCallIsRefusedWithoutTouchingAnything) {
    expectEveryFaultRefused<float>();
    expectEveryFaultRefused<double>();
}

} // namespace
} // namespace tovin
