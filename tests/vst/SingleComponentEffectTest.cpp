// The single-component base's default behaviour, through its interfaces as a host calls them, on a
// small effect with a stereo main pair, a mono side-chain input and one parameter.

#include "vst/SingleComponentEffect.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The parts are chosen to tell the rules apart: the two audio inputs differ in width, type and
// default state, and the parameter's id 7 cannot be mistaken for its index 0.
class SmallEffect : public tovin::vst::SingleComponentEffect {
public:
    tresult PLUGIN_API initialize(FUnknown* context) override {
        // The base goes first, and its failure is passed on before any bus or parameter is added.
        const tresult result = SingleComponentEffect::initialize(context);
        if (result != kResultOk) return result;
        addAudioInput(STR16("Main In"), SpeakerArr::kStereo);
        // The flags of 0 leave out kDefaultActive, which the buses added without explicit flags do
        // carry.
        addAudioInput(STR16("Side"), SpeakerArr::kMono, kAux, 0);
        addAudioOutput(STR16("Main Out"), SpeakerArr::kStereo);
        addEventInput(STR16("Notes"), 1);
        parameters.addParameter(STR16("Gain"), nullptr, 0, 0.5, ParameterInfo::kCanAutomate, 7);
        return kResultOk;
    }

    // The processor interface has no getter for the setup, so this opens the base's stored copy to
    // the tests.
    const ProcessSetup& setup() const { return processSetup; }
};

class SingleComponentEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // owned() takes over the reference that new created. A plain IPtr would add a second one,
        // and the effect would never be freed.
        effect = owned(new SmallEffect());
        ASSERT_EQ(component()->initialize(nullptr), kResultOk);
    }

    // The test that terminates the effect itself initializes it again, so this call still has an
    // initialize to match.
    void TearDown() override {
        if (effect) component()->terminate();
    }

    // These three return the same object as different interfaces, so the tests call it the way a
    // host does.
    IComponent* component() { return effect.get(); }
    IAudioProcessor* processor() { return effect.get(); }
    IEditController* controller() { return effect.get(); }

    IPtr<SmallEffect> effect;
};

// Narrowing each UTF-16 unit to a char is enough here because the bus names are plain ASCII.
std::string busName(const BusInfo& info) {
    std::string name;
    for (const TChar* c = info.name; *c; ++c) name += static_cast<char>(*c);
    return name;
}

TEST_F(SingleComponentEffectTest, ReportsItsBusesPerTypeAndDirection) {
    EXPECT_EQ(component()->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(component()->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component()->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component()->getBusCount(kEvent, kOutput), 0);
    // An unknown media type counts as an empty list, while asking for details of such a bus is an
    // invalid argument, as the next test shows.
    EXPECT_EQ(component()->getBusCount(7, kInput), 0);

    struct Case {
        MediaType type;
        BusDirection dir;
        int32 index;
        const char* name;
        int32 channels;
        BusType busType;
        uint32 flags;
    };
    const Case cases[] = {
        {kAudio, kInput, 0, "Main In", 2, kMain, BusInfo::kDefaultActive},
        {kAudio, kInput, 1, "Side", 1, kAux, 0},
        {kAudio, kOutput, 0, "Main Out", 2, kMain, BusInfo::kDefaultActive},
        {kEvent, kInput, 0, "Notes", 1, kMain, BusInfo::kDefaultActive},
    };
    for (const Case& c : cases) {
        BusInfo info{};
        ASSERT_EQ(component()->getBusInfo(c.type, c.dir, c.index, info), kResultTrue) << c.name;
        EXPECT_EQ(info.mediaType, c.type) << c.name;
        EXPECT_EQ(info.direction, c.dir) << c.name;
        EXPECT_EQ(busName(info), c.name);
        EXPECT_EQ(info.channelCount, c.channels) << c.name;
        EXPECT_EQ(info.busType, c.busType) << c.name;
        EXPECT_EQ(info.flags, c.flags) << c.name;
    }
}

TEST_F(SingleComponentEffectTest, RejectsBusQueriesOutsideItsLists) {
    struct Case {
        const char* label;
        MediaType type;
        BusDirection dir;
        int32 index;
    };
    const Case cases[] = {
        {"negative index", kAudio, kInput, -1}, {"index past the end", kAudio, kOutput, 1},
        {"empty list", kEvent, kOutput, 0},     {"unknown media type", 5, kInput, 0},
        {"unknown direction", kAudio, 2, 0},    {"negative direction", kAudio, -1, 0},
    };
    for (const Case& c : cases) {
        BusInfo info{};
        EXPECT_EQ(component()->getBusInfo(c.type, c.dir, c.index, info), kInvalidArgument) << c.label;
        EXPECT_EQ(component()->activateBus(c.type, c.dir, c.index, true), kInvalidArgument) << c.label;
        // getBusArrangement takes no media type and speaks of audio buses only, so the event row
        // and the unknown type cannot be put to it.
        SpeakerArrangement arrangement = 0;
        if (c.type == kAudio) {
            EXPECT_EQ(processor()->getBusArrangement(c.dir, c.index, arrangement), kInvalidArgument) << c.label;
        }
    }
    // A valid index succeeds, so the refusals above come from the arguments and not from
    // activateBus turning everything down.
    EXPECT_EQ(component()->activateBus(kAudio, kInput, 1, true), kResultTrue);
}

TEST_F(SingleComponentEffectTest, AppliesArrangementsToTheBusesGiven) {
    // Every bus gets a width other than its initial one: inputs go from stereo and mono to mono
    // and stereo, the output from stereo to mono. A call that changed nothing would be noticed.
    SpeakerArrangement inputs[] = {SpeakerArr::kMono, SpeakerArr::kStereo};
    SpeakerArrangement outputs[] = {SpeakerArr::kMono};
    ASSERT_EQ(processor()->setBusArrangements(inputs, 2, outputs, 1), kResultTrue);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(processor()->getBusArrangement(kInput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    ASSERT_EQ(processor()->getBusArrangement(kInput, 1, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    ASSERT_EQ(processor()->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    BusInfo info{};
    ASSERT_EQ(component()->getBusInfo(kAudio, kInput, 1, info), kResultTrue);
    // The channel count follows the arrangement: the side-chain had 1 channel and now reports 2.
    EXPECT_EQ(info.channelCount, 2);

    // Fewer arrangements than buses leave the rest alone.
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // A null list is accepted when its count is 0. The output then keeps the mono set above and
    // does not fall back to its initial stereo.
    ASSERT_EQ(processor()->setBusArrangements(&stereo, 1, nullptr, 0), kResultTrue);
    ASSERT_EQ(processor()->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
}

TEST_F(SingleComponentEffectTest, RefusesArrangementRequestsItCannotApply) {
    SpeakerArrangement three[] = {SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement one = SpeakerArr::kStereo;
    // Two kinds of refusal: more arrangements than buses, 3 for two inputs or 2 for one output,
    // give kResultFalse; a negative count, or a null list with a count above 0, gives
    // kInvalidArgument.
    EXPECT_EQ(processor()->setBusArrangements(three, 3, &one, 1), kResultFalse);
    EXPECT_EQ(processor()->setBusArrangements(&one, 1, three, 2), kResultFalse);
    EXPECT_EQ(processor()->setBusArrangements(&one, -1, &one, 1), kInvalidArgument);
    EXPECT_EQ(processor()->setBusArrangements(nullptr, 1, &one, 1), kInvalidArgument);
    EXPECT_EQ(processor()->setBusArrangements(&one, 1, nullptr, 1), kInvalidArgument);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(processor()->getBusArrangement(kInput, 1, arrangement), kResultTrue);
    // The side-chain is still mono, so the request with three stereo inputs was refused as a whole
    // and not applied to the buses that exist.
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
}

TEST_F(SingleComponentEffectTest, StoresAcceptedSetupsAndOnly32BitByDefault) {
    EXPECT_EQ(processor()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor()->canProcessSampleSize(kSample64), kResultFalse);

    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(processor()->setupProcessing(setup), kResultOk);
    EXPECT_EQ(effect->setup().maxSamplesPerBlock, 256);
    EXPECT_EQ(effect->setup().sampleRate, 48000.0);

    // Block size and rate differ from the accepted setup too, so if the refused one were stored,
    // the 256 checked below would have become 1024.
    ProcessSetup wide{kOffline, kSample64, 1024, 96000.0};
    EXPECT_EQ(processor()->setupProcessing(wide), kResultFalse);
    EXPECT_EQ(effect->setup().maxSamplesPerBlock, 256);
}

TEST_F(SingleComponentEffectTest, InfoQueriesOutsideTheListsAreRefusedNotThrown) {
    ParameterInfo info{};
    ASSERT_EQ(controller()->getParameterInfo(0, info), kResultTrue);
    EXPECT_EQ(info.id, 7u);
    // FUnknownPtr asks the component for the interface through queryInterface and releases it at
    // the end of the scope.
    FUnknownPtr<IUnitInfo> units(component());
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getUnitCount(), 0);
    // With one parameter and no units, 1 is the first index past the parameters. The negative and
    // the very large index must come back as kResultFalse as well, without an exception leaving
    // the call.
    for (int32 index : {-1, 1, 1 << 30}) {
        EXPECT_EQ(controller()->getParameterInfo(index, info), kResultFalse) << index;
        UnitInfo unit{};
        EXPECT_EQ(units->getUnitInfo(index, unit), kResultFalse) << index;
    }
}

TEST_F(SingleComponentEffectTest, TerminateRemovesWhatInitializeCreated) {
    ASSERT_EQ(component()->terminate(), kResultOk);
    EXPECT_EQ(component()->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(component()->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(controller()->getParameterCount(), 0);

    // A second initialize shows that the lists were really emptied: leftovers would make 4 inputs,
    // 2 outputs and 2 parameters.
    ASSERT_EQ(component()->initialize(nullptr), kResultOk);
    EXPECT_EQ(component()->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(component()->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(controller()->getParameterCount(), 1);
}

// The object joins component, processor and controller, so each interface must be reachable by
// queryInterface from the component alone.
TEST_F(SingleComponentEffectTest, AnswersEveryInterfaceOfTheCombinedObject) {
    struct Case {
        const char* label;
        const FUID& iid;
    };
    const Case cases[] = {
        {"FUnknown", FUnknown::iid},
        {"IPluginBase", IPluginBase::iid},
        {"IComponent", IComponent::iid},
        {"IAudioProcessor", IAudioProcessor::iid},
        {"IProcessContextRequirements", IProcessContextRequirements::iid},
        {"IEditController", IEditController::iid},
        {"IEditController2", IEditController2::iid},
        {"IUnitInfo", IUnitInfo::iid},
        {"IConnectionPoint", IConnectionPoint::iid},
    };
    for (const Case& c : cases) {
        void* object = nullptr;
        ASSERT_EQ(component()->queryInterface(c.iid, &object), kResultOk) << c.label;
        ASSERT_NE(object, nullptr) << c.label;
        // A successful queryInterface adds a reference for the caller, and without this release
        // the effect would outlive the fixture. The cast from void* works for each row because
        // these interfaces all begin with FUnknown.
        static_cast<FUnknown*>(object)->release();
    }
    FUnknownPtr<IProcessContextRequirements> requirements(component());
    ASSERT_TRUE(requirements);
    // No flag set means that the effect asks the host for no part of the process context.
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
}

} // namespace
