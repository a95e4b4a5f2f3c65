// The effect's buses, arrangements, sample sizes and set-up calls, and what it reports before and
// after preparation.

#include <gtest/gtest.h>

#include "Utf16Text.h"

#include <string>

#include "EffectFixture.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace tovin {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Adds two helpers to the fixture: one builds a set-up with any field out of range if a test wants
// it, the other reads an arrangement back from the effect.
class EffectLifecycle : public test::EffectFixture {
protected:
    // The mode and sample size are plain integers, so a test can pass values outside the SDK's
    // enums, such as mode 3 or size -1. Value initialisation zeroes whatever is not assigned here.
    static ProcessSetup setup(int32 mode, double rate, int32 maxBlock, int32 sampleSize = kSample32) {
        ProcessSetup s{};
        s.processMode = mode;
        s.symbolicSampleSize = sampleSize;
        s.maxSamplesPerBlock = maxBlock;
        s.sampleRate = rate;
        return s;
    }
    // Uses EXPECT because an ASSERT macro can only stand in a function returning void. If the call
    // fails without writing, the 0 returned matches neither mono nor stereo, so the caller's
    // comparison fails too.
    SpeakerArrangement arrangement(BusDirection dir) {
        SpeakerArrangement arr = 0;
        EXPECT_EQ(effect->getBusArrangement(dir, 0, arr), kResultTrue);
        return arr;
    }
};

TEST_F(EffectLifecycle, OneStereoMainBusEachWay) {
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
    // Writing std::pair lets both elements deduce one type: the name literals differ in length but
    // decay to pointers, which the initializer list needs to have a single element type.
    for (const auto& [dir, name] : {std::pair{kInput, u"Input"}, std::pair{kOutput, u"Output"}}) {
        BusInfo info{};
        ASSERT_EQ(effect->getBusInfo(kAudio, dir, 0, info), kResultTrue);
        EXPECT_EQ(test::utf16(info.name), name);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
        EXPECT_EQ(arrangement(dir), SpeakerArr::kStereo);
    }
}

TEST_F(EffectLifecycle, BusQueriesRefuseBadDirectionOrIndex) {
    BusInfo info{};
    SpeakerArrangement arr = 0;
    // Inputs are direction 0 and outputs direction 1, so the first two rows spoil the direction
    // and the rest the index. {0, 1} is the nearest miss: one past the only input bus.
    const struct {
        BusDirection dir;
        int32 index;
    } cases[] = {{2, 0}, {-1, 0}, {0, -1}, {1, -5}, {0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(effect->getBusInfo(kAudio, c.dir, c.index, info), kInvalidArgument) << c.dir << "/" << c.index;
        EXPECT_EQ(effect->activateBus(kAudio, c.dir, c.index, true), kInvalidArgument) << c.dir << "/" << c.index;
        EXPECT_EQ(effect->getBusArrangement(c.dir, c.index, arr), kInvalidArgument) << c.dir << "/" << c.index;
    }
    // Switching off the real input bus succeeds, so the refusals above come from the arguments and
    // not from activateBus itself.
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 0, false), kResultTrue);
}

TEST_F(EffectLifecycle, ArrangementsMonoOrStereoOnBothSides) {
    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    SpeakerArrangement surround = SpeakerArr::k51;
    // Two entries long because the "two buses" row announces two arrangements per side, and both
    // must be there to read.
    SpeakerArrangement pair[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    const struct {
        const char* label;
        SpeakerArrangement* ins;
        int32 numIns;
        SpeakerArrangement* outs;
        int32 numOuts;
    } refused[] = {
        {"mono in, stereo out", &mono, 1, &stereo, 1},
        {"surround", &surround, 1, &surround, 1},
        {"two buses", pair, 2, pair, 2},
        {"no output", &stereo, 1, nullptr, 0},
        {"null arrays", nullptr, 1, nullptr, 1},
    };
    // The same effect serves all rows. Both directions are read back after each refusal, so a call
    // that changed the input before rejecting the output would be noticed.
    for (const auto& c : refused) {
        EXPECT_EQ(effect->setBusArrangements(c.ins, c.numIns, c.outs, c.numOuts), kResultFalse) << c.label;
        EXPECT_EQ(arrangement(kInput), SpeakerArr::kStereo) << c.label;
        EXPECT_EQ(arrangement(kOutput), SpeakerArr::kStereo) << c.label;
    }
    SpeakerArrangement monoOut = SpeakerArr::kMono;
    ASSERT_EQ(effect->setBusArrangements(&mono, 1, &monoOut, 1), kResultOk);
    EXPECT_EQ(arrangement(kInput), SpeakerArr::kMono);
    EXPECT_EQ(arrangement(kOutput), SpeakerArr::kMono);
    // The channel count has to follow the arrangement: the bus that reported 2 channels by default
    // reports 1 once mono is accepted.
    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 1);
}

TEST_F(EffectLifecycle, SampleSizes) {
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultTrue);
    // kSample32 is 0 and kSample64 is 1, so 2 and -1 are the nearest values outside the range on
    // either side.
    EXPECT_EQ(effect->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(effect->canProcessSampleSize(-1), kResultFalse);
}

TEST_F(EffectLifecycle, SetupValidatesBeforeAnythingElse) {
    // Each row spoils one field and leaves the others at ordinary values, so a refusal can be
    // traced to that field. 48000.5 lies between the two refused extremes and fails for its
    // fraction.
    const struct {
        const char* label;
        ProcessSetup setup;
    } cases[] = {
        {"16000 Hz", setup(kRealtime, 16000.0, 512)},
        {"768000 Hz", setup(kRealtime, 768000.0, 512)},
        {"48000.5 Hz", setup(kRealtime, 48000.5, 512)},
        {"zero block", setup(kRealtime, 48000.0, 0)},
        {"negative block", setup(kRealtime, 48000.0, -64)},
        {"mode 3", setup(3, 48000.0, 512)},
        {"mode -1", setup(-1, 48000.0, 512)},
        {"sample size 2", setup(kRealtime, 48000.0, 512, 2)},
    };
    for (const auto& c : cases) {
        // The table is const while setupProcessing takes a non-const reference, hence a copy for
        // each call.
        ProcessSetup s = c.setup;
        EXPECT_EQ(effect->setupProcessing(s), kInvalidArgument) << c.label;
    }
    // A sample size the effect cannot process is the base's refusal, not an argument error.
    ProcessSetup negativeSize = setup(kRealtime, 48000.0, 512, -1);
    // Kept out of the table because the expected code differs: size 2 gives kInvalidArgument
    // there, size -1 gives kResultFalse here.
    EXPECT_EQ(effect->setupProcessing(negativeSize), kResultFalse);
    // A refused set-up leaves the effect as unset-up as before.
    EXPECT_EQ(effect->setActive(true), kNotInitialized);
}

// Of the four activation and processing calls, only setActive(true) is refused without a set-up.
// Switching off, and setProcessing either way, must succeed even when nothing was switched on.
TEST_F(EffectLifecycle, NothingReportedBeforeTheEngineIsReady) {
    EXPECT_EQ(effect->getLatencySamples(), 0u);
    EXPECT_EQ(effect->getTailSamples(), 0u);
    EXPECT_EQ(effect->setActive(true), kNotInitialized);
    EXPECT_EQ(effect->setActive(false), kResultOk);
    EXPECT_EQ(effect->setProcessing(true), kResultOk);
    EXPECT_EQ(effect->setProcessing(false), kResultOk);
    EXPECT_EQ(effect->getProcessContextRequirements(), 0u);
    EXPECT_EQ(effect->createView("other"), nullptr);
    EXPECT_EQ(effect->createView(nullptr), nullptr);
}

// The view factory the composing module hands over: it records whom it was asked for.
KnobClient* viewAskedFor = nullptr;
// Returning null spares the test from building or releasing a view; the recorded address is the
// evidence that the call arrived.
IPlugView* recordingViewFactory(KnobClient& client) noexcept {
    viewAskedFor = &client;
    return nullptr;
}

TEST(EffectView, TheHandedFactoryMakesTheEditorOnlyAndWithoutOneThereIsNone) {
    for (const bool withFactory : {true, false}) {
        // The pointer is global, so without this reset the client recorded with a factory would
        // still be there in the pass without one, which expects null.
        viewAskedFor = nullptr;
        FUnknown* created = Effect::createInstance(withFactory ? &recordingViewFactory : nullptr);
        ASSERT_NE(created, nullptr);
        // Effect reaches FUnknown through both its component and its controller interface, so a
        // direct downcast would be ambiguous. Going through IComponent relies on createInstance
        // returning that side's FUnknown.
        auto* effect = static_cast<Effect*>(static_cast<IComponent*>(created));
        EXPECT_EQ(effect->createView("other"), nullptr);
        EXPECT_EQ(viewAskedFor, nullptr) << "only the editor view comes from the factory";
        // Null is the answer in both passes, since the recording factory returns null as well.
        // Only the recorded client on the next line tells them apart.
        EXPECT_EQ(effect->createView(ViewType::kEditor), nullptr);
        EXPECT_EQ(viewAskedFor, withFactory ? &effect->knobClient() : nullptr) << "with factory " << withFactory;
        effect->release();
    }
}

// Mono and 0.8 both differ from the defaults, stereo and 0.5, so the end of the test can tell what
// was reset from what was kept.
TEST_F(EffectLifecycle, TerminateThenInitialiseStartsFromDefaults) {
    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement monoOut = SpeakerArr::kMono;
    ASSERT_EQ(effect->setBusArrangements(&mono, 1, &monoOut, 1), kResultOk);
    ASSERT_EQ(effect->setParamNormalized(1, 0.8), kResultOk);
    ASSERT_EQ(effect->terminate(), kResultOk);
    // terminate must drop parameters and buses; otherwise the second initialize could add to the
    // old ones and the count of 2 below would not hold.
    EXPECT_EQ(effect->getParameterCount(), 0);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    EXPECT_EQ(effect->getParameterCount(), 2);
    EXPECT_EQ(arrangement(kOutput), SpeakerArr::kStereo);
    // The value itself belongs to the instance and survives; the parameter is seeded with it.
    EXPECT_EQ(effect->getParameterObject(1)->getNormalized(), 0.8);
}

} // namespace
} // namespace tovin
