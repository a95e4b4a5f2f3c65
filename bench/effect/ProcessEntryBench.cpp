// Cost of the effect's process entry around the engine: validation, parameter points cutting the
// block into stretches, the shared-block snapshot and publish, and the silence scan. The processor
// behind the engine does nothing, so what is measured is the effect's and the engine's own overhead.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "effect/Effect.h"
#include "engine/ChunkProcessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class Silent final : public tovin::ChunkProcessor {
public:
    bool prepare(double, int) noexcept override { return true; }
    void reset() noexcept override {}
    int latency() const noexcept override { return 0; }
    int tail() const noexcept override { return 0; }
    void process(std::array<const float*, 2>, std::array<float*, 2> out, int count, double) noexcept override {
        for (float* channel : out)
            if (channel != nullptr) std::fill(channel, channel + count, 0.0f);
    }
};

class Queue final : public IParamValueQueue {
public:
    Queue(ParamID id, int points, int blockLength) : id(id) {
        // Spreads the points evenly, in rising order and inside the block: 8 points in 64 samples
        // land on 0, 8, up to 56, and 64 points land on every sample. With no points the loop
        // body, and so the division, never runs.
        for (int i = 0; i < points; ++i) offsets.push_back(i * blockLength / points);
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is constant because the object lives on the stack; a release must never delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(offsets.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        // The index isn't checked, so callers must stay below getPointCount.
        offset = offsets[static_cast<std::size_t>(index)];
        // Alternates 0.5 and 1.0, so each point differs from the one before. Both point counts in
        // use are even, so a block ends on 1.0 and the next one starts with a change to 0.5.
        value = 0.5 + 0.5 * (index % 2);
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

private:
    ParamID id;
    std::vector<int32> offsets;
};

class Changes final : public IParameterChanges {
public:
    explicit Changes(Queue& queue) : queue(queue) {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return 1; }
    IParamValueQueue* PLUGIN_API getParameterData(int32) override { return &queue; }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }

private:
    Queue& queue;
};

// Arguments: block length, amount points per block.
void processEntry(benchmark::State& state) {
    const auto blockLength = static_cast<int32>(state.range(0));
    const auto points = static_cast<int>(state.range(1));
    // Allocated with new because the effect is reference counted: the release at the end gives up
    // this reference, so no delete follows.
    auto* effect = new tovin::Effect(std::make_unique<Silent>());
    effect->initialize(nullptr);
    ProcessSetup setup{kOffline, kSample32, blockLength, 48000.0};
    // Setup has to succeed before activation; the short circuit skips setActive when it fails.
    if (effect->setupProcessing(setup) != kResultOk || effect->setActive(true) != kResultOk) {
        state.SkipWithError("set-up failed");
        return;
    }

    std::array<std::vector<float>, 2> input{std::vector<float>(blockLength, 0.1f),
                                            std::vector<float>(blockLength, 0.1f)};
    std::array<std::vector<float>, 2> output{std::vector<float>(blockLength), std::vector<float>(blockLength)};
    // The buses keep pointers to these two arrays, not copies of them.
    std::array<float*, 2> in{input[0].data(), input[1].data()};
    std::array<float*, 2> out{output[0].data(), output[1].data()};
    AudioBusBuffers inBus{};
    AudioBusBuffers outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = in.data();
    outBus.channelBuffers32 = out.data();
    Queue queue(1, points, blockLength);
    Changes changes(queue);

    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample32;
    data.numSamples = blockLength;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    // Without points the effect gets no change list at all, rather than one with an empty queue.
    data.inputParameterChanges = points > 0 ? &changes : nullptr;

    for (auto _ : state) {
        effect->process(data);
        benchmark::DoNotOptimize(output[0].data());
    }
    state.SetItemsProcessed(state.iterations() * blockLength);
    // Teardown mirrors the set-up: deactivate, terminate, then drop the reference.
    effect->setActive(false);
    effect->terminate();
    effect->release();
}

BENCHMARK(processEntry)->ArgsProduct({{64, 512, 4096}, {0, 8, 64}});

} // namespace
