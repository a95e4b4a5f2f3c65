// The process entry as strict hosts exercise it through the bundle: silence flags in and out,
// parameter flushes without audio, non-finite input, 32 against 64 bit, calls from another thread,
// and block sizes that vary from call to call. Malformed calls are refused in the effect's own
// tests, one table of faults.

#include "tests/module/ConformanceFixture.h"
#include "tests/support/MarkedBlock.h"

#include <array>
#include <atomic>
#include <limits>

namespace tovin::conformance {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using ConformanceProcess = ConformanceTest;

// Flushes: parameter changes without audio, as hosts send them while stopped, with no buses at all
// or with buses of zero channels. The values are applied and published; nothing is written.
struct FlushCase {
    const char* label;
    int32 samples;
    int32 buses;
    int32 channels;
};

template <typename Sample>
void flushThenRender(host::PluginInstance& instance, const FlushCase& c, int32 mode) {
    test::MarkedBlock<Sample> block(c.samples, mode, c.channels);
    block.data.numInputs = c.buses;
    block.data.numOutputs = c.buses;
    if (c.buses == 0) {
        block.data.inputs = nullptr;
        block.data.outputs = nullptr;
    }
    if (c.channels == 0) {
        for (auto& bus : block.inBuses) bus.channelBuffers32 = nullptr;
        for (auto& bus : block.outBuses) bus.channelBuffers32 = nullptr;
    }
    host::ParameterChanges changes;
    // The last point wins, even one at the very end of the block.
    host::ParamValueQueue* amount = changes.addQueue(amountId);
    amount->appendPoint(0, 0.2);
    amount->appendPoint(c.samples, 0.85);
    changes.addQueue(bypassId)->appendPoint(c.samples, 1.0);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(instance.process(block.data), kResultOk);
    EXPECT_TRUE(block.outputsUntouched());
    EXPECT_EQ(instance.controller()->getParamNormalized(amountId), 0.85);
    EXPECT_EQ(instance.controller()->getParamNormalized(bypassId), 1.0);

    // Audio afterwards runs with the flushed values: bypassed from the start, a pure delay.
    const uint32 latency = instance.processor()->getLatencySamples();
    const std::size_t length = latency + 1024;
    const Signal input = testSignal(2, length, 48000.0);
    RenderOptions options;
    if (mode == kRealtime) options.paceAtRate = 48000.0;
    const Signal output = render<Sample>(instance, input, fixedBlocks(length, 512), mode, 512, options);
    EXPECT_EQ(firstDifference(output, delayed(input, latency)), -1);
}

TEST_F(ConformanceProcess, ParameterFlushesApplyTheChangesAndRenderNothing) {
    const FlushCase cases[] = {
        {"no samples, no buses", 0, 0, 0},
        {"no samples, stereo buses", 0, 1, 2},
        {"zero-channel buses", 512, 1, 0},
        {"no samples, zero-channel buses", 0, 1, 0},
    };
    for (const int32 sampleSize : {kSample32, kSample64}) {
        for (const int32 mode : {kOffline, kRealtime}) {
            for (const FlushCase& c : cases) {
                SCOPED_TRACE(testing::Message() << c.label << (mode == kOffline ? ", offline" : ", realtime")
                                                << (sampleSize == kSample32 ? ", 32-bit" : ", 64-bit"));
                auto instance = started({mode, sampleSize, 512, 48000.0, SpeakerArr::kStereo});
                ASSERT_TRUE(instance);
                if (sampleSize == kSample32)
                    flushThenRender<float>(*instance, c, mode);
                else
                    flushThenRender<double>(*instance, c, mode);
            }
        }
    }

    // The emptiest call of all: no samples, no buses, no changes.
    for (const int32 sampleSize : {kSample32, kSample64}) {
        auto instance = started({kOffline, sampleSize, 512, 48000.0, SpeakerArr::kStereo});
        ASSERT_TRUE(instance);
        ProcessData empty{};
        empty.processMode = kOffline;
        empty.symbolicSampleSize = sampleSize;
        EXPECT_EQ(instance->process(empty), kResultOk);
    }
}

// A host that switches the input bus off passes no input bus, or one without channels; one that
// knows its input is silent flags it and may leave stale samples in the buffer. Either way the
// effect renders from silence, which stays exact silence, flagged.
TEST_F(ConformanceProcess, RendersSilenceWithoutAnInputBusOrFromFlaggedInput) {
    struct Case {
        const char* label;
        int32 inputBuses;
        int32 inputChannels;
        uint64 inputFlags;
    };
    const Case cases[] = {{"no input bus", 0, 2, 0},
                          {"input bus without channels", 1, 0, 0},
                          {"flagged silent over stale samples", 1, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto instance = started({});
        ASSERT_TRUE(instance);
        if (c.inputBuses == 0 || c.inputChannels == 0) {
            ASSERT_EQ(instance->component()->activateBus(kAudio, kInput, 0, false), kResultOk);
        }
        for (int b = 0; b < 4; ++b) {
            test::MarkedBlock<float> block(512, kOffline, 2);
            block.data.numInputs = c.inputBuses;
            block.inBuses[0].numChannels = c.inputChannels;
            block.inBuses[0].silenceFlags = c.inputFlags;
            if (c.inputBuses == 0) block.data.inputs = nullptr;
            ASSERT_EQ(instance->process(block.data), kResultOk) << "block " << b;
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (int32 i = 0; i < 512; ++i) ASSERT_EQ(block.out[ch][static_cast<std::size_t>(i)], 0.0f);
            EXPECT_EQ(block.outBuses[0].silenceFlags, 3u);
        }
    }
}

// Silent input flagged as silent comes out silent and flagged, in every mode; once audio arrives the
// flags follow the output, block by block and channel by channel.
TEST_F(ConformanceProcess, SilenceFlagsFollowTheOutput) {
    const struct {
        int32 mode;
        int32 sampleSize;
    } runs[] = {{kOffline, kSample32}, {kOffline, kSample64}, {kRealtime, kSample32}, {kPrefetch, kSample64}};
    for (const auto [mode, sampleSize] : runs) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << (sampleSize == kSample32 ? ", 32-bit" : ", 64-bit"));
        const HostSetup setup{mode, sampleSize, 512, 48000.0, SpeakerArr::kStereo};
        auto instance = started(setup);
        ASSERT_TRUE(instance);
        const std::size_t latency = instance->processor()->getLatencySamples();
        // Silence, then audio on the left channel only; its tail must not reach the right channel.
        const std::size_t quiet = 8192;
        const std::size_t length = quiet + latency + 4096;
        Signal input = silence(2, length);
        const Signal material = testSignal(1, length - quiet, 48000.0);
        std::copy(material[0].begin(), material[0].end(), input[0].begin() + static_cast<std::ptrdiff_t>(quiet));

        std::vector<uint64> flags;
        std::vector<tresult> results;
        RenderOptions options = fixedAmount(1.0);
        options.flagSilentInput = true;
        options.outputSilenceFlags = &flags;
        options.results = &results;
        if (mode == kRealtime) options.paceAtRate = setup.sampleRate;
        const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);
        const Signal output = sampleSize == kSample32
                                  ? render<float>(*instance, input, plan, mode, setup.maxBlock, options)
                                  : render<double>(*instance, input, plan, mode, setup.maxBlock, options);

        std::size_t start = 0;
        bool leftSounded = false;
        for (std::size_t b = 0; b < plan.size(); ++b) {
            ASSERT_EQ(results[b], kResultOk) << "block " << b;
            uint64 expected = 0;
            for (std::size_t c = 0; c < 2; ++c) {
                const auto first = output[c].begin() + static_cast<std::ptrdiff_t>(start);
                if (std::all_of(first, first + plan[b], [](double x) { return x == 0.0; })) expected |= uint64{1} << c;
            }
            EXPECT_EQ(flags[b], expected) << "block " << b;
            if (start + static_cast<std::size_t>(plan[b]) <= quiet) {
                EXPECT_EQ(flags[b], 3u) << "block " << b;
            }
            leftSounded = leftSounded || (expected & 1u) == 0;
            start += static_cast<std::size_t>(plan[b]);
        }
        EXPECT_TRUE(leftSounded);
        EXPECT_EQ(flags.back(), 2u) << "right channel stays silent";
    }
}

// Whatever a host hands in, the output stays finite: non-finite samples count as silence, so where
// the render does not depend on timing it equals the render with zeros in their place.
TEST_F(ConformanceProcess, NonFiniteInputCountsAsSilence) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e30, -1e30, 1e-40};
    for (const int32 mode : {kOffline, kPrefetch, kRealtime}) {
        for (const int32 sampleSize : {kSample32, kSample64}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (sampleSize == kSample32 ? ", 32-bit" : ", 64-bit"));
            const HostSetup setup{mode, sampleSize, 512, 48000.0, SpeakerArr::kStereo};
            auto instance = started(setup);
            ASSERT_TRUE(instance);
            const std::size_t length = instance->processor()->getLatencySamples() + 4096;
            Signal input = testSignal(2, length, setup.sampleRate);
            Signal zeroed = input;
            for (std::size_t i = 0; i < length; i += 97) {
                const double x = values[(i / 97) % std::size(values)];
                input[i % 2][i] = x;
                zeroed[i % 2][i] = std::isfinite(x) ? x : 0.0;
            }
            RenderOptions options = fixedAmount(0.9);
            if (mode == kRealtime) options.paceAtRate = setup.sampleRate;
            const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);
            const Signal output = sampleSize == kSample32
                                      ? render<float>(*instance, input, plan, mode, setup.maxBlock, options)
                                      : render<double>(*instance, input, plan, mode, setup.maxBlock, options);
            EXPECT_TRUE(allFinite(output));
            EXPECT_GT(peak(output), 0.1);
            // A real-time render may fall back to dry wherever the worker was late.
            if (mode != kRealtime) {
                EXPECT_EQ(firstDifference(output, renderFresh(setup, zeroed, plan, options)), -1);
            }
        }
    }
}

// The 64-bit path differs from the 32-bit one only in the sample type around the same processing.
TEST_F(ConformanceProcess, SixtyFourBitMatchesThirtyTwoBit) {
    const std::size_t length = 24000;
    const Signal input = testSignal(2, length, 48000.0);
    const std::vector<int32> plan = fixedBlocks(length, 512);
    for (const double amount : {0.3, 1.0}) {
        SCOPED_TRACE(testing::Message() << "amount " << amount);
        const Signal single =
            renderFresh({kOffline, kSample32, 512, 48000.0, SpeakerArr::kStereo}, input, plan, fixedAmount(amount));
        const Signal twice =
            renderFresh({kOffline, kSample64, 512, 48000.0, SpeakerArr::kStereo}, input, plan, fixedAmount(amount));
        ASSERT_EQ(twice.size(), 2u);
        double worst = 0.0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < length; ++i) worst = std::max(worst, std::abs(single[c][i] - twice[c][i]));
        // The 32-bit output is the same double-precision mix rounded once more to float.
        EXPECT_LE(worst, 1e-6);
        EXPECT_GT(peak(twice), 0.1);
    }
}

// Hosts may move processing to another thread between calls; the audio must not notice.
TEST_F(ConformanceProcess, ProcessFromAnotherThreadContinuesTheSameStream) {
    const HostSetup setup{};
    const std::size_t length = 20000;
    const Signal input = testSignal(2, length, setup.sampleRate);
    const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);
    const Signal reference = renderFresh(setup, input, plan, fixedAmount(0.9));

    auto instance = started(setup);
    ASSERT_TRUE(instance);
    // Even blocks on this thread, odd blocks on a thread of their own each time.
    Signal output = silence(2, length);
    host::ProcessBuffers<float> buffers(2, 2, setup.maxBlock);
    host::ParameterChanges changes;
    std::size_t start = 0;
    for (std::size_t b = 0; b < plan.size(); ++b) {
        const int32 block = plan[b];
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < block; ++i)
                buffers.input(c)[static_cast<std::size_t>(i)] =
                    static_cast<float>(input[static_cast<std::size_t>(c)][start + static_cast<std::size_t>(i)]);
        changes.clear();
        if (b == 0) changes.addQueue(amountId)->appendPoint(0, 0.9);
        ProcessData& data = buffers.prepare(block, setup.processMode, &changes);
        tresult result = kResultFalse;
        if (b % 2 == 0) {
            result = instance->process(data);
        } else {
            std::thread audio([&] { result = instance->process(data); });
            audio.join();
        }
        ASSERT_EQ(result, kResultOk) << "block " << b;
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < block; ++i)
                output[static_cast<std::size_t>(c)][start + static_cast<std::size_t>(i)] =
                    buffers.output(c)[static_cast<std::size_t>(i)];
        start += static_cast<std::size_t>(block);
    }
    EXPECT_EQ(firstDifference(output, reference), -1);
}

// Random block sizes from 1 to the maximum, offline: the same samples as fixed full blocks, with or
// without automation placed at the same absolute positions.
TEST_F(ConformanceProcess, VariableBlockSizesRenderTheSameSamplesAsFixedOnes) {
    struct Case {
        const char* label;
        HostSetup setup;
        bool automate;
    };
    const Case cases[] = {
        {"48 kHz, 32-bit", {kOffline, kSample32, 512, 48000.0, SpeakerArr::kStereo}, false},
        {"48 kHz, 64-bit, automated", {kOffline, kSample64, 512, 48000.0, SpeakerArr::kStereo}, true},
        {"44.1 kHz mono, blocks to 2048, automated", {kOffline, kSample32, 2048, 44100.0, SpeakerArr::kMono}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t length = 40000;
        const Signal input = testSignal(c.setup.channels(), length, c.setup.sampleRate);
        RenderOptions options = fixedAmount(0.8);
        if (c.automate) {
            // An amount change every 100 samples and a bypass fade in and out, at absolute positions.
            options.automation = [](std::size_t start, int32 block, host::ParameterChanges& changes) {
                host::ParamValueQueue* amount = changes.addQueue(amountId);
                host::ParamValueQueue* bypass = changes.addQueue(bypassId);
                for (int32 i = 0; i < block; ++i) {
                    const std::size_t at = start + static_cast<std::size_t>(i);
                    if (at % 100 == 0) amount->appendPoint(i, 0.5 + 0.5 * std::sin(static_cast<double>(at) * 1e-4));
                    if (at == 15000) bypass->appendPoint(i, 1.0);
                    if (at == 21000) bypass->appendPoint(i, 0.0);
                }
            };
        }
        const Signal fixed = renderFresh(c.setup, input, fixedBlocks(length, c.setup.maxBlock), options);
        for (const unsigned seed : {1u, 2u}) {
            const Signal varied = renderFresh(c.setup, input, randomBlocks(length, c.setup.maxBlock, seed), options);
            const std::int64_t difference = firstDifference(varied, fixed);
            EXPECT_EQ(difference, -1) << "seed " << seed << ", first differing sample " << difference;
        }
        EXPECT_GT(peak(fixed), 0.1);
    }
}

// One stretch of blocks of every awkward length through an activated instance: none, one sample, odd
// lengths, the usual 64 and the set-up's maximum. Each is accepted and renders finite samples, and
// the input buffers are still what the host put there: the effect reads them and never writes them.
template <typename Sample>
void processAwkwardBlocks(host::PluginInstance& instance, int32 mode, double rate, int32 maxBlock) {
    const int32 sizes[] = {0, 1, 7, 64, 333, maxBlock - 1, maxBlock, 1};
    std::size_t length = 0;
    for (const int32 size : sizes) length += static_cast<std::size_t>(size);
    const Signal input = testSignal(2, length, rate);
    host::ProcessBuffers<Sample> buffers(2, 2, maxBlock);
    std::size_t start = 0;
    for (const int32 size : sizes) {
        SCOPED_TRACE(testing::Message() << "block of " << size);
        std::vector<std::vector<Sample>> sent(2);
        for (int32 c = 0; c < 2; ++c) {
            auto in = buffers.input(c);
            for (int32 i = 0; i < size; ++i)
                in[static_cast<std::size_t>(i)] = static_cast<Sample>(input[c][start + static_cast<std::size_t>(i)]);
            sent[c].assign(in.begin(), in.end());
        }
        ASSERT_EQ(instance.process(buffers.prepare(size, mode)), kResultOk);
        for (int32 c = 0; c < 2; ++c) {
            auto in = buffers.input(c);
            EXPECT_TRUE(std::equal(in.begin(), in.end(), sent[c].begin())) << "input channel " << c << " written";
            auto out = buffers.output(c);
            EXPECT_TRUE(std::all_of(out.begin(), out.begin() + size, [](Sample x) { return std::isfinite(x); }));
        }
        start += static_cast<std::size_t>(size);
    }
}

// The rates in turn on one instance, as validators walk through them: set up while inactive,
// activate, process, deactivate. A rate no build takes is refused, before any set-up and between two
// accepted ones, and leaves the set-up before it standing.
TEST_F(ConformanceProcess, EverySupportedRateInTurnProcessesBlocksOfAnyLength) {
    constexpr int32 maxBlock = 8192;
    for (const int32 sampleSize : {kSample32, kSample64}) {
        for (const int32 mode : {kRealtime, kOffline}) {
            SCOPED_TRACE(testing::Message() << (sampleSize == kSample32 ? "32-bit" : "64-bit")
                                            << (mode == kOffline ? ", offline" : ", realtime"));
            auto instance = create();
            ASSERT_TRUE(instance);
            ASSERT_EQ(instance->initialize(), kResultOk);
            for (const double rate : unsupportedSampleRates) {
                EXPECT_EQ(instance->setupProcessing(mode, sampleSize, maxBlock, rate), kInvalidArgument) << rate;
            }
            EXPECT_EQ(instance->setActive(true), kNotInitialized);
            for (const double rate : supportedSampleRates) {
                SCOPED_TRACE(testing::Message() << rate << " Hz");
                ASSERT_EQ(instance->setupProcessing(mode, sampleSize, maxBlock, rate), kResultOk);
                const uint32 latency = instance->processor()->getLatencySamples();
                EXPECT_GT(latency, 0u);
                for (const double refused : unsupportedSampleRates) {
                    EXPECT_EQ(instance->setupProcessing(mode, sampleSize, maxBlock, refused), kInvalidArgument)
                        << refused;
                }
                EXPECT_EQ(instance->processor()->getLatencySamples(), latency);
                ASSERT_EQ(instance->setActive(true), kResultOk);
                ASSERT_EQ(instance->setProcessing(true), kResultOk);
                if (sampleSize == kSample32)
                    processAwkwardBlocks<float>(*instance, mode, rate, maxBlock);
                else
                    processAwkwardBlocks<double>(*instance, mode, rate, maxBlock);
                ASSERT_EQ(instance->setProcessing(false), kResultOk);
                ASSERT_EQ(instance->setActive(false), kResultOk);
            }
        }
    }
}

} // namespace
} // namespace tovin::conformance
