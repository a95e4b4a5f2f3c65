// A host that runs its realtime graph as fast as it can, as an export in freewheel does, calling
// process with blocks marked realtime and no pause between them: the effect must render what it
// renders offline, not the dry signal a worker left behind falls back to.

#include "effect/Effect.h"
#include "params/ParameterId.h"
#include "tools/host/ProcessBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace tovin {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double rate = 48000.0;
constexpr int32 blockSize = 512;

// Noise with a 4 kHz resonance standing 20 dB above it: work for the reduction all along.
std::vector<float> resonantSignal(std::size_t length) {
    std::mt19937 random(4000);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> x(length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = noise(random) +
               static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 4000.0 * static_cast<double>(i) / rate));
    return x;
}

struct Rendered {
    std::vector<float> left, right;
    AudioEngine::Counters counted;
    std::size_t latency = 0;
};

// Sets the effect up in setupMode, then calls process back to back with blocks marked blockMode.
Rendered render(int32 setupMode, int32 blockMode, const std::vector<float>& in) {
    Rendered out{std::vector<float>(in.size()), std::vector<float>(in.size()), {}};
    auto* effect = static_cast<Effect*>(static_cast<IComponent*>(Effect::createInstance(nullptr)));
    EXPECT_NE(effect, nullptr);
    if (effect == nullptr) return out;
    ProcessSetup setup{setupMode, kSample32, blockSize, rate};
    EXPECT_EQ(effect->initialize(nullptr), kResultOk);
    EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
    EXPECT_EQ(effect->setActive(true), kResultOk);
    effect->setProcessing(true);
    effect->setParamNormalized(amountParameterId, 0.8); // +60
    host::ProcessBuffers<float> buffers(2, 2, blockSize);
    for (std::size_t at = 0; at < in.size(); at += blockSize) {
        const auto n = static_cast<int32>(std::min<std::size_t>(blockSize, in.size() - at));
        for (int32 i = 0; i < n; ++i) buffers.input(0)[i] = buffers.input(1)[i] = in[at + static_cast<std::size_t>(i)];
        EXPECT_EQ(effect->process(buffers.prepare(n, blockMode)), kResultOk) << at;
        for (int32 i = 0; i < n; ++i) {
            out.left[at + static_cast<std::size_t>(i)] = buffers.output(0)[i];
            out.right[at + static_cast<std::size_t>(i)] = buffers.output(1)[i];
        }
    }
    out.counted = effect->engineCounters();
    out.latency = effect->getLatencySamples();
    effect->setProcessing(false);
    effect->setActive(false);
    effect->terminate();
    effect->release();
    return out;
}

double relativeRms(const std::vector<float>& x, const std::vector<float>& reference) {
    double error = 0.0, power = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        error += (double(x[i]) - reference[i]) * (double(x[i]) - reference[i]);
        power += double(reference[i]) * reference[i];
    }
    return std::sqrt(error / power);
}

TEST(UnpacedHost, RealtimeBlocksAsFastAsPossibleRenderAsOffline) {
    const std::vector<float> in = resonantSignal(static_cast<std::size_t>(8 * rate));
    const Rendered offline = render(kOffline, kOffline, in);
    const Rendered unpaced = render(kRealtime, kRealtime, in);
    EXPECT_EQ(unpaced.counted.lateSamples, 0u);
    EXPECT_EQ(unpaced.counted.overruns, 0u);
    EXPECT_EQ(unpaced.counted.unpacedEntries, 1u);
    EXPECT_LE(relativeRms(unpaced.left, offline.left), 1e-5);
    EXPECT_LE(relativeRms(unpaced.right, offline.right), 1e-5);
    // The reduction is there at all: the output is not the dry input, delayed.
    const std::size_t latency = offline.latency;
    std::vector<float> dry(in.size(), 0.0f);
    for (std::size_t i = latency; i < in.size(); ++i) dry[i] = in[i - latency];
    EXPECT_GT(relativeRms(dry, offline.left), 0.1);
}

} // namespace
} // namespace tovin
