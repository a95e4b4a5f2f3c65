// process() without audio or with malformed calls: parameter points, their publication, and the
// calls it must refuse without touching anything.

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "EffectFixture.h"
#include "HostFakes.h"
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

TEST_F(EffectProcess, InvalidBlocksTouchNothing) {
    FakeQueue amountA(1, {{0, 0.9}});
    FakeQueue amountB(1, {{0, 0.1}});
    FakeQueue negativeCount(0, {{0, 1.0}});
    negativeCount.reportedCount = -1;

    const auto make = [&](auto&& adjust) {
        auto block = std::make_unique<Block>(16, std::vector<IParamValueQueue*>{&amountA});
        adjust(*block);
        return block;
    };
    const struct {
        const char* label;
        std::unique_ptr<Block> block;
    } cases[] = {
        {"negative samples", make([](Block& b) { b.data.numSamples = -1; })},
        {"mode 3", make([](Block& b) { b.data.processMode = 3; })},
        {"sample size 2", make([](Block& b) { b.data.symbolicSampleSize = 2; })},
        {"negative outputs", make([](Block& b) { b.data.numOutputs = -1; })},
        {"two output buses", make([](Block& b) {
             b.withBuses(2);
             b.data.numOutputs = 2;
         })},
        {"null output array", make([](Block& b) {
             b.withBuses(2);
             b.data.outputs = nullptr;
         })},
        {"stereo output with one channel", make([](Block& b) {
             b.withBuses(2);
             b.outBus.numChannels = 1;
         })},
        {"stereo input with three channels", make([](Block& b) {
             b.withBuses(2);
             b.inBus.numChannels = 3;
         })},
        {"two amount queues", make([&](Block& b) { b.changes.queues.push_back(&amountB), ++b.changes.reportedCount; })},
        {"negative queue count", make([](Block& b) { b.changes.reportedCount = -1; })},
        {"negative point count",
         make([&](Block& b) { b.changes.queues.push_back(&negativeCount), ++b.changes.reportedCount; })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effect->process(c.block->data), kInvalidArgument) << c.label;
        EXPECT_EQ(client().amount(), 0.5) << c.label;
        EXPECT_EQ(client().revision(0), 0u) << c.label;
    }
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
}

TEST_F(EffectProcess, AudioBeforeTheEngineIsPreparedIsRefused) {
    FakeQueue amount(1, {{0, 0.9}});
    for (const int32 sampleSize : {kSample32, kSample64}) {
        Block block(16, {&amount});
        block.withBuses(2);
        block.data.symbolicSampleSize = sampleSize;
        block.output[0].fill(0.25f);
        EXPECT_EQ(effect->process(block.data), kNotInitialized);
        EXPECT_EQ(block.output[0][0], 0.25f) << "output left untouched";
        EXPECT_EQ(client().amount(), 0.5) << "nothing published";
    }
}

} // namespace
} // namespace tovin
