/*
 * Supplies the default behaviour of a combined VST 3 processor and controller, built around four
 * bus lists that the object owns. Derived classes fill those lists through the add methods, and
 * the host's bus calls then find their list through getBusList and check the index before touching
 * a bus. Parameters and units stay with the controller base, which is reached only after a range
 * check. Audio processing and component state are stubs that report kNotImplemented until
 * overridden, while setupProcessing keeps the accepted set-up for the derived class to read.
 */
#include "vst/SingleComponentEffect.h"

namespace tovin::vst {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Each list is tagged with its media type and direction here, and getBusList has to return the
// list with the matching tags.
SingleComponentEffect::SingleComponentEffect()
    : audioInputs(kAudio, kInput), audioOutputs(kAudio, kOutput), eventInputs(kEvent, kInput),
      eventOutputs(kEvent, kOutput) {}

SingleComponentEffect::~SingleComponentEffect() = default;

// Adds no buses or parameters, so getBusCount answers 0 until a derived class has added some.
tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    return EditControllerEx1::initialize(context);
}

// An override must still call this version, since the bus lists are emptied here. Bus pointers
// kept from the add methods must not be used afterwards.
tresult PLUGIN_API SingleComponentEffect::terminate() {
    parameters.removeAll();
    removeAllBusses();
    return EditControllerEx1::terminate();
}

// There is no separate controller class: the host finds the controller on this object.
tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    const BusList* busList = getBusList(type, dir);
    return busList ? static_cast<int32>(busList->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    // The later comparison is signed, so a negative index would pass it and turn into a huge
    // offset in the cast to size_t.
    if (index < 0) return kInvalidArgument;
    BusList* busList = getBusList(type, dir);
    if (!busList || index >= static_cast<int32>(busList->size())) return kInvalidArgument;
    Bus* bus = (*busList)[static_cast<std::size_t>(index)];
    // The media type and direction come from the request, and the bus itself fills in the rest of
    // the record.
    info.mediaType = type;
    info.direction = dir;
    return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

// Changes only the bus's active flag. An inactive bus stays in its list, so counts and the indexes
// of other buses do not move.
tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (index < 0) return kInvalidArgument;
    BusList* busList = getBusList(type, dir);
    if (!busList || index >= static_cast<int32>(busList->size())) return kInvalidArgument;
    (*busList)[static_cast<std::size_t>(index)]->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool) { return kResultOk; }

tresult SingleComponentEffect::loadComponentState(IBStream*) { return kNotImplemented; }

tresult SingleComponentEffect::saveComponentState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kResultFalse;
    return EditControllerEx1::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API SingleComponentEffect::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    if (unitIndex < 0 || unitIndex >= getUnitCount()) return kResultFalse;
    return EditControllerEx1::getUnitInfo(unitIndex, info);
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // Fewer arrangements than buses are accepted: with two inputs and numIns of 1, input 0 changes
    // and input 1 keeps its arrangement, while numIns of 3 is refused. All checks come before the
    // first change, so a refused call leaves every bus as it was.
    if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i) {
        if (AudioBus* bus = getAudioBus(kInput, i)) bus->setArrangement(inputs[i]);
    }
    for (int32 i = 0; i < numOuts; ++i) {
        if (AudioBus* bus = getAudioBus(kOutput, i)) bus->setArrangement(outputs[i]);
    }
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index < 0) return kInvalidArgument;
    const BusList* busList = getBusList(kAudio, dir);
    if (!busList || index >= static_cast<int32>(busList->size())) return kInvalidArgument;
    if (const AudioBus* bus = getAudioBus(dir, index)) {
        arr = bus->getArrangement();
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples() { return 0; }

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // Asked through the virtual so a derived class that adds 64-bit support is honoured here.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    // Stored only after the sample size is accepted, so a refused call keeps the previous set-up.
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) { return kNotImplemented; }

uint32 PLUGIN_API SingleComponentEffect::getTailSamples() { return kNoTail; }

uint32 PLUGIN_API SingleComponentEffect::getProcessContextRequirements() { return processContextRequirements; }

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                               int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arr);
    // The false makes the smart pointer adopt the reference that new created instead of adding
    // another. The list therefore owns the bus, and the returned raw pointer is only borrowed. The
    // other add methods work the same way.
    audioInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                                int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arr);
    audioOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags) {
    auto* bus = new EventBus(name, busType, flags, channels);
    eventInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags) {
    auto* bus = new EventBus(name, busType, flags, channels);
    eventOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

tresult SingleComponentEffect::removeAudioBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    return kResultOk;
}

tresult SingleComponentEffect::removeEventBusses() {
    eventInputs.clear();
    eventOutputs.clear();
    return kResultOk;
}

void SingleComponentEffect::removeAllBusses() {
    removeAudioBusses();
    removeEventBusses();
}

// Nothing here notifies the host, so a caller renaming a bus at run time has to arrange that
// itself.
tresult SingleComponentEffect::renameBus(MediaType type, BusDirection dir, int32 index, const String128 newName) {
    if (index < 0 || !newName) return kInvalidArgument;
    BusList* busList = getBusList(type, dir);
    if (!busList || index >= static_cast<int32>(busList->size())) return kInvalidArgument;
    (*busList)[static_cast<std::size_t>(index)]->setName(newName);
    return kResultTrue;
}

// Callers must test for null, because the host passes type and direction as plain integers.
BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
    if (dir != kInput && dir != kOutput) return nullptr;
    if (type == kAudio) return dir == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent) return dir == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

AudioBus* SingleComponentEffect::getAudioBus(BusDirection dir, int32 index) {
    BusList* busList = getBusList(kAudio, dir);
    if (!busList || index < 0 || index >= static_cast<int32>(busList->size())) return nullptr;
    // FCast checks the object's class at run time and gives null for a bus that is not an
    // AudioBus.
    return FCast<AudioBus>((*busList)[static_cast<std::size_t>(index)].get());
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    // Each match returns the pointer of its own base class, with a reference added. Any other id,
    // FUnknown included, goes to the controller base, so the object keeps a single FUnknown
    // identity.
    QUERY_INTERFACE(iid, obj, IComponent::iid, IComponent)
    QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
    QUERY_INTERFACE(iid, obj, IProcessContextRequirements::iid, IProcessContextRequirements)
    return EditControllerEx1::queryInterface(iid, obj);
}

} // namespace tovin::vst
