#pragma once
// What a strict host does with the built bundle, as small reusable steps: load the module, bring an
// instance up through the set-up calls in the host's order, render a signal through process() in a
// given block plan (optionally with automation, paced in real time, or on another thread), and read
// the results back. Everything goes through the real interfaces of the loaded bundle.
//
// Signals are kept as doubles, one vector per channel; test signals are rounded to float values so
// the 32-bit and 64-bit paths see the same input.

#include "module/ClassId.h"
#include "tools/host/ParameterChanges.h"
#include "tools/host/PluginInstance.h"
#include "tools/host/PluginModule.h"
#include "tools/host/ProcessBuffers.h"
#include "tests/support/RealtimeWatch.h"
#include "tests/support/SeededNoise.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tovin::conformance {

namespace vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::tresult;

// Real-time renders sleep for each block's duration so the worker keeps up, as it does in a host.
// Sanitizer builds run the worker many times slower than that, so their hosts wait longer per block.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr double paceSlowdown = 8.0;
#else
inline constexpr double paceSlowdown = 1.0;
#endif

inline constexpr vst::ParamID bypassId = 0;
inline constexpr vst::ParamID amountId = 1;

// Every rate the effect accepts, in one place for the tests that go through all of them. Rates
// outside it that the tests probe for refusal are ones no build will ever take.
inline constexpr double supportedSampleRates[] = {22050.0, 32000.0,  44100.0,  48000.0,  88200.0,
                                                  96000.0, 176400.0, 192000.0, 352800.0, 384000.0};
inline constexpr double unsupportedSampleRates[] = {8000.0, 1234.5678, 12345.678, 123456.78, 1234567.8};

using Signal = std::vector<std::vector<double>>; // [channel][sample]

struct HostSetup {
    int32 processMode = vst::kOffline;
    int32 sampleSize = vst::kSample32;
    int32 maxBlock = 512;
    double sampleRate = 48000.0;
    vst::SpeakerArrangement arrangement = vst::SpeakerArr::kStereo;

    int32 channels() const noexcept { return arrangement == vst::SpeakerArr::kMono ? 1 : 2; }
};

inline Signal silence(int32 channels, std::size_t length) {
    return Signal(static_cast<std::size_t>(channels), std::vector<double>(length, 0.0));
}

// Music-like material with narrow peaks for the reducer to find: three partials (one strong and
// high, where resonances usually sit) over seeded noise, different per channel.
inline Signal testSignal(int32 channels, std::size_t length, double sampleRate, unsigned seed = 7) {
    Signal signal = silence(channels, length);
    auto noise = test::SeededNoise<double>::uniform(seed, -0.05, 0.05);
    for (std::size_t c = 0; c < signal.size(); ++c) {
        const double detune = 1.0 + 0.01 * static_cast<double>(c);
        for (std::size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double x = 0.15 * std::sin(2 * std::numbers::pi * 220.0 * detune * t) +
                             0.30 * std::sin(2 * std::numbers::pi * 2960.0 * detune * t) +
                             0.05 * std::sin(2 * std::numbers::pi * 7100.0 * t) + noise();
            signal[c][i] = static_cast<double>(static_cast<float>(x));
        }
    }
    return signal;
}

inline Signal impulse(int32 channels, std::size_t length, std::size_t at = 0) {
    Signal signal = silence(channels, length);
    for (auto& channel : signal) channel[at] = 1.0;
    return signal;
}

// Block sizes covering `length`, all `block` long but the last.
inline std::vector<int32> fixedBlocks(std::size_t length, int32 block) {
    std::vector<int32> plan;
    for (std::size_t done = 0; done < length; done += static_cast<std::size_t>(block))
        plan.push_back(static_cast<int32>(std::min<std::size_t>(static_cast<std::size_t>(block), length - done)));
    return plan;
}

// Seeded random block sizes from 1 to maxBlock covering `length`.
inline std::vector<int32> randomBlocks(std::size_t length, int32 maxBlock, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32> size(1, maxBlock);
    std::vector<int32> plan;
    for (std::size_t done = 0; done < length;) {
        const auto next =
            static_cast<int32>(std::min<std::size_t>(static_cast<std::size_t>(size(random)), length - done));
        plan.push_back(next);
        done += static_cast<std::size_t>(next);
    }
    return plan;
}

inline double peak(const Signal& signal) {
    double result = 0.0;
    for (const auto& channel : signal)
        for (double x : channel) result = std::max(result, std::abs(x));
    return result;
}

inline bool allFinite(const Signal& signal) {
    for (const auto& channel : signal)
        for (double x : channel)
            if (!std::isfinite(x)) return false;
    return true;
}

// Input delayed by `delay` samples, cut to the same length.
inline Signal delayed(const Signal& signal, std::size_t delay) {
    Signal result = silence(static_cast<int32>(signal.size()), signal.empty() ? 0 : signal[0].size());
    for (std::size_t c = 0; c < signal.size(); ++c)
        for (std::size_t i = delay; i < signal[c].size(); ++i) result[c][i] = signal[c][i - delay];
    return result;
}

// The first sample index where two signals differ, or -1.
inline std::int64_t firstDifference(const Signal& a, const Signal& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return 0;
        for (std::size_t i = 0; i < a[c].size(); ++i)
            if (a[c][i] != b[c][i]) return static_cast<std::int64_t>(i);
    }
    return -1;
}

// How a render is driven, beyond its block plan.
struct RenderOptions {
    // Filled in before every block: the block's first sample and length, and the changes to send.
    std::function<void(std::size_t start, int32 length, host::ParameterChanges& changes)> automation{};
    // Called after every block with its first sample and length (reads back published values).
    std::function<void(std::size_t start, int32 length)> afterBlock{};
    // Sleep for each block's duration at this rate after processing it (see paceSlowdown).
    double paceAtRate = 0.0;
    // Input silence flags set on blocks that are all zero.
    bool flagSilentInput = false;
    // Every result and silence flag seen, in block order.
    std::vector<tresult>* results = nullptr;
    std::vector<Steinberg::uint64>* outputSilenceFlags = nullptr;
    // When set, what the process calls themselves (nothing the host does between them) allocated,
    // locked and asked of the kernel on the calling thread, summed over the render.
    test::RealtimeCounts* processCounts = nullptr;
};

template <typename Sample>
Signal render(host::PluginInstance& instance, const Signal& input, const std::vector<int32>& plan, int32 processMode,
              int32 maxBlock, const RenderOptions& options = {}) {
    const auto channels = static_cast<int32>(input.size());
    const std::size_t length = channels ? input[0].size() : 0;
    Signal output = silence(channels, length);
    host::ProcessBuffers<Sample> buffers(channels, channels, maxBlock);
    // Room for a point at every offset of the longest block, its end included, in a queue for each
    // parameter and two more for tests that send others.
    host::ParameterChanges changes(4, maxBlock + 1);
    std::size_t start = 0;
    for (const int32 block : plan) {
        bool silent = true;
        for (int32 c = 0; c < channels; ++c) {
            auto in = buffers.input(c);
            for (int32 i = 0; i < block; ++i) {
                const double x = input[static_cast<std::size_t>(c)][start + static_cast<std::size_t>(i)];
                in[static_cast<std::size_t>(i)] = static_cast<Sample>(x);
                silent = silent && x == 0.0;
            }
        }
        changes.clear();
        if (options.automation) options.automation(start, block, changes);
        vst::ProcessData& data = buffers.prepare(block, processMode, &changes);
        buffers.inputBusBuffers().silenceFlags =
            options.flagSilentInput && silent ? (Steinberg::uint64{1} << channels) - 1 : 0;
        tresult result = Steinberg::kResultFalse;
        if (options.processCounts) {
            const test::RealtimeWatch watch;
            result = instance.process(data);
            const test::RealtimeCounts counts = watch.counts();
            options.processCounts->allocations += counts.allocations;
            options.processCounts->locks += counts.locks;
            options.processCounts->syscalls += counts.syscalls;
        } else {
            result = instance.process(data);
        }
        if (options.results) options.results->push_back(result);
        if (options.outputSilenceFlags) options.outputSilenceFlags->push_back(buffers.outputBusBuffers().silenceFlags);
        for (int32 c = 0; c < channels; ++c) {
            auto out = buffers.output(c);
            for (int32 i = 0; i < block; ++i)
                output[static_cast<std::size_t>(c)][start + static_cast<std::size_t>(i)] =
                    static_cast<double>(out[static_cast<std::size_t>(i)]);
        }
        if (options.afterBlock) options.afterBlock(start, block);
        if (options.paceAtRate > 0.0)
            std::this_thread::sleep_for(
                std::chrono::duration<double>(paceSlowdown * static_cast<double>(block) / options.paceAtRate));
        start += static_cast<std::size_t>(block);
    }
    return output;
}

// One amount point at the start of the first block: the render's fixed amount.
inline RenderOptions fixedAmount(double normalized) {
    RenderOptions options;
    options.automation = [normalized](std::size_t start, int32, host::ParameterChanges& changes) {
        if (start == 0) changes.addQueue(amountId)->appendPoint(0, normalized);
    };
    return options;
}

class ConformanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = host::PluginModule::load(TOVIN_TEST_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
    }

    // A created but uninitialised instance; the module outlives it.
    std::unique_ptr<host::PluginInstance> create() {
        std::string error;
        auto instance = host::PluginInstance::create(module->factory(), effectClassId, error);
        EXPECT_TRUE(instance) << error;
        return instance;
    }

    // The host's order: initialise, arrange buses, set up, activate, start processing.
    static ::testing::AssertionResult start(host::PluginInstance& instance, const HostSetup& setup) {
        if (const tresult r = instance.initialize(); r != Steinberg::kResultOk)
            return ::testing::AssertionFailure() << "initialize returned " << r;
        if (const tresult r = instance.setBusArrangements(setup.arrangement, setup.arrangement);
            r != Steinberg::kResultOk)
            return ::testing::AssertionFailure() << "setBusArrangements returned " << r;
        if (const tresult r =
                instance.setupProcessing(setup.processMode, setup.sampleSize, setup.maxBlock, setup.sampleRate);
            r != Steinberg::kResultOk)
            return ::testing::AssertionFailure() << "setupProcessing returned " << r;
        if (const tresult r = instance.setActive(true); r != Steinberg::kResultOk)
            return ::testing::AssertionFailure() << "setActive(true) returned " << r;
        if (const tresult r = instance.setProcessing(true); r != Steinberg::kResultOk)
            return ::testing::AssertionFailure() << "setProcessing(true) returned " << r;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<host::PluginInstance> started(const HostSetup& setup) {
        auto instance = create();
        if (instance) {
            EXPECT_TRUE(start(*instance, setup));
        }
        return instance;
    }

    // A fresh instance rendering `input` under `setup` with the given plan and options.
    Signal renderFresh(const HostSetup& setup, const Signal& input, const std::vector<int32>& plan,
                       const RenderOptions& options = {}) {
        auto instance = started(setup);
        if (!instance) return {};
        return setup.sampleSize == vst::kSample32
                   ? render<float>(*instance, input, plan, setup.processMode, setup.maxBlock, options)
                   : render<double>(*instance, input, plan, setup.processMode, setup.maxBlock, options);
    }

    std::unique_ptr<host::PluginModule> module;
};

} // namespace tovin::conformance
