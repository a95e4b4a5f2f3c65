// What a strict host reads from the instance before it processes anything: buses, parameters, units
// and program lists, the arrangements it accepts and refuses, bus activation and the process context
// it needs. Every query out of range must be answered with a result code, never by throwing.

#include "tests/module/ConformanceFixture.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidilearn.h"
#include "pluginterfaces/vst/ivstnoteexpression.h"
#include "pluginterfaces/vst/ivstparameterfunctionname.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cstring>
#include <set>

namespace tovin::conformance {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using ConformanceScan = ConformanceTest;

// Reads up to the terminating zero, so the text must end inside its 128 characters. The callers in
// these tests pass zeroed buffers that the controller or component has filled. The cast lets the
// result be compared directly with the u"" literals in the tables.
std::u16string text(const String128 s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

// The instance is initialised but neither set up nor activated, so what is read here is the state
// a host meets first: stereo both ways before any arrangement has been negotiated.
TEST_F(ConformanceScan, BusesAreOneMainStereoPairAndBadQueriesAreRefused) {
    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(), kResultOk);
    IComponent* component = instance->component();
    // The audio counts are asserted because the loop below queries index 0 in each direction. The
    // event counts only have to be zero, so a wrong one is recorded and the test goes on.
    ASSERT_EQ(component->getBusCount(kAudio, kInput), 1);
    ASSERT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);

    const struct {
        BusDirection direction;
        const char16_t* name;
    } buses[] = {{kInput, u"Input"}, {kOutput, u"Output"}};
    for (const auto& bus : buses) {
        BusInfo info{};
        ASSERT_EQ(component->getBusInfo(kAudio, bus.direction, 0, info), kResultOk);
        EXPECT_EQ(info.mediaType, kAudio);
        EXPECT_EQ(info.direction, bus.direction);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(text(info.name), bus.name);
        EXPECT_EQ(info.busType, kMain);
        // Masked before comparing, so other flags may be set as well; only the default-active bit
        // is required.
        EXPECT_EQ(info.flags & BusInfo::kDefaultActive, static_cast<uint32>(BusInfo::kDefaultActive));
        // Asked again, the bus is described the same, byte for byte.
        BusInfo again{};
        ASSERT_EQ(component->getBusInfo(kAudio, bus.direction, 0, again), kResultOk);
        // This compares the whole struct, not just the visible text: characters behind the
        // terminator of the name count too. Both structs start zeroed, so a field that getBusInfo
        // leaves alone is equal in both, while stray leftovers in either would show up.
        EXPECT_EQ(std::memcmp(&info, &again, sizeof info), 0);
        SpeakerArrangement arrangement = 0;
        // arrangement starts at 0, which is the empty arrangement, so a call that reports success
        // without writing its answer still fails the comparison with stereo.
        EXPECT_EQ(instance->processor()->getBusArrangement(bus.direction, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    }

    // The bad queries in order: one past the last input bus, a negative index, a direction above
    // kOutput, an event bus although the event count is 0, and a negative direction. Each differs
    // from a valid query in one respect, so a missing check cannot hide behind another.
    const struct {
        MediaType type;
        BusDirection direction;
        int32 index;
    } bad[] = {{kAudio, kInput, 1}, {kAudio, kOutput, -1}, {kAudio, 2, 0}, {kEvent, kInput, 0}, {kAudio, -1, 0}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << "type " << b.type << " direction " << b.direction << " index " << b.index);
        BusInfo info{};
        EXPECT_NE(component->getBusInfo(b.type, b.direction, b.index, info), kResultOk);
        EXPECT_NE(component->activateBus(b.type, b.direction, b.index, true), kResultOk);
        // getBusArrangement takes no media type. For the event entry the call would be input bus
        // 0, which is a valid audio query and succeeds, so that entry is left out here.
        if (b.type == kAudio) {
            SpeakerArrangement arrangement = 0;
            EXPECT_NE(instance->processor()->getBusArrangement(b.direction, b.index, arrangement), kResultOk);
        }
    }

    // The main buses can be switched off and on again by the host.
    for (const BusDirection direction : {kInput, kOutput}) {
        // Off comes before on, so both buses end active again, as they were by default.
        EXPECT_EQ(component->activateBus(kAudio, direction, 0, false), kResultOk);
        EXPECT_EQ(component->activateBus(kAudio, direction, 0, true), kResultOk);
    }
    // Zeroed, the request names audio bus 0, channel 0, which does exist. The refusal therefore
    // means that the effect reports no routing at all, not that the bus was out of range.
    RoutingInfo in{}, out{};
    EXPECT_NE(component->getRoutingInfo(in, out), kResultOk);
}

TEST_F(ConformanceScan, ParametersAreTheAmountAndOneBypass) {
    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(), kResultOk);
    IEditController* controller = instance->controller();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->getParameterCount(), 2);

    struct Expected {
        ParamID id;
        const char16_t* title;
        int32 stepCount;
        double defaultValue;
        int32 flags;
        const char16_t* defaultText;
    };
    // The rows are matched by index, so the order of the parameters is fixed as well as their
    // content. A step count of 0 is a continuous value and 1 is a switch. The flags are compared
    // as a whole, so an extra flag on either parameter fails just as a missing one does.
    const Expected expected[] = {
        {amountId, u"Varnel", 0, 0.5, ParameterInfo::kCanAutomate, u"Auto"},
        {bypassId, u"Bypass", 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, u"Off"},
    };
    std::set<ParamID> ids;
    int bypassCount = 0;
    for (int32 index = 0; index < 2; ++index) {
        SCOPED_TRACE(testing::Message() << "parameter index " << index);
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
        const Expected& e = expected[index];
        EXPECT_EQ(info.id, e.id);
        EXPECT_EQ(text(info.title), e.title);
        EXPECT_EQ(info.stepCount, e.stepCount);
        EXPECT_EQ(info.defaultNormalizedValue, e.defaultValue);
        EXPECT_EQ(info.flags, e.flags);
        EXPECT_EQ(info.unitId, kRootUnitId);
        ids.insert(info.id);
        if (info.flags & ParameterInfo::kIsBypass) ++bypassCount;

        // The default reads back, and its text converts back to it.
        EXPECT_EQ(controller->getParamNormalized(info.id), e.defaultValue);
        String128 shown{};
        ASSERT_EQ(controller->getParamStringByValue(info.id, e.defaultValue, shown), kResultOk);
        EXPECT_EQ(text(shown), e.defaultText);
        // Starts outside the normalised range, so a conversion that reports success without
        // writing its result cannot pass as the bypass default of 0.0.
        ParamValue parsed = -1.0;
        ASSERT_EQ(controller->getParamValueByString(info.id, shown, parsed), kResultOk);
        EXPECT_EQ(parsed, e.defaultValue);
        // Plain and normalised values convert both ways within the range.
        for (const double normalized : {0.0, e.stepCount == 0 ? 0.25 : 1.0, 1.0}) {
            // The amount is also tried at 0.25. The bypass has only the two values 0 and 1, and a
            // value between them could not survive the trip to plain and back, so for a stepped
            // parameter the middle entry repeats 1.0.
            const ParamValue plain = controller->normalizedParamToPlain(info.id, normalized);
            EXPECT_NEAR(controller->plainParamToNormalized(info.id, plain), normalized, 1e-12);
        }
    }
    EXPECT_EQ(ids.size(), 2u) << "parameter IDs must be unique";
    EXPECT_EQ(bypassCount, 1);
    // Fixes the scale of the plain value, which the round trip above cannot do: a plain value
    // running from 0 to 100 would also convert back correctly, but would give 75 here instead of
    // 50.
    EXPECT_EQ(controller->normalizedParamToPlain(amountId, 0.75), 50.0);

    for (const int32 index : {-1, 2, 1000}) {
        ParameterInfo info{};
        EXPECT_NE(controller->getParameterInfo(index, info), kResultOk) << index;
    }
    String128 shown{};
    // 7 is an ID that neither parameter uses. Reading its text may fail with whatever code, but
    // setting it has to answer kInvalidArgument exactly.
    EXPECT_NE(controller->getParamStringByValue(7, 0.5, shown), kResultOk);
    EXPECT_EQ(controller->setParamNormalized(7, 0.5), kInvalidArgument);
}

// An audio effect without event buses has no MIDI controllers to map or learn, no notes to
// express or switch keys for, and no parameter that stands for a host function other than the
// bypass flag: it offers none of those interfaces, so hosts and validators skip their probes.
TEST_F(ConformanceScan, OffersNoMidiNoteOrFunctionNameInterfaces) {
    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(), kResultOk);
    const struct {
        const char* label;
        // A reference, because a TUID is a plain array and cannot be copied by the initialiser.
        // The interface IDs it refers to are static and outlive the table.
        const TUID& iid;
    } absent[] = {
        {"IMidiMapping", IMidiMapping::iid},
        {"IMidiLearn", IMidiLearn::iid},
        {"INoteExpressionController", INoteExpressionController::iid},
        {"IKeyswitchController", IKeyswitchController::iid},
        {"IParameterFunctionName", IParameterFunctionName::iid},
    };
    for (const auto& a : absent) {
        // Both objects are asked, since an interface offered by only one of them would still be
        // found by a host. The casts give the two pointers the common type that the loop needs.
        for (FUnknown* object :
             {static_cast<FUnknown*>(instance->component()), static_cast<FUnknown*>(instance->controller())}) {
            // A non-null marker: the null check below passes only if queryInterface cleared the
            // pointer itself, as a failed query has to. The marker is never dereferenced.
            void* answer = reinterpret_cast<void*>(0x1);
            EXPECT_EQ(object->queryInterface(a.iid, &answer), kNoInterface) << a.label;
            EXPECT_EQ(answer, nullptr) << a.label;
        }
    }
}

// No units of its own: everything lives in the root unit, and there are no program lists. A host
// that probes past the counts gets a refusal, as it would from any container.
TEST_F(ConformanceScan, UnitsAndProgramListsAnswerWithinAndBeyondTheirCounts) {
    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(), kResultOk);
    // Queries the controller for the interface and holds a reference to it, or null if it is not
    // offered. Declared after the instance, it is destroyed first, so the reference is gone before
    // the instance is.
    FUnknownPtr<IUnitInfo> units(instance->controller());
    ASSERT_TRUE(units) << "the controller offers IUnitInfo";

    // The number of units is not fixed here. Zero is allowed and skips the loop, and the probes
    // below are taken from the count: with one unit they ask for 1, 2 and -1.
    const int32 unitCount = units->getUnitCount();
    EXPECT_GE(unitCount, 0);
    for (int32 index = 0; index < unitCount; ++index) {
        UnitInfo info{};
        ASSERT_EQ(units->getUnitInfo(index, info), kResultOk) << index;
        if (info.id == kRootUnitId) {
            EXPECT_EQ(info.parentUnitId, kNoParentUnitId);
        }
        EXPECT_TRUE(info.programListId == kNoProgramListId || info.programListId >= 0);
    }
    for (const int32 index : {unitCount, unitCount + 1, -1}) {
        SCOPED_TRACE(testing::Message() << "unit index " << index);
        UnitInfo info{};
        // Starts as a success, so that a call that throws, and so never assigns it, fails the
        // comparison below as well as the check for exceptions.
        tresult result = kResultOk;
        EXPECT_NO_THROW(result = units->getUnitInfo(index, info));
        EXPECT_EQ(result, kResultFalse);
    }

    EXPECT_EQ(units->getProgramListCount(), 0);
    ProgramListInfo list{};
    EXPECT_EQ(units->getProgramListInfo(0, list), kResultFalse);
    EXPECT_EQ(units->getProgramListInfo(-1, list), kResultFalse);
    String128 name{};
    EXPECT_EQ(units->getProgramName(0, 0, name), kResultFalse);
    EXPECT_EQ(units->getSelectedUnit(), kRootUnitId);
    UnitID busUnit = 99;
    EXPECT_NE(units->getUnitByBus(kAudio, kInput, 0, 0, busUnit), kResultOk);
}

// Every pairing of the arrangements validators offer, inputs against outputs: only equal mono or
// stereo pairs are taken. A refusal leaves the buses as they were, and the instance processes the
// channel count its buses then report.
TEST_F(ConformanceScan, AcceptsMatchingMonoOrStereoAndRefusesEveryOtherArrangement) {
    struct Arrangement {
        const char* label;
        SpeakerArrangement speakers;
    };
    // The four entries after stereo have two channels each but other speakers, so a comparison by
    // channel count alone would wrongly take them. The empty arrangement paired with itself is
    // equal on both sides and must still be refused.
    const Arrangement arrangements[] = {
        {"mono", SpeakerArr::kMono},
        {"stereo", SpeakerArr::kStereo},
        {"stereo surround", SpeakerArr::kStereoSurround},
        {"stereo centre", SpeakerArr::kStereoCenter},
        {"stereo side", SpeakerArr::kStereoSide},
        {"stereo C+LFE", SpeakerArr::kStereoCLfe},
        {"3.0 cine", SpeakerArr::k30Cine},
        {"3.0 music", SpeakerArr::k30Music},
        {"3.1 cine", SpeakerArr::k31Cine},
        {"3.1 music", SpeakerArr::k31Music},
        {"4.0 cine", SpeakerArr::k40Cine},
        {"4.0 music", SpeakerArr::k40Music},
        {"4.1 cine", SpeakerArr::k41Cine},
        {"4.1 music", SpeakerArr::k41Music},
        {"5.0", SpeakerArr::k50},
        {"5.1", SpeakerArr::k51},
        {"7.1", SpeakerArr::k71Cine},
        {"empty", SpeakerArr::kEmpty},
    };
    const auto accepted = [](SpeakerArrangement in, SpeakerArrangement out) {
        return in == out && (in == SpeakerArr::kMono || in == SpeakerArr::kStereo);
    };
    // Starting from mono as well matters for the refusals: stereo is the default, so only the mono
    // start shows that a refusal keeps the current arrangement instead of falling back to the
    // default.
    for (const SpeakerArrangement before : {SpeakerArr::kStereo, SpeakerArr::kMono}) {
        for (const Arrangement& in : arrangements) {
            for (const Arrangement& out : arrangements) {
                SCOPED_TRACE(testing::Message() << in.label << " in, " << out.label << " out, after "
                                                << (before == SpeakerArr::kMono ? "mono" : "stereo"));
                // A new instance for each of the 18 by 18 pairs, so the only earlier negotiation
                // is the one to the arrangement named by before.
                auto instance = create();
                ASSERT_TRUE(instance);
                ASSERT_EQ(instance->initialize(), kResultOk);
                ASSERT_EQ(instance->setBusArrangements(before, before), kResultOk);
                const bool takes = accepted(in.speakers, out.speakers);
                EXPECT_EQ(instance->setBusArrangements(in.speakers, out.speakers), takes ? kResultOk : kResultFalse);
                // What the buses must report afterwards. From mono, a request for stereo in and
                // 5.1 out is refused and both buses stay mono with one channel, although the input
                // half alone would have been acceptable.
                const SpeakerArrangement now = takes ? in.speakers : before;
                for (const BusDirection direction : {kInput, kOutput}) {
                    SpeakerArrangement arrangement = 0;
                    ASSERT_EQ(instance->processor()->getBusArrangement(direction, 0, arrangement), kResultOk);
                    EXPECT_EQ(arrangement, now);
                    BusInfo info{};
                    // The component describes the same bus through another interface, so its
                    // channel count has to move, or stay, together with the arrangement that the
                    // processor reports.
                    ASSERT_EQ(instance->component()->getBusInfo(kAudio, direction, 0, info), kResultOk);
                    EXPECT_EQ(info.channelCount, SpeakerArr::getChannelCount(now));
                }
            }
        }
    }

    // After a refusal the instance goes on with the buses it kept, in both sample sizes.
    for (const int32 sampleSize : {kSample32, kSample64}) {
        for (const SpeakerArrangement before : {SpeakerArr::kStereo, SpeakerArr::kMono}) {
            auto instance = create();
            ASSERT_TRUE(instance);
            ASSERT_EQ(instance->initialize(), kResultOk);
            // Arrangements are negotiated before set-up and activation, so the refusal below falls
            // where a host would meet it.
            ASSERT_EQ(instance->setBusArrangements(before, before), kResultOk);
            EXPECT_EQ(instance->setBusArrangements(SpeakerArr::k51, SpeakerArr::k51), kResultFalse);
            ASSERT_EQ(instance->setupProcessing(kRealtime, sampleSize, 8192, 44100.0), kResultOk);
            ASSERT_EQ(instance->setActive(true), kResultOk);
            ASSERT_EQ(instance->setProcessing(true), kResultOk);
            const int32 channels = SpeakerArr::getChannelCount(before);
            const Signal input = testSignal(channels, 3 * 64, 44100.0);
            std::vector<tresult> results;
            RenderOptions options;
            options.results = &results;
            if (sampleSize == kSample32)
                render<float>(*instance, input, fixedBlocks(3 * 64, 64), kRealtime, 8192, options);
            else
                render<double>(*instance, input, fixedBlocks(3 * 64, 64), kRealtime, 8192, options);
            // 192 samples in blocks of 64 make three calls. Comparing whole vectors checks their
            // number as well as their codes; the audio itself is not looked at here.
            EXPECT_EQ(results, std::vector<tresult>(3, kResultOk)) << channels << " channels";
        }
    }

    // Bus counts other than one in and one out are refused too.
    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(), kResultOk);
    SpeakerArrangement pair[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    // Given straight to the processor, because the call used above passes exactly one arrangement
    // for each side. pair holds two entries, so a count of 2 stays within it. The last case has
    // valid counts but no input array.
    EXPECT_EQ(instance->processor()->setBusArrangements(pair, 2, pair, 2), kResultFalse);
    EXPECT_EQ(instance->processor()->setBusArrangements(pair, 0, pair, 1), kResultFalse);
    EXPECT_EQ(instance->processor()->setBusArrangements(nullptr, 1, pair, 1), kResultFalse);
}

// An accepted arrangement is also the one processed: the channel count of the buffers must match.
TEST_F(ConformanceScan, EachAcceptedArrangementProcessesItsOwnChannelCount) {
    for (const SpeakerArrangement arrangement : {SpeakerArr::kMono, SpeakerArr::kStereo}) {
        const HostSetup setup{kOffline, kSample32, 512, 48000.0, arrangement};
        SCOPED_TRACE(testing::Message() << setup.channels() << " channels");
        auto instance = started(setup);
        ASSERT_TRUE(instance);
        const uint32 latency = instance->processor()->getLatencySamples();
        // The impulse leaves the effect only after the latency, so the render runs 1024 samples
        // beyond it; a shorter one could end while the output is still silent.
        const std::size_t length = latency + 1024;
        const Signal input = impulse(setup.channels(), length);
        const Signal output =
            render<float>(*instance, input, fixedBlocks(length, 512), kOffline, 512, fixedAmount(0.0));
        // With the amount at 0 the effect is a pure delay by its reported latency, so the output
        // can be predicted sample by sample. firstDifference answers -1 when it finds no
        // difference.
        EXPECT_EQ(firstDifference(output, delayed(input, latency)), -1);

        // The other of the two accepted counts: mono gives 2 and stereo gives 1. Either is a
        // layout the effect supports, only not the one this instance agreed to.
        const int32 wrong = 3 - setup.channels();
        host::ProcessBuffers<float> buffers(wrong, wrong, 512);
        EXPECT_EQ(instance->process(buffers.prepare(512, kOffline)), kInvalidArgument);
    }
}

TEST_F(ConformanceScan, AsksForNoProcessContextAndIgnoresOneThatIsGiven) {
    auto instance = create();
    ASSERT_TRUE(instance);
    FUnknownPtr<IProcessContextRequirements> requirements(instance->component());
    ASSERT_TRUE(requirements);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);

    const HostSetup setup{};
    const std::size_t length = 12000;
    const Signal input = testSignal(2, length, setup.sampleRate);
    const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);
    const Signal without = renderFresh(setup, input, plan);

    // The same render with a full, moving transport: nothing of it may change the audio.
    ASSERT_TRUE(start(*instance, setup));
    host::ProcessBuffers<float> buffers(2, 2, setup.maxBlock);
    ProcessContext context{};
    // The flags declare the fields valid, so an effect that used tempo, metre or position would
    // have every reason to do so here, and its output would part from the render without a
    // context.
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kProjectTimeMusicValid | ProcessContext::kSystemTimeValid;
    context.sampleRate = setup.sampleRate;
    context.tempo = 97.0;
    context.timeSigNumerator = 7;
    context.timeSigDenominator = 8;
    Signal with = silence(2, length);
    // From here on this position hides the function start called above, so the instance has to be
    // started before this line.
    std::size_t start = 0;
    for (const int32 block : plan) {
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < block; ++i)
                buffers.input(c)[static_cast<std::size_t>(i)] =
                    static_cast<float>(input[static_cast<std::size_t>(c)][start + static_cast<std::size_t>(i)]);
        // The loop is written out so that the context can be attached to the data of each call.
        // Input and output are copied at the same offset, and start moves on only after both.
        ProcessData& data = buffers.prepare(block, kOffline);
        // Both positions are 0 in the first block and grow with start, so the transport moves from
        // call to call. The context is declared outside the loop and stays alive while data points
        // to it.
        context.projectTimeSamples = static_cast<TSamples>(start);
        context.projectTimeMusic = static_cast<double>(start) / 12345.0;
        data.processContext = &context;
        ASSERT_EQ(instance->process(data), kResultOk);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < block; ++i)
                with[static_cast<std::size_t>(c)][start + static_cast<std::size_t>(i)] =
                    buffers.output(c)[static_cast<std::size_t>(i)];
        start += static_cast<std::size_t>(block);
    }
    EXPECT_EQ(firstDifference(with, without), -1);
}

// Terminate and initialise again, through a full processing cycle: the second life must sound
// exactly like the first, so nothing of the first run survives in the engine.
TEST_F(ConformanceScan, TerminateAndInitializeAgainRendersLikeANewInstance) {
    const HostSetup setup{};
    const std::size_t length = 16000;
    const Signal input = testSignal(2, length, setup.sampleRate);
    const std::vector<int32> plan = fixedBlocks(length, setup.maxBlock);

    auto instance = create();
    ASSERT_TRUE(instance);
    ASSERT_TRUE(start(*instance, setup));
    const Signal first = render<float>(*instance, input, plan, setup.processMode, setup.maxBlock, fixedAmount(0.9));
    // Taken down in the reverse order of starting: processing off, then inactive, then terminate.
    // The same object is then started again instead of being replaced, since only that can reveal
    // state left behind.
    ASSERT_EQ(instance->setProcessing(false), kResultOk);
    ASSERT_EQ(instance->setActive(false), kResultOk);
    ASSERT_EQ(instance->terminate(), kResultOk);

    ASSERT_TRUE(start(*instance, setup));
    const Signal second = render<float>(*instance, input, plan, setup.processMode, setup.maxBlock, fixedAmount(0.9));
    // Two silent renders would also be equal, so the first has to contain audible output before
    // the comparison means anything.
    EXPECT_GT(peak(first), 0.1);
    EXPECT_EQ(firstDifference(first, second), -1);
}

} // namespace
} // namespace tovin::conformance
