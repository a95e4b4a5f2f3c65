// The set-up and state calls in the orders strict hosts use them, including repeated and reversed
// ones, in 32 and 64 bit, offline and with the worker thread; and suspend/resume, after which the
// effect must start over cleanly rather than replay what it held before.

#include "tests/module/ConformanceFixture.h"

namespace tovin::conformance {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using ConformanceLifecycle = ConformanceTest;

// Lets a host's call sequence be written as data: the transition test turns each enumerator into
// one call on the instance, and name() turns it into text for failure messages. A new enumerator
// needs a case in both switches. Without one in the test, the step would make no call and still
// report kResultOk, so a step expecting success would pass untested.
enum class Call {
    setup,
    // Differs from setup in the rate alone, 96 kHz instead of 48 kHz, so a script can ask for a
    // set-up that really changes something.
    setupAt96k,
    active,
    inactive,
    processing,
    notProcessing,
    mono,
    process,
    // Changes only the width of the buffers handed over, one channel instead of two. The instance
    // keeps its arrangement, so a script has to issue mono first for this to be accepted.
    processMono,
    terminate,
    initialize,
};

struct Step {
    Call call;
    // Compared for equality, so a refusal has to come with this exact code: kNotInitialized where
    // kResultFalse is listed counts as a failure.
    tresult expected;
};

const char* name(Call call) {
    switch (call) {
    case Call::setup: return "setupProcessing";
    case Call::setupAt96k: return "setupProcessing at 96 kHz";
    case Call::active: return "setActive(true)";
    case Call::inactive: return "setActive(false)";
    case Call::processing: return "setProcessing(true)";
    case Call::notProcessing: return "setProcessing(false)";
    case Call::mono: return "setBusArrangements(mono)";
    case Call::process: return "process (stereo)";
    case Call::processMono: return "process (mono)";
    case Call::terminate: return "terminate";
    case Call::initialize: return "initialize";
    }
    // Reached only by a value outside the enumerators, since each case returns by itself.
    return "?";
}

// One block of material through process(); the output must be finite whenever the call succeeds.
template <typename Sample>
tresult processBlock(host::PluginInstance& instance, int32 channels, int32 mode) {
    // Half of the 512 samples that the scripts set up as maximum, so the block size is never the
    // reason for a refusal.
    constexpr int32 block = 256;
    host::ProcessBuffers<Sample> buffers(channels, channels, block);
    // Generated for 48 kHz even when the script has set up 96 kHz. That is enough here, because
    // the output is checked for being finite and not for how it sounds.
    const Signal input = testSignal(channels, block, 48000.0);
    for (int32 c = 0; c < channels; ++c)
        for (int32 i = 0; i < block; ++i)
            buffers.input(c)[static_cast<std::size_t>(i)] =
                static_cast<Sample>(input[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
    // The input has to be in the buffers before this call. The mode is the one the caller also
    // used for set-up, so block and set-up agree.
    const tresult result = instance.process(buffers.prepare(block, mode));
    // After a refusal the output is not looked at, and the code goes back to the caller, as with
    // the kInvalidArgument for stereo after a change to mono. Silence passes the check, and has
    // to: the latency at 48 kHz is 6144 samples, so a script's few blocks of 256 end before its
    // own audio is due. The checks are EXPECT because a gtest ASSERT cannot be used in a function
    // that returns a value.
    if (result == kResultOk) {
        for (int32 c = 0; c < channels; ++c)
            for (int32 i = 0; i < block; ++i)
                EXPECT_TRUE(std::isfinite(buffers.output(c)[static_cast<std::size_t>(i)])) << "channel " << c;
    }
    return result;
}

// Runs each script on a new instance in both sample sizes and both modes, comparing the result of
// every step with the one listed. State builds up within a script, so a step's expected result
// depends on all the steps before it.
TEST_F(ConformanceLifecycle, StateTransitionsInEveryOrderHostsUse) {
    using C = Call;
    struct Case {
        const char* label;
        // A vector because the scripts differ in length, from 2 steps to 14.
        std::vector<Step> steps;
    };
    // The loop below initialises the instance before the first step, which is why a script that
    // begins with initialize tests the second initialisation. The rows pin these rules: activation
    // and process() need an accepted set-up; set-up and channel changes are refused with
    // kResultFalse while active, and the earlier state goes on working; setProcessing is accepted
    // whether or not the instance is active. After a change to mono, one channel is processed and
    // two give kInvalidArgument.
    const Case cases[] = {
        {"host order",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk},
          {C::notProcessing, kResultOk},
          {C::inactive, kResultOk}}},
        {"every call twice",
         {{C::setup, kResultOk},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk},
          {C::notProcessing, kResultOk},
          {C::notProcessing, kResultOk},
          {C::inactive, kResultOk},
          {C::inactive, kResultOk}}},
        {"deactivated while processing, then started again",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk},
          {C::inactive, kResultOk},
          {C::notProcessing, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk}}},
        {"processing switched on before activation",
         {{C::setup, kResultOk}, {C::processing, kResultOk}, {C::active, kResultOk}, {C::process, kResultOk}}},
        {"stopped before ever being started",
         {{C::inactive, kResultOk},
          {C::notProcessing, kResultOk},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::process, kResultOk}}},
        {"activated before set-up",
         {{C::active, kNotInitialized},
          {C::process, kNotInitialized},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk}}},
        {"set-up refused while active, accepted after",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::setupAt96k, kResultFalse},
          {C::process, kResultOk},
          {C::inactive, kResultOk},
          {C::setupAt96k, kResultOk},
          {C::active, kResultOk},
          {C::process, kResultOk}}},
        {"three activation cycles",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk},
          {C::notProcessing, kResultOk},
          {C::inactive, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk},
          {C::notProcessing, kResultOk},
          {C::inactive, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk}}},
        {"channel change refused while active, accepted after",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::mono, kResultFalse},
          {C::process, kResultOk},
          {C::inactive, kResultOk},
          {C::mono, kResultOk},
          {C::active, kResultOk},
          {C::processMono, kResultOk},
          {C::process, kInvalidArgument}}},
        {"channel change after set-up, before activation",
         {{C::setup, kResultOk},
          {C::mono, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::processMono, kResultOk}}},
        // Hosts that call process() outside activation get finite audio from the prepared engine.
        {"processed after set-up, never activated", {{C::setup, kResultOk}, {C::process, kResultOk}}},
        {"processed after deactivation",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk},
          {C::notProcessing, kResultOk},
          {C::inactive, kResultOk},
          {C::process, kResultOk}}},
        // Suspend and resume as validators do it: a new set-up before every activation.
        {"set up again before each of three activations",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::inactive, kResultOk},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::inactive, kResultOk},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk}}},
        {"a whole life three times: set up, activate, deactivate, terminate, initialise",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::inactive, kResultOk},
          {C::terminate, kResultOk},
          {C::initialize, kResultOk},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::inactive, kResultOk},
          {C::terminate, kResultOk},
          {C::initialize, kResultOk},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk}}},
        // Some hosts tear an instance down without deactivating it first; the next life must start
        // from a component that accepts a set-up again.
        {"terminated while active and processing, then initialised and set up",
         {{C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk},
          {C::terminate, kResultOk},
          {C::initialize, kResultOk},
          {C::setupAt96k, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk}}},
        // A second initialisation would register the buses and parameters twice: it is refused.
        {"initialised twice",
         {{C::initialize, kResultFalse},
          {C::setup, kResultOk},
          {C::active, kResultOk},
          {C::processing, kResultOk},
          {C::process, kResultOk}}},
    };
    for (const int32 sampleSize : {kSample32, kSample64}) {
        for (const int32 mode : {kOffline, kRealtime}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.label << (sampleSize == kSample32 ? ", 32-bit" : ", 64-bit")
                                                << (mode == kOffline ? ", offline" : ", realtime"));
                // Created inside the innermost loop so that no script inherits state from the one
                // before.
                auto instance = create();
                ASSERT_TRUE(instance);
                ASSERT_EQ(instance->initialize(), kResultOk);
                for (std::size_t i = 0; i < c.steps.size(); ++i) {
                    const Step& step = c.steps[i];
                    // Overwritten by each case of the switch; the initial value would only survive
                    // for a call that has no case.
                    tresult result = kResultOk;
                    switch (step.call) {
                    // Uses the loop's mode and sample size, the same two that choose the block's
                    // mode and sample type in the process steps.
                    case C::setup: result = instance->setupProcessing(mode, sampleSize, 512, 48000.0); break;
                    case C::setupAt96k: result = instance->setupProcessing(mode, sampleSize, 512, 96000.0); break;
                    case C::active: result = instance->setActive(true); break;
                    case C::inactive: result = instance->setActive(false); break;
                    case C::processing: result = instance->setProcessing(true); break;
                    case C::notProcessing: result = instance->setProcessing(false); break;
                    case C::mono: result = instance->setBusArrangements(SpeakerArr::kMono, SpeakerArr::kMono); break;
                    // The instance object stays in use after this: a later initialize step starts
                    // the next life on the same object, which is what the scripts with several
                    // lives are about.
                    case C::terminate: result = instance->terminate(); break;
                    case C::initialize: result = instance->initialize(); break;
                    case C::process:
                    case C::processMono: {
                        // Both process calls share this branch and differ only here: 2 channels
                        // for process, 1 for processMono.
                        const int32 channels = step.call == C::process ? 2 : 1;
                        result = sampleSize == kSample32 ? processBlock<float>(*instance, channels, mode)
                                                         : processBlock<double>(*instance, channels, mode);
                        break;
                    }
                    }
                    // Not fatal, so the script runs on after a mismatch. Later steps may then fail
                    // merely as a consequence, and the first reported step is the one to look at.
                    EXPECT_EQ(result, step.expected) << "step " << i << ": " << name(step.call);
                }
            }
        }
    }
}

// After deactivation and reactivation the effect starts over: offline, the audio after resuming is
// exactly what a new instance makes of it; nothing held from before the suspension comes out.
TEST_F(ConformanceLifecycle, ResumingOfflineSoundsLikeANewInstance) {
    // One set-up feeds the signals, the block plan, the reference and each resumed instance, so
    // the only thing that can set the renders apart is what an instance went through earlier.
    const HostSetup setup{};
    // Shorter than the smallest tail the latency test lists, 25122 samples, so the first render
    // stops while the effect still has audio to give out. That remainder is what a restart must
    // drop.
    const std::size_t length = 20000;
    const Signal before = testSignal(2, length, setup.sampleRate, 1);
    const Signal after = testSignal(2, length, setup.sampleRate, 2);
    const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);
    // The reference is rendered once, on an instance with no past, and serves all the cases. Its
    // signal, plan and amount must stay the same as those of the resumed render.
    const Signal fresh = renderFresh(setup, after, plan, fixedAmount(0.7));

    // The flags choose which switches are thrown in each cycle. At least one must be true, or the
    // cycle does nothing and the case compares an instance that was never suspended. The row with
    // setProcessing alone requires that switch to clear the held audio without any help from
    // setActive.
    struct Case {
        const char* label;
        bool toggleActive;
        bool toggleProcessing;
        int cycles;
    };
    // Strict hosts' validators switch an instance off and on many times in a row.
    const Case cases[] = {{"setProcessing and setActive off and on", true, true, 1},
                          {"setActive off and on alone", true, false, 1},
                          {"setProcessing off and on alone", false, true, 1},
                          {"a hundred cycles of both", true, true, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto instance = started(setup);
        ASSERT_TRUE(instance);
        // The output is dropped, as this render only fills the instance with history. Its amount
        // of 0.3 differs from the 0.7 used later, so a setting that lingered after the restart
        // would show up as a difference too.
        render<float>(*instance, before, plan, setup.processMode, setup.maxBlock, fixedAmount(0.3));
        for (int cycle = 0; cycle < c.cycles; ++cycle) {
            // Processing is stopped before deactivation and started after activation, so with both
            // flags set a cycle runs off, inactive, active, on.
            if (c.toggleProcessing) {
                ASSERT_EQ(instance->setProcessing(false), kResultOk);
            }
            if (c.toggleActive) {
                ASSERT_EQ(instance->setActive(false), kResultOk);
                ASSERT_EQ(instance->setActive(true), kResultOk);
            }
            if (c.toggleProcessing) {
                ASSERT_EQ(instance->setProcessing(true), kResultOk);
            }
        }
        const Signal resumed =
            render<float>(*instance, after, plan, setup.processMode, setup.maxBlock, fixedAmount(0.7));
        // -1 means that no differing sample was found.
        EXPECT_EQ(firstDifference(resumed, fresh), -1);
    }
}

// With the worker thread the timing varies, but the restart does not: silence after resuming comes
// out as exact silence (none of the second of tail held before the suspension), and audio fed after
// that comes through, finite and bounded.
TEST_F(ConformanceLifecycle, ResumingInRealtimeDropsWhatWasHeldBefore) {
    // Written out in full because the lengths below build on it: 48 kHz with blocks of 512 gives a
    // latency of 6144 samples.
    const HostSetup setup{kRealtime, kSample32, 512, 48000.0, SpeakerArr::kStereo};
    auto instance = started(setup);
    ASSERT_TRUE(instance);
    const std::size_t latency = instance->processor()->getLatencySamples();
    // 6144 + 6144 = 12288 samples, or 24 blocks. When the first run ends, the last 6144 samples of
    // its input have not yet reached the output, so there is certainly something held to be
    // dropped.
    const std::size_t length = latency + 6144;
    const Signal input = testSignal(2, length, setup.sampleRate);
    RenderOptions options = fixedAmount(1.0);
    // Asks for blocks at the pace of a real host, about 256 ms for the 12288 samples, so the
    // worker gets the time it would have in use.
    options.paceAtRate = setup.sampleRate;
    const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);

    const Signal first = render<float>(*instance, input, plan, kRealtime, setup.maxBlock, options);
    ASSERT_EQ(instance->setProcessing(false), kResultOk);
    ASSERT_EQ(instance->setActive(false), kResultOk);
    ASSERT_EQ(instance->setActive(true), kResultOk);
    ASSERT_EQ(instance->setProcessing(true), kResultOk);
    // Must be the first render after the restart: anything still held would come out here, with
    // nothing else to cover it. The run after it continues on the same instance without another
    // restart.
    const Signal quiet = render<float>(*instance, silence(2, length), plan, kRealtime, setup.maxBlock, options);
    const Signal again = render<float>(*instance, input, plan, kRealtime, setup.maxBlock, options);

    // An exact comparison works despite the worker's varying timing. When the worker lags, the
    // fallback is the delayed dry signal, and for silent input that is silence as well.
    EXPECT_EQ(firstDifference(quiet, silence(2, length)), -1) << "audio from before the suspension came out";
    for (const Signal* output : {&first, &again}) {
        SCOPED_TRACE(output == &first ? "first run" : "after resuming");
        // Fatal and ahead of the peak checks, because comparisons with NaN are false and a peak
        // taken over such samples would mean nothing.
        ASSERT_TRUE(allFinite(*output));
        // A loose bound instead of a comparison with a reference, since which blocks fall back to
        // the dry signal can change from run to run.
        EXPECT_LE(peak(*output), 2.0 * peak(input));
        Signal tail = silence(2, 0);
        // Skips the latency and 2048 samples more for the audio to set in: 6144 + 2048 = 8192,
        // which leaves the last 4096 of 12288 samples. Shortening length to 8192 or less would
        // leave nothing to measure.
        for (std::size_t c = 0; c < 2; ++c) tail[c].assign((*output)[c].begin() + latency + 2048, (*output)[c].end());
        EXPECT_GT(peak(tail), 0.1) << "the audio comes through after the latency";
    }
}

} // namespace
} // namespace tovin::conformance
