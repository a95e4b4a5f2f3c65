// Whatever a host passes to process(): any block length, bus and channel counts, null pointers where
// hosts have been seen to pass them, samples that are NaN, infinite or subnormal, and automation
// queues whose counts, offsets and values are arbitrary (including counts they then fail to serve).
// The effect refuses the block or renders finite samples, and never reads or writes outside it.

#include "tests/fuzz/FuzzInput.h"

#include "effect/Effect.h"
#include "params/ParameterId.h"
#include "tools/host/ParameterChanges.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 maxBlock = 1024;

// A queue that reports what the input says, true or not.
class FuzzQueue final : public IParamValueQueue {
public:
    ParamID id = 0;
    int32 claimedCount = 0;
    std::array<int32, 8> offsets{};
    std::array<double, 8> values{};
    std::uint8_t failingPoints = 0; // bit i: getPoint(i) fails

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return claimedCount; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
        if (index < 0 || index >= static_cast<int32>(offsets.size()) || ((failingPoints >> index) & 1u) != 0)
            return kResultFalse;
        sampleOffset = offsets[static_cast<std::size_t>(index)];
        value = values[static_cast<std::size_t>(index)];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class FuzzChanges final : public IParameterChanges {
public:
    int32 claimedCount = 0;
    std::array<FuzzQueue, 3> queues;
    std::uint8_t nullQueues = 0; // bit i: getParameterData(i) answers null

    int32 PLUGIN_API getParameterCount() override { return claimedCount; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        if (index < 0 || index >= static_cast<int32>(queues.size()) || ((nullQueues >> index) & 1u) != 0)
            return nullptr;
        return &queues[static_cast<std::size_t>(index)];
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

double interestingValue(tovin::fuzz::FuzzInput& input) {
    switch (input.takeInRange(0, 7)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -1.0;
    case 3: return 2.0;
    case 4: return 0.5;
    case 5: return std::numeric_limits<double>::denorm_min();
    default: return static_cast<double>(input.take<std::uint16_t>()) / 65535.0;
    }
}

template <typename Sample>
Sample interestingSample(tovin::fuzz::FuzzInput& input) {
    switch (input.takeInRange(0, 9)) {
    case 0: return std::numeric_limits<Sample>::quiet_NaN();
    case 1: return -std::numeric_limits<Sample>::infinity();
    case 2: return std::numeric_limits<Sample>::denorm_min();
    case 3: return std::numeric_limits<Sample>::max();
    default: return static_cast<Sample>(static_cast<std::int16_t>(input.take<std::uint16_t>())) / Sample(32768);
    }
}

tovin::Effect* makeEffect(int32 sampleSize) {
    auto* effect = static_cast<tovin::Effect*>(static_cast<IComponent*>(tovin::Effect::createInstance(nullptr)));
    tovin::fuzz::check(effect != nullptr && effect->initialize(nullptr) == kResultOk, "effect starts");
    ProcessSetup setup{kOffline, sampleSize, maxBlock, 48000.0};
    tovin::fuzz::check(effect->setupProcessing(setup) == kResultOk, "set-up accepted");
    tovin::fuzz::check(effect->setActive(true) == kResultOk, "activated");
    effect->setProcessing(true);
    return effect;
}

template <typename Sample>
void runBlock(tovin::Effect& effect, int32 declaredSize, tovin::fuzz::FuzzInput& input) {
    // Buffers a little longer than the longest block the effect accepts, so a block it wrongly
    // accepted would still be caught by the sanitizer rather than by luck.
    constexpr std::size_t capacity = maxBlock + 64;
    static std::array<std::array<Sample, capacity>, 3> in{}, out{};
    std::array<Sample*, 3> inPointers{}, outPointers{};
    AudioBusBuffers inBus{}, outBus{};

    ProcessData data{};
    data.processMode = input.takeInRange(-1, 3);
    // The buffers are of the set-up's sample type. A block marked with the other valid size must be
    // refused untouched (the bus's two pointer fields share one place, so an accepted one would have
    // the effect read and write the buffers as the wrong type), as must sizes that are no size at all.
    const int32 otherSize = declaredSize == kSample32 ? kSample64 : kSample32;
    data.symbolicSampleSize =
        input.takeBool() ? declaredSize : (input.takeBool() ? otherSize : (input.takeBool() ? -1 : 2));
    data.numSamples = input.takeInRange(-4, static_cast<int>(capacity));
    data.numInputs = input.takeInRange(0, 2) == 0 ? 0 : 1;
    data.numOutputs = input.takeInRange(0, 3) == 0 ? 0 : 1;
    const int32 inChannels = input.takeInRange(0, 3);
    const int32 outChannels = input.takeInRange(0, 3);
    const std::uint8_t nulls = input.take<std::uint8_t>();
    const std::size_t fill = static_cast<std::size_t>(std::max(data.numSamples, 0));
    // Music-like noise from a seed, with a few extreme samples where the input puts them: a long
    // block costs the input a handful of bytes, so runs of blocks long enough to pass the latency
    // stay within the fuzzer's input sizes.
    std::uint32_t noise = input.take<std::uint32_t>();
    for (int32 c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < capacity; ++i) {
            noise = noise * 1664525u + 1013904223u;
            in[c][i] = static_cast<Sample>(static_cast<std::int32_t>(noise) / 4294967296.0);
        }
    for (int spike = input.takeInRange(0, 12); spike > 0; --spike) {
        const int channel = input.takeInRange(0, 2);
        const auto at = static_cast<std::size_t>(input.takeInRange(0, static_cast<int>(capacity) - 1));
        const Sample value = interestingSample<Sample>(input);
        for (std::size_t i = at; i < std::min(capacity, at + input.takeInRange(1, 64)); ++i) in[channel][i] = value;
    }
    for (int32 c = 0; c < 3; ++c) {
        inPointers[c] = ((nulls >> c) & 1u) != 0 ? nullptr : in[c].data();
        outPointers[c] = ((nulls >> (c + 3)) & 1u) != 0 ? nullptr : out[c].data();
        out[c].fill(Sample(0));
    }
    inBus.numChannels = inChannels;
    inBus.silenceFlags = input.take<std::uint64_t>();
    outBus.numChannels = outChannels;
    if constexpr (sizeof(Sample) == 4) {
        inBus.channelBuffers32 = (nulls & 0x40u) != 0 ? nullptr : inPointers.data();
        outBus.channelBuffers32 = (nulls & 0x80u) != 0 ? nullptr : outPointers.data();
    } else {
        inBus.channelBuffers64 = (nulls & 0x40u) != 0 ? nullptr : inPointers.data();
        outBus.channelBuffers64 = (nulls & 0x80u) != 0 ? nullptr : outPointers.data();
    }
    data.inputs = data.numInputs > 0 && input.takeInRange(0, 7) != 0 ? &inBus : nullptr;
    data.outputs = data.numOutputs > 0 && input.takeInRange(0, 7) != 0 ? &outBus : nullptr;

    FuzzChanges changes;
    changes.claimedCount = input.takeInRange(-1, 4);
    changes.nullQueues = input.take<std::uint8_t>();
    for (FuzzQueue& queue : changes.queues) {
        queue.id = static_cast<ParamID>(input.takeInRange(0, 2));
        queue.claimedCount = input.takeInRange(-1, 9);
        queue.failingPoints = input.takeInRange(0, 3) == 0 ? input.take<std::uint8_t>() : 0;
        for (std::size_t p = 0; p < queue.offsets.size(); ++p) {
            queue.offsets[p] = input.takeInRange(-3, static_cast<int>(capacity) + 3);
            queue.values[p] = interestingValue(input);
        }
    }
    data.inputParameterChanges = input.takeBool() ? &changes : nullptr;
    tovin::host::ParameterChanges published(4, 64);
    data.outputParameterChanges = input.takeBool() ? &published : nullptr;

    const tresult result = effect.process(data);
    if (data.symbolicSampleSize == otherSize && data.numSamples > 0)
        tovin::fuzz::check(result == kInvalidArgument, "blocks of the other sample size are refused");
    if (result != kResultOk || data.outputs == nullptr || outBus.numChannels <= 0) return;
    for (int32 c = 0; c < std::min(outChannels, 3); ++c) {
        if (outPointers[c] == nullptr) continue;
        for (std::size_t i = 0; i < std::min(fill, capacity); ++i)
            tovin::fuzz::check(std::isfinite(static_cast<double>(out[c][i])), "accepted blocks render finite samples");
    }
}

// Each input starts from the same state, so a crashing input replays on its own: the engine is reset
// by switching the effect off and on, and the parameters go back to their defaults.
void startOver(tovin::Effect& effect) {
    effect.setProcessing(false);
    effect.setActive(false);
    effect.setParamNormalized(tovin::amountParameterId, 0.5);
    effect.setParamNormalized(tovin::bypassParameterId, 0.0);
    effect.setActive(true);
    effect.setProcessing(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tovin::Effect* const single = makeEffect(kSample32);
    static tovin::Effect* const doubled = makeEffect(kSample64);
    startOver(*single);
    startOver(*doubled);
    tovin::fuzz::FuzzInput input(data, size);
    // Blocks in a row, so automation and state carry from one block to the next, and enough of them
    // for what went in to come out after the effect's latency.
    for (int block = input.takeInRange(1, 16); block > 0 && !input.empty(); --block) {
        if (input.takeBool())
            runBlock<float>(*single, kSample32, input);
        else
            runBlock<double>(*doubled, kSample64, input);
    }
    return 0;
}
