// Automation and saved state through the bundle: dense, sample-accurate parameter changes are applied
// at their offsets and published back; the bypass survives a save and load on the component and the
// controller; and the audio thread neither allocates nor locks while it processes any of it.

#include "tests/module/ConformanceFixture.h"
#include "tests/support/RealtimeWatch.h"

#include "public.sdk/source/common/memorystream.h"

#include <atomic>
#include <cstring>

namespace tovin::conformance {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using ConformanceAutomation = ConformanceTest;

// A ramp of the amount with a point every `every` samples of the stream, wherever the blocks fall.
double rampAt(std::size_t position, std::size_t length) {
    return static_cast<double>(position) / static_cast<double>(length - 1);
}

// Automation as dense as validators send it: a point every 100 samples of the amount alone, every 50
// and every single sample of both parameters (the bypass switching at each point). Whatever the
// density, the values published after each block are the last ones sent, and the audio stays bounded.
TEST_F(ConformanceAutomation, DenseAutomationIsPublishedAndStaysBounded) {
    struct Case {
        std::size_t every;
        bool bypassToo;
    };
    const Case cases[] = {{100, false}, {50, true}, {1, true}};
    for (const Case& c : cases) {
        for (const int32 mode : {kOffline, kRealtime, kPrefetch}) {
            for (const int32 sampleSize : {kSample32, kSample64}) {
                SCOPED_TRACE(testing::Message()
                             << "a point every " << c.every << (c.bypassToo ? " of both" : "") << ", mode " << mode
                             << (sampleSize == kSample32 ? ", 32-bit" : ", 64-bit"));
                const HostSetup setup{mode, sampleSize, 512, 48000.0, SpeakerArr::kStereo};
                auto instance = started(setup);
                ASSERT_TRUE(instance);
                const std::size_t length = 24000;
                const Signal input = testSignal(2, length, setup.sampleRate);

                struct Sent {
                    double amount;
                    double bypass;
                };
                std::vector<Sent> lastSent;
                RenderOptions options;
                options.automation = [&](std::size_t start, int32 block, host::ParameterChanges& changes) {
                    host::ParamValueQueue* amount = changes.addQueue(amountId);
                    host::ParamValueQueue* bypass = c.bypassToo ? changes.addQueue(bypassId) : nullptr;
                    Sent last = lastSent.empty() ? Sent{0.5, 0.0} : lastSent.back();
                    // Offsets run to the block's end inclusive: a point there belongs to this block too.
                    for (int32 i = 0; i <= block; ++i) {
                        const std::size_t at = start + static_cast<std::size_t>(i);
                        if (at % c.every != 0 || at >= length) continue;
                        ASSERT_TRUE(amount->appendPoint(i, rampAt(at, length)));
                        last.amount = rampAt(at, length);
                        if (bypass) {
                            last.bypass = (at / c.every) % 2 == 0 ? 0.0 : 1.0;
                            ASSERT_TRUE(bypass->appendPoint(i, last.bypass));
                        }
                    }
                    lastSent.push_back(last);
                };
                std::vector<Sent> published;
                options.afterBlock = [&](std::size_t, int32) {
                    published.push_back({instance->controller()->getParamNormalized(amountId),
                                         instance->controller()->getParamNormalized(bypassId)});
                };
                if (mode == kRealtime) options.paceAtRate = setup.sampleRate;
                const std::vector<int32> plan = randomBlocks(length, setup.maxBlock, 5);
                const Signal output = sampleSize == kSample32
                                          ? render<float>(*instance, input, plan, mode, setup.maxBlock, options)
                                          : render<double>(*instance, input, plan, mode, setup.maxBlock, options);

                ASSERT_EQ(published.size(), lastSent.size());
                for (std::size_t b = 0; b < published.size(); ++b) {
                    ASSERT_EQ(published[b].amount, lastSent[b].amount) << "block " << b;
                    ASSERT_EQ(published[b].bypass, lastSent[b].bypass) << "block " << b;
                }
                EXPECT_TRUE(allFinite(output));
                // The reducer only lowers peaks and blends with the dry signal; overlap and the filters'
                // phase may raise single samples a little, never by double.
                EXPECT_LE(peak(output), 2.0 * peak(input));
                EXPECT_GT(peak(output), 0.1);
            }
        }
    }
}

// A change at a given offset acts at that very sample, not at a block boundary: before it the output
// is that of the unchanged render, one fade later it is the plain delayed input. The blend works on
// the core's output, which already lags its input by one spectral frame, so the change is heard the
// look-ahead (latency minus that frame) after its offset, wherever it falls in a block.
TEST_F(ConformanceAutomation, ChangesActAtTheirExactSample) {
    const HostSetup setup{};
    const std::size_t length = 24000;
    const Signal input = testSignal(2, length, setup.sampleRate);
    const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);
    const Signal processed = renderFresh(setup, input, plan, fixedAmount(1.0));
    const std::size_t coreFrame = 2048;  // the core's latency at 48 kHz
    const std::size_t fadeSamples = 240; // 5 ms at 48 kHz

    struct Case {
        const char* label;
        ParamID id;
        double value;
        std::size_t changeAt;
    };
    const Case cases[] = {
        {"bypass on mid-block", bypassId, 1.0, 9 * 512 + 37},
        {"bypass on at a block start", bypassId, 1.0, 10 * 512},
        {"bypass on at a block's last sample", bypassId, 1.0, 11 * 512 - 1},
        {"amount to -100 mid-block", amountId, 0.0, 9 * 512 + 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto instance = started(setup);
        ASSERT_TRUE(instance);
        const std::size_t latency = instance->processor()->getLatencySamples();
        const std::size_t onset = c.changeAt + latency - coreFrame;
        RenderOptions options;
        options.automation = [&](std::size_t start, int32 block, host::ParameterChanges& changes) {
            if (start == 0) changes.addQueue(amountId)->appendPoint(0, 1.0);
            if (c.changeAt >= start && c.changeAt < start + static_cast<std::size_t>(block))
                changes.addQueue(c.id)->appendPoint(static_cast<int32>(c.changeAt - start), c.value);
        };
        const Signal output = render<float>(*instance, input, plan, setup.processMode, setup.maxBlock, options);
        const Signal dry = delayed(input, latency);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::size_t i = 0; i < length; ++i) {
                if (i < onset) {
                    ASSERT_EQ(output[ch][i], processed[ch][i]) << "before the change, sample " << i;
                } else if (i >= onset + fadeSamples) {
                    ASSERT_EQ(output[ch][i], dry[ch][i]) << "after the fade, sample " << i;
                }
            }
        }
        EXPECT_NE(output[0][onset], processed[0][onset]) << "the fade begins on the change's own sample";
    }
}

// The bypass a host saves with its project comes back on load, whichever interface loads it, and the
// loaded instance sounds bypassed from its first block.
TEST_F(ConformanceAutomation, BypassPersistsAcrossSaveAndLoad) {
    const HostSetup setup{};
    struct Case {
        const char* label;
        bool byAutomation; // else by the controller's setParamNormalized
        bool throughController;
        bool intoTheSameInstance; // after a flush has switched the bypass off again
    };
    const Case cases[] = {
        {"automated, loaded by the component", true, false, false},
        {"automated, loaded by the controller", true, true, false},
        {"set by the controller, loaded by the component", false, false, false},
        {"flushed on, saved, flushed off, loaded back by both", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto saved = started(setup);
        ASSERT_TRUE(saved);
        if (c.byAutomation) {
            RenderOptions options;
            options.automation = [](std::size_t start, int32, host::ParameterChanges& changes) {
                if (start != 0) return;
                changes.addQueue(bypassId)->appendPoint(100, 1.0);
                changes.addQueue(amountId)->appendPoint(3, 0.625);
            };
            render<float>(*saved, testSignal(2, 2048, setup.sampleRate), fixedBlocks(2048, 512), setup.processMode,
                          setup.maxBlock, options);
        } else {
            ASSERT_EQ(saved->controller()->setParamNormalized(bypassId, 1.0), kResultOk);
            ASSERT_EQ(saved->controller()->setParamNormalized(amountId, 0.625), kResultOk);
        }
        // A flush as hosts send it while stopped: no samples, no buses, the bypass point alone.
        const auto flushBypass = [&](double value) {
            host::ParameterChanges changes;
            changes.addQueue(bypassId)->appendPoint(0, value);
            ProcessData flush{};
            flush.processMode = setup.processMode;
            flush.symbolicSampleSize = setup.sampleSize;
            flush.inputParameterChanges = &changes;
            EXPECT_EQ(saved->process(flush), kResultOk);
        };
        if (c.intoTheSameInstance) flushBypass(1.0);
        std::vector<std::uint8_t> state;
        ASSERT_EQ(saved->getState(state), kResultOk);
        ASSERT_EQ(state.size(), 20u);
        EXPECT_EQ(state[8], 1u) << "bypass field";

        std::unique_ptr<host::PluginInstance> fresh;
        host::PluginInstance* loaded = saved.get();
        if (c.intoTheSameInstance) {
            flushBypass(0.0);
            ASSERT_EQ(loaded->controller()->getParamNormalized(bypassId), 0.0);
            // A preset load hands the record to the component and then to the controller.
            ASSERT_EQ(loaded->setState(state), kResultOk);
            ASSERT_EQ(loaded->setComponentState(state), kResultOk);
        } else {
            fresh = create();
            ASSERT_TRUE(fresh);
            loaded = fresh.get();
            ASSERT_EQ(loaded->initialize(), kResultOk);
            ASSERT_EQ(c.throughController ? loaded->setComponentState(state) : loaded->setState(state), kResultOk);
        }
        EXPECT_EQ(loaded->controller()->getParamNormalized(bypassId), 1.0);
        EXPECT_EQ(loaded->controller()->getParamNormalized(amountId), 0.625);
        std::vector<std::uint8_t> again;
        ASSERT_EQ(loaded->getState(again), kResultOk);
        EXPECT_EQ(again, state);

        ASSERT_EQ(loaded->setProcessing(false), kResultOk);
        ASSERT_EQ(loaded->setActive(false), kResultOk);
        ASSERT_EQ(loaded->terminate(), kResultOk);
        ASSERT_TRUE(start(*loaded, setup));
        const uint32 latency = loaded->processor()->getLatencySamples();
        const std::size_t length = latency + 2048;
        const Signal input = testSignal(2, length, setup.sampleRate);
        const Signal output = render<float>(*loaded, input, fixedBlocks(length, 512), setup.processMode, 512);
        EXPECT_EQ(firstDifference(output, delayed(input, latency)), -1) << "bypassed from the first sample";
    }
}

// Hosts also save and restore the controller's own state, after the component's. The controller
// has none: it hands out nothing, and whatever a host feeds it (an empty record, or by mistake the
// component's record with other values) leaves the loaded values alone.
TEST_F(ConformanceAutomation, ControllerStateNeverUndoesTheComponentState) {
    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(), kResultOk);
    std::vector<std::uint8_t> fresh;
    ASSERT_EQ(instance->getState(fresh), kResultOk);
    IEditController* controller = instance->controller();
    ASSERT_EQ(controller->setParamNormalized(bypassId, 1.0), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(amountId, 0.3), kResultOk);

    IPtr<MemoryStream> saved = owned(new MemoryStream());
    EXPECT_EQ(controller->getState(saved.get()), kNotImplemented);
    EXPECT_EQ(saved->getSize(), 0);

    IPtr<MemoryStream> empty = owned(new MemoryStream());
    IPtr<MemoryStream> componentRecord =
        owned(new MemoryStream(reinterpret_cast<char*>(fresh.data()), static_cast<TSize>(fresh.size())));
    for (MemoryStream* stream : {empty.get(), componentRecord.get()}) {
        EXPECT_EQ(controller->setState(stream), kNotImplemented);
        EXPECT_EQ(controller->getParamNormalized(bypassId), 1.0);
        EXPECT_EQ(controller->getParamNormalized(amountId), 0.3);
    }
}

// Loading a project state between blocks takes effect on the next block; a record the effect cannot
// read is refused and changes nothing.
TEST_F(ConformanceAutomation, StateLoadedWhileProcessingTakesEffectAndBadRecordsChangeNothing) {
    const HostSetup setup{};
    auto instance = started(setup);
    ASSERT_TRUE(instance);
    const std::size_t latency = instance->processor()->getLatencySamples();
    std::vector<std::uint8_t> fresh;
    ASSERT_EQ(instance->getState(fresh), kResultOk);
    std::vector<std::uint8_t> bypassed = fresh;
    bypassed[8] = 1;

    for (const std::vector<std::uint8_t>& bad :
         {std::vector<std::uint8_t>(fresh.begin(), fresh.begin() + 19), std::vector<std::uint8_t>{},
          [&] {
              auto b = bypassed;
              b.push_back(0);
              return b;
          }(),
          [&] {
              auto b = bypassed;
              b[0] = 'X';
              return b;
          }()}) {
        EXPECT_EQ(instance->setState(bad), kResultFalse) << bad.size() << " bytes";
        EXPECT_EQ(instance->setComponentState(bad), kResultFalse) << bad.size() << " bytes";
        EXPECT_EQ(instance->controller()->getParamNormalized(bypassId), 0.0);
    }

    const std::size_t length = 3 * latency;
    const Signal input = testSignal(2, length, setup.sampleRate);
    const std::size_t loadAt = latency; // a block boundary
    RenderOptions options = fixedAmount(1.0);
    options.afterBlock = [&](std::size_t start, int32 block) {
        if (start + static_cast<std::size_t>(block) == loadAt) {
            EXPECT_EQ(instance->setState(bypassed), kResultOk);
        }
    };
    const Signal output = render<float>(*instance, input, fixedBlocks(length, 512), setup.processMode, 512, options);
    const Signal dry = delayed(input, latency);
    const std::size_t settled = loadAt + latency + 240; // one 5 ms fade after the load reaches the output
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = settled; i < length; ++i) ASSERT_EQ(output[c][i], dry[c][i]) << "sample " << i;
    EXPECT_EQ(instance->controller()->getParamNormalized(bypassId), 1.0);
}

// Hosts change parameters and save state from their main thread while the audio thread runs and
// publishes automation of its own. Every answer must stay well-formed and the audio sane.
TEST_F(ConformanceAutomation, ControllerCallsWhileTheAudioThreadRuns) {
    const HostSetup setup{kRealtime, kSample32, 512, 48000.0, SpeakerArr::kStereo};
    auto instance = started(setup);
    ASSERT_TRUE(instance);
    const std::size_t length = 24000;
    const Signal input = testSignal(2, length, setup.sampleRate);
    RenderOptions options;
    options.paceAtRate = setup.sampleRate;
    std::vector<tresult> results;
    options.results = &results;
    options.automation = [](std::size_t start, int32, host::ParameterChanges& changes) {
        if ((start / 512) % 3 == 0) changes.addQueue(amountId)->appendPoint(7, (start % 7) / 7.0);
    };
    // The audio thread starts only once the controller's calls have begun, and the calls go on
    // until it has finished, so they overlap the whole render whatever the scheduling.
    std::atomic<bool> calling{false};
    std::atomic<bool> done{false};
    Signal output;
    std::thread audio([&] {
        while (!calling.load()) std::this_thread::yield();
        output =
            render<float>(*instance, input, fixedBlocks(length, setup.maxBlock), kRealtime, setup.maxBlock, options);
        done = true;
    });

    IEditController* controller = instance->controller();
    int rounds = 0;
    while (rounds == 0 || !done.load()) {
        const double value = (rounds % 11) / 10.0;
        EXPECT_EQ(controller->setParamNormalized(amountId, value), kResultOk);
        EXPECT_EQ(controller->setParamNormalized(bypassId, rounds % 2), kResultOk);
        const double amount = controller->getParamNormalized(amountId);
        EXPECT_TRUE(amount >= 0.0 && amount <= 1.0) << amount;
        std::vector<std::uint8_t> state;
        ASSERT_EQ(instance->getState(state), kResultOk);
        ASSERT_EQ(state.size(), 20u);
        EXPECT_EQ(std::string(state.begin(), state.begin() + 4), "TVB1");
        EXPECT_LE(state[8], 1u);
        double stored = 0.0;
        std::memcpy(&stored, state.data() + 12, sizeof stored);
        EXPECT_TRUE(stored >= 0.0 && stored <= 1.0) << stored;
        ++rounds;
        calling = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](tresult r) { return r == kResultOk; }));
    EXPECT_TRUE(allFinite(output));
    EXPECT_LE(peak(output), 2.0 * peak(input));
}

// The counting hooks live in the test executable and the bundle shares its allocator and thread
// library, so they see what the bundle does: prove it first, then watch process() in every mode.
TEST_F(ConformanceAutomation, ProcessNeitherAllocatesNorLocksInAnyMode) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows bundle links its own C++ runtime statically, out of the watch's sight";
#endif
    {
        auto probe = create();
        ASSERT_TRUE(probe);
        test::RealtimeWatch watch;
        ASSERT_EQ(probe->initialize(), kResultOk);
        ASSERT_GT(watch.counts().allocations, 0) << "the watch does not see the bundle's allocations";
    }
    struct Case {
        const char* label;
        int32 mode;
        int32 sampleSize;
        bool noSystemCalls; // inline processing has no worker to wake or wait for
    };
    const Case cases[] = {
        {"offline 32-bit", kOffline, kSample32, true},
        {"offline 64-bit", kOffline, kSample64, true},
        {"realtime", kRealtime, kSample32, false},
        {"prefetch 64-bit", kPrefetch, kSample64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HostSetup setup{c.mode, c.sampleSize, 512, 48000.0, SpeakerArr::kStereo};
        auto instance = started(setup);
        ASSERT_TRUE(instance);
        // Audio, a flagged silent stretch, audio again; automation and bypass toggles throughout.
        const std::size_t length = 24000;
        Signal input = testSignal(2, length, setup.sampleRate);
        for (auto& channel : input) std::fill(channel.begin() + 8000, channel.begin() + 14000, 0.0);
        RenderOptions options;
        options.flagSilentInput = true;
        options.automation = [](std::size_t start, int32 block, host::ParameterChanges& changes) {
            host::ParamValueQueue* amount = changes.addQueue(amountId);
            for (int32 i = 0; i < block; i += 100) amount->appendPoint(i, 0.5 + 0.4 * std::sin(double(start + i)));
            changes.addQueue(bypassId)->appendPoint(block / 2, (start / 4096) % 2 == 0 ? 0.0 : 1.0);
        };
        if (c.mode == kRealtime) options.paceAtRate = setup.sampleRate;
        std::vector<tresult> results;
        options.results = &results;
        test::RealtimeCounts counted;
        options.processCounts = &counted;
        const std::vector<int32> plan = randomBlocks(length, setup.maxBlock, 9);
        if (c.sampleSize == kSample32)
            render<float>(*instance, input, plan, c.mode, setup.maxBlock, options);
        else
            render<double>(*instance, input, plan, c.mode, setup.maxBlock, options);
        EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](tresult r) { return r == kResultOk; }));
        EXPECT_EQ(counted.allocations, 0);
        EXPECT_EQ(counted.locks, 0);
        if (c.noSystemCalls) {
            EXPECT_EQ(counted.syscalls, 0);
        }
    }
}

} // namespace
} // namespace tovin::conformance
