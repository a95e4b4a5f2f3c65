// Cost of a block of nearly nothing: digital silence, subnormal input (1e-38, where numbers lose
// their exponent and arithmetic on them is many times slower unless flushed to zero) and noise at
// -120 dBFS, through the whole effect inline. Ten seconds of the input run before the measurement,
// so filter states and smoothed levels have decayed as far as they will. The subnormal and silent
// times should match: a ratio far above 1 means subnormals reach the arithmetic somewhere.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "effect/Effect.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

enum Input { silence, subnormal, quietNoise };

void quietInput(benchmark::State& state) {
    constexpr int32 blockLength = 512;
    auto* effect = static_cast<tovin::Effect*>(static_cast<IComponent*>(tovin::Effect::createInstance(nullptr)));
    effect->initialize(nullptr);
    ProcessSetup setup{kOffline, kSample32, blockLength, 48000.0};
    if (effect->setupProcessing(setup) != kResultOk || effect->setActive(true) != kResultOk) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::array<std::vector<float>, 2> input{std::vector<float>(blockLength), std::vector<float>(blockLength)};
    std::uint32_t random = 1;
    for (auto& channel : input) {
        for (float& x : channel) {
            random = random * 1664525u + 1013904223u;
            const float sign = (random >> 31) != 0 ? 1.0f : -1.0f;
            switch (static_cast<Input>(state.range(0))) {
            case silence: x = 0.0f; break;
            case subnormal: x = sign * 1e-38f; break;
            case quietNoise: x = sign * 1e-6f * static_cast<float>((random >> 8) & 0xFFFF) / 65535.0f; break;
            }
        }
    }
    std::array<std::vector<float>, 2> output{std::vector<float>(blockLength), std::vector<float>(blockLength)};
    std::array<float*, 2> in{input[0].data(), input[1].data()};
    std::array<float*, 2> out{output[0].data(), output[1].data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = in.data();
    outBus.channelBuffers32 = out.data();
    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample32;
    data.numSamples = blockLength;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    for (int block = 0; block < 10 * 48000 / blockLength; ++block) effect->process(data);
    for (auto _ : state) {
        effect->process(data);
        benchmark::DoNotOptimize(output[0].data());
    }
    state.SetItemsProcessed(state.iterations() * blockLength);
    effect->setActive(false);
    effect->terminate();
    effect->release();
}

BENCHMARK(quietInput)->ArgName("input")->Arg(silence)->Arg(subnormal)->Arg(quietNoise)->Unit(benchmark::kMicrosecond);

} // namespace
