#include "effect/Effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "effect/AmountParameter.h"
#include "effect/StateRecord.h"
#include "engine/MonotonicClock.h"
#include "params/ParameterId.h"
#include "stage/StageLimits.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace tovin {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The engine counts in 64 bits; the host's latency and tail calls take 32.
uint32 toHostSampleCount(std::int64_t samples) noexcept {
    // Saturates instead of wrapping: 4294967296 would otherwise turn into 0, and a negative count
    // becomes 0.
    return static_cast<uint32>(std::clamp<std::int64_t>(samples, 0, std::numeric_limits<uint32>::max()));
}

} // namespace

FUnknown* Effect::createInstance(ViewFactory viewFactory) noexcept {
    try {
        auto* effect = new Effect();
        effect->viewFactory = viewFactory;
        return static_cast<IComponent*>(effect);
    } catch (...) {
        return nullptr;
    }
}

Effect::Effect() = default;

Effect::Effect(std::unique_ptr<ChunkProcessor> processor) : engine(std::move(processor)) {}

Effect::~Effect() {
    // A gesture cut short by destruction still gets its endEdit, through the handler that saw its
    // beginEdit.
    endGesture();
    // The SDK base gives its handler references back only in terminate; a host that destroys the
    // instance without terminating must not lose them.
    setComponentHandler(nullptr);
}

//------------------------------------------------------------------------ lifecycle

tresult PLUGIN_API Effect::initialize(FUnknown* context) {
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk) return result;
    try {
        // The buses are created stereo; keep the channel count in step with them.
        channelCount = 2;
        addAudioInput(STR16("Input"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Output"), SpeakerArr::kStereo);

        // The container takes over the reference to each parameter added. Starting values come
        // from parameterBlock, so a state loaded before this call shows up in the new parameters.
        parameters.addParameter(new AmountParameter(parameterBlock.amount()));
        auto* bypass = new StringListParameter(STR16("Bypass"), bypassParameterId, nullptr,
                                               ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
        parameters.addParameter(bypass);
        // The order matters: entry 0 is normalized 0.0 and entry 1 is 1.0, matching the values
        // used for bypass everywhere else here.
        bypass->appendString(STR16("Off"));
        bypass->appendString(STR16("On"));
        bypass->setNormalized(parameterBlock.bypassed() ? 1.0 : 0.0);
    } catch (...) {
        // The base's initialize has succeeded by this point, so its terminate has to balance it
        // and drop whatever buses and parameters were already added.
        SingleComponentEffect::terminate();
        return kResultFalse;
    }
    return kResultOk;
}

tresult PLUGIN_API Effect::terminate() {
    endGesture();
    // A host may tear the instance down without deactivating it: the next life must accept a set-up,
    // and must not hear what this one left in the engine.
    if ((active || processing) && enginePrepared) engine.reset();
    active = false;
    processing = false;
    return SingleComponentEffect::terminate();
}

tresult PLUGIN_API Effect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    // The base gets only a real direction and a non-negative index from here; an index past the
    // last bus is left to it. The next two bus calls apply the same guard.
    if ((dir != kInput && dir != kOutput) || index < 0) return kInvalidArgument;
    return SingleComponentEffect::getBusInfo(type, dir, index, info);
}

tresult PLUGIN_API Effect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if ((dir != kInput && dir != kOutput) || index < 0) return kInvalidArgument;
    return SingleComponentEffect::activateBus(type, dir, index, state);
}

tresult PLUGIN_API Effect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if ((dir != kInput && dir != kOutput) || index < 0) return kInvalidArgument;
    return SingleComponentEffect::getBusArrangement(dir, index, arr);
}

// The base takes pointers to modifiable arrays, one per direction, hence the two local copies.
// Input and output get the same arrangement, which keeps the single channelCount true for both.
tresult Effect::applyArrangement(SpeakerArrangement arrangement) {
    SpeakerArrangement input = arrangement;
    SpeakerArrangement output = arrangement;
    return SingleComponentEffect::setBusArrangements(&input, 1, &output, 1);
}

tresult PLUGIN_API Effect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts) {
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
    const SpeakerArrangement arrangement = inputs[0];
    if (arrangement != outputs[0] || (arrangement != SpeakerArr::kMono && arrangement != SpeakerArr::kStereo))
        return kResultFalse;
    const std::int32_t requested = arrangement == SpeakerArr::kMono ? 1 : 2;
    // An active effect keeps its width, because process indexes the host's buffers by
    // channelCount. Asking again for the current width is still accepted.
    if (active && requested != channelCount) return kResultFalse;

    const tresult result = applyArrangement(arrangement);
    if (result != kResultOk) return result;

    const std::int32_t previous = channelCount;
    channelCount = requested;
    // Before set-up there is no sample rate or block size to prepare with; setupProcessing will
    // use the new channelCount when it comes.
    if (requested == previous || !setupDone) return kResultOk;
    if (prepareIfNeeded()) return kResultOk;

    // The engine could not be prepared for the new width: put the buses back so they still match
    // what the host had before the refused call.
    applyArrangement(previous == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo);
    channelCount = previous;
    // The engine was last asked for the refused width, so it stays marked unprepared and the next
    // setActive(true) prepares it again for the restored one.
    enginePrepared = false;
    return kResultFalse;
}

tresult PLUGIN_API Effect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

bool Effect::preparedMatchesSetup() const noexcept {
    return preparedChannelCount == static_cast<std::uint32_t>(channelCount) &&
           preparedSampleRate == processSetup.sampleRate &&
           preparedMaxBlockSize == static_cast<std::uint32_t>(processSetup.maxSamplesPerBlock);
}

// Prepares the engine only when the channel count, sample rate or block size differs from the last
// successful preparation, so repeated set-up calls with the same values cost nothing.
bool Effect::prepareIfNeeded() noexcept {
    if (enginePrepared && preparedMatchesSetup()) return true;
    // Cleared before the attempt so that a failed preparation cannot leave the old flag standing.
    // The prepared values are recorded only after success.
    enginePrepared = false;
    if (!engine.prepare(processSetup.sampleRate, processSetup.maxSamplesPerBlock, channelCount)) return false;
    preparedChannelCount = static_cast<std::uint32_t>(channelCount);
    preparedSampleRate = processSetup.sampleRate;
    preparedMaxBlockSize = static_cast<std::uint32_t>(processSetup.maxSamplesPerBlock);
    enginePrepared = true;
    return true;
}

tresult PLUGIN_API Effect::setupProcessing(ProcessSetup& setup) {
    if (setup.processMode < kRealtime || setup.processMode > kOffline || !isSupportedSampleRate(setup.sampleRate) ||
        setup.maxSamplesPerBlock <= 0 || setup.symbolicSampleSize > kSample64)
        return kInvalidArgument;
    if (active) return kResultFalse;
    // The base refuses any other sample size (a negative one) with kResultFalse.
    const tresult result = SingleComponentEffect::setupProcessing(setup);
    if (result != kResultOk) return result;
    // Set before preparing: if that fails, the set-up itself is still on record and setActive can
    // try the preparation again.
    setupDone = true;
    if (!prepareIfNeeded()) return kResultFalse;
    // Real-time and prefetch set-ups ask for a worker, an offline one asks for none.
    if (engine.setThreaded(setup.processMode != kOffline)) return kResultOk;
    // No worker could be started: refuse rather than run the whole signal path on the host's audio
    // thread in real time.
    enginePrepared = false;
    // With both flags cleared, setActive(true) and any block with audio to render answer
    // kNotInitialized until a new setupProcessing succeeds.
    setupDone = false;
    return kResultFalse;
}

tresult PLUGIN_API Effect::setActive(TBool state) {
    const bool on = state != 0;
    if (on) {
        if (!setupDone) return kNotInitialized;
        if (!prepareIfNeeded()) return kNotInitialized;
    }
    // The engine is reset on a real change only, in either direction, so a host repeating the
    // current state does not disturb it.
    if (on != active && enginePrepared) engine.reset();
    active = on;
    return kResultOk;
}

tresult PLUGIN_API Effect::setProcessing(TBool state) {
    const bool on = state != 0;
    if (on != processing && enginePrepared) engine.reset();
    processing = on;
    return kResultOk;
}

uint32 PLUGIN_API Effect::getLatencySamples() {
    // Both flags are needed: after a failed worker start enginePrepared is false although the
    // engine's own preparation had succeeded.
    if (!enginePrepared || !engine.prepared()) return 0;
    return toHostSampleCount(engine.totalLatency());
}

uint32 PLUGIN_API Effect::getTailSamples() {
    if (!enginePrepared || !engine.prepared()) return 0;
    return toHostSampleCount(engine.totalTail());
}

IPlugView* PLUGIN_API Effect::createView(FIDString name) {
    if (viewFactory != nullptr && name != nullptr && std::strcmp(name, ViewType::kEditor) == 0)
        return viewFactory(knobClient());
    return nullptr;
}

//------------------------------------------------------------------------ saved state

tresult Effect::saveComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return StateRecord::write(*state, parameterBlock.packedValues());
}

tresult Effect::loadComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    // Read into a local first, so a stream that cannot be read leaves the current settings
    // untouched.
    ParameterBlock::Values values;
    if (StateRecord::read(*state, values) != kResultOk) return kResultFalse;
    parameterBlock.loadState(values);
    // State can arrive before initialize has added the parameters; then only the block takes it.
    // The base setter is called directly because the override here would write the block again as
    // a host change.
    if (parameters.getParameter(bypassParameterId) != nullptr)
        SingleComponentEffect::setParamNormalized(bypassParameterId, values.bypass ? 1.0 : 0.0);
    if (parameters.getParameter(amountParameterId) != nullptr)
        SingleComponentEffect::setParamNormalized(amountParameterId, values.amount);
    return kResultOk;
}

tresult PLUGIN_API Effect::setComponentState(IBStream* state) { return loadComponentState(state); }

//------------------------------------------------------------------------ parameters

ParamValue PLUGIN_API Effect::getParamNormalized(ParamID id) {
    if (id == bypassParameterId) return parameterBlock.bypassed() ? 1.0 : 0.0;
    if (id == amountParameterId) return parameterBlock.amount();
    return 0.0;
}

tresult PLUGIN_API Effect::setParamNormalized(ParamID id, ParamValue value) {
    // The else branch below treats every accepted id other than the amount as bypass, so a further
    // parameter would need its own branch and a new upper bound. NaN must be refused here, as
    // clamp would let it through.
    if (id > amountParameterId || !std::isfinite(value) || parameters.getParameter(id) == nullptr)
        return kInvalidArgument;
    double normalized = 0.0;
    if (id == amountParameterId) {
        normalized = std::clamp(value, 0.0, 1.0);
        parameterBlock.setHostAmount(normalized);
    } else {
        normalized = bypassFromNormalized(value) ? 1.0 : 0.0;
        parameterBlock.setHostBypass(normalized == 1.0);
    }
    return SingleComponentEffect::setParamNormalized(id, normalized);
}

tresult PLUGIN_API Effect::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    if (string == nullptr) return kInvalidArgument;
    Parameter* parameter = parameters.getParameter(id);
    if (parameter == nullptr) return kResultFalse;
    // The list conversion indexes its entries with the value unchecked; give it only what it can index.
    if (id == bypassParameterId)
        valueNormalized = std::isfinite(valueNormalized) && bypassFromNormalized(valueNormalized) ? 1.0 : 0.0;
    // The amount needs no such guard: AmountParameter::formatText shows a non-finite value as
    // "Auto" and clamps the rest, so 1.7 reads "+100".
    parameter->toString(valueNormalized, string);
    return kResultTrue;
}

tresult PLUGIN_API Effect::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (string == nullptr) return kResultFalse;
    Parameter* parameter = parameters.getParameter(id);
    if (parameter == nullptr) return kResultFalse;
    return parameter->fromString(string, valueNormalized) ? kResultTrue : kResultFalse;
}

//------------------------------------------------------------------------ KnobClient

double Effect::amount() noexcept { return parameterBlock.amount(); }

bool Effect::bypassed() noexcept { return parameterBlock.bypassed(); }

ProcessingCounters Effect::processingCounters() noexcept {
    const AudioEngine::Counters counts = engine.counters();
    return {counts.lateSamples, counts.fallbacks, counts.overruns};
}

// The number read here is what restore later expects back as expectedRevision. An unknown kind
// gives 0.
std::uint64_t Effect::revision(std::uint8_t kind) noexcept {
    if (kind == static_cast<std::uint8_t>(ValueKind::amount)) return parameterBlock.amountRevision();
    if (kind == static_cast<std::uint8_t>(ValueKind::bypass)) return parameterBlock.bypassRevision();
    return 0;
}

// Callers make sure no gesture is open. The state is recorded before beginEdit because the host
// may call back from inside it.
void Effect::beginGesture(ParamID id) noexcept {
    gestureOpen = true;
    gestureParamId = id;
    IComponentHandler* const handler = getComponentHandler();
    // The gesture keeps its own reference, so its later reports go to the handler that saw
    // beginEdit even if the host installs another meanwhile. With no handler the gesture still
    // opens and edits still take effect.
    if (gestureHandler.get() != handler) gestureHandler = handler;
    if (handler != nullptr) handler->beginEdit(id);
}

// Does nothing when no gesture is open, so the destructor, terminate and both end calls can use it
// freely.
void Effect::endGesture() noexcept {
    if (!gestureOpen) return;
    // Cleared before endEdit so that a call back into this method from the host returns at the
    // check above and does not send a second endEdit.
    gestureOpen = false;
    // Held until endEdit returns: the handler may be released by the host from inside it.
    const IPtr<IComponentHandler> handler = std::move(gestureHandler);
    gestureHandler = nullptr;
    if (handler) handler->endEdit(gestureParamId);
}

void Effect::reportEdit(ParamID id, double value) noexcept {
    if (gestureHandler) gestureHandler->performEdit(id, value);
    setDirty(true);
}

void Effect::beginAmountEdit() noexcept {
    // A repeated begin keeps the gesture already open and sends no second beginEdit.
    if (gestureOpen) return;
    beginGesture(amountParameterId);
}

void Effect::setAmount(double normalized) noexcept {
    // VST 3 wants performEdit between beginEdit and endEdit of the same parameter, so an edit
    // outside its own gesture is dropped before anything is stored.
    if (!std::isfinite(normalized) || !gestureOpen || gestureParamId != amountParameterId ||
        parameters.getParameter(amountParameterId) == nullptr)
        return;
    // The block is written before the host is told, so a host that reads the parameter from inside
    // performEdit does not find the value from before this edit.
    parameterBlock.setEditorAmount(normalized);
    const double stored = std::clamp(normalized, 0.0, 1.0);
    if (SingleComponentEffect::setParamNormalized(amountParameterId, stored) == kResultOk)
        reportEdit(amountParameterId, stored);
}

void Effect::endAmountEdit() noexcept { endGesture(); }

void Effect::beginBypassEdit() noexcept {
    // Only one gesture is tracked at a time, so a knob drag still open is closed before the bypass
    // gesture starts.
    endGesture();
    beginGesture(bypassParameterId);
}

void Effect::setBypassed(bool bypass) noexcept {
    if (!gestureOpen || gestureParamId != bypassParameterId || parameters.getParameter(bypassParameterId) == nullptr)
        return;
    parameterBlock.setEditorBypass(bypass);
    const double value = bypass ? 1.0 : 0.0;
    if (SingleComponentEffect::setParamNormalized(bypassParameterId, value) == kResultOk)
        reportEdit(bypassParameterId, value);
}

void Effect::endBypassEdit() noexcept { endGesture(); }

// Puts back an earlier value only if the parameter still has the expected value and revision, and
// returns true only if it still stands after the host was told. It needs an open gesture on the
// same parameter. A bypass value must be exactly 0.0 or 1.0, because the final comparison does not
// round.
bool Effect::restore(std::uint8_t kind, double expected, std::uint64_t expectedRevision, double value) noexcept {
    if (!std::isfinite(value) || !gestureOpen) return false;
    const bool isAmount = kind == static_cast<std::uint8_t>(ValueKind::amount);
    // Without this check, an unknown kind would be taken for bypass on the next line.
    if (!isAmount && kind != static_cast<std::uint8_t>(ValueKind::bypass)) return false;
    const ParamID id = isAmount ? amountParameterId : bypassParameterId;
    if (gestureParamId != id) return false;

    // Another writer may come between the store and the report (the host, even from inside
    // performEdit): the restore took effect only while its value still stands, unrevised.
    const auto restoreStands = [&] {
        return isAmount ? parameterBlock.amountRevision() == expectedRevision && parameterBlock.amount() == value
                        : parameterBlock.bypassRevision() == expectedRevision &&
                              (parameterBlock.bypassed() ? 1.0 : 0.0) == value;
    };
    const bool stored = isAmount
                            ? parameterBlock.restoreAmount(expected, expectedRevision, value)
                            : parameterBlock.restoreBypass(expected, expectedRevision, bypassFromNormalized(value));
    if (!stored) return false;
    SingleComponentEffect::setParamNormalized(id, value);
    // If another writer came in between, the restored value is already out of date and must not be
    // reported to the host.
    if (!restoreStands()) return false;
    reportEdit(id, value);
    return restoreStands();
}

//------------------------------------------------------------------------ processing

tresult PLUGIN_API Effect::process(ProcessData& data) {
    if (data.numSamples > 0) {
        if (data.processMode < kRealtime || data.processMode > kOffline) return kInvalidArgument;
    } else if (data.numSamples < 0) {
        return kInvalidArgument;
    }
    // A block's mode may differ from the set-up's: hosts set up for real time and then render an
    // export offline (freewheeling) without a new set-up. Only a real-time block may miss the
    // worker; any other waits for it, so the export equals an offline render. An engine set up
    // offline has no worker and runs every block inline.
    const bool waitForWorker = data.processMode != kRealtime;
    engine.setPrefetch(waitForWorker);

    if (data.numInputs < 0 || data.numOutputs < 0) return kInvalidArgument;
    if (setupDone && data.numSamples > processSetup.maxSamplesPerBlock) return kInvalidArgument;
    if (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64) return kInvalidArgument;
    // The buffers are of the size the block names, so a block marked with the other size than the
    // set-up's would be read and written as the wrong type. A block without samples touches no
    // buffer and, like its mode, its size says nothing: hosts flush parameters with default data.
    if (setupDone && data.numSamples > 0 && data.symbolicSampleSize != processSetup.symbolicSampleSize)
        return kInvalidArgument;

    // One deadline for the whole host block, however many stretches its automation cuts it into.
    const std::int64_t deadlineNs =
        waitForWorker && engine.threaded() ? monotonicNanoseconds() + AudioEngine::prefetchWaitNs : 0;
    return data.symbolicSampleSize == kSample32 ? processBlock<float>(data, deadlineNs)
                                                : processBlock<double>(data, deadlineNs);
}

template <typename Sample>
tresult Effect::processBlock(ProcessData& data, std::int64_t deadlineNs) noexcept {
    BlockBuffers<Sample> buffers;
    // Both this check and the automation's come before any value is read or published, so a
    // refused block leaves bypass and amount as they were.
    if (const tresult result = buffers.resolve(data, channelCount, enginePrepared); result != kResultOk) return result;
    BlockAutomation automation;
    if (const tresult result = automation.find(data.inputParameterChanges, data.numSamples); result != kResultOk)
        return result;

    // While a writer holds the shared block, the values this thread applied last are the best guess.
    const ParameterBlock::Snapshot snapshot = parameterBlock.snapshot();
    BlockAutomation::Controls controls;
    controls.bypass = snapshot.consistent ? snapshot.values.bypass : appliedBypass;
    controls.amount = snapshot.consistent ? snapshot.values.amount : appliedAmount;

    renderStretches(buffers, automation, controls, data.numSamples, deadlineNs);

    // Kept for the next block, which falls back on them if its snapshot is not consistent.
    appliedBypass = controls.bypass;
    appliedAmount = controls.amount;
    parameterBlock.publish(snapshot, {controls.bypass, controls.amount}, controls.bypassToggled,
                           controls.amountChanged);

    // The flags come from scanning the rendered samples, bit 0 for the first channel: a stereo
    // block that is all zeros gives 3. Without rendering, outChannels is null and must not be
    // scanned.
    if (buffers.render) buffers.output->silenceFlags = buffers.silentOutputs(channelCount, data.numSamples);
    return kResultOk;
}

// With 512 samples and points at 0 and 200, the first point is applied, 0 to 200 rendered, the
// second applied, then 200 to 512 rendered. An empty block applies its points once and stops. The
// loop also runs when nothing renders, so automation is not lost.
template <typename Sample>
void Effect::renderStretches(const BlockBuffers<Sample>& buffers, BlockAutomation& automation,
                             BlockAutomation::Controls& controls, int32 blockSamples,
                             std::int64_t deadlineNs) noexcept {
    // Points at the block's end are applied too (and published) after its last stretch.
    for (int32 position = 0;;) {
        automation.applyPointsUpTo(position, controls);
        if (position == blockSamples) break;
        // Points up to position are already used up, so end lies beyond it and the loop moves
        // forward each time.
        const int32 end = automation.nextChange();
        if (buffers.render) renderStretch(buffers, position, end - position, controls, deadlineNs);
        position = end;
    }
}

template <typename Sample>
void Effect::renderStretch(const BlockBuffers<Sample>& buffers, int32 position, int32 samples,
                           const BlockAutomation::Controls& controls, std::int64_t deadlineNs) noexcept {
    // Two slots cover the widest layout accepted; in mono the second stays null. Output channels
    // were checked in resolve, but single input channels were not, hence the null test in the
    // loop.
    std::array<const Sample*, 2> ins{};
    std::array<Sample*, 2> outs{};
    for (std::int32_t c = 0; c < channelCount; ++c) {
        outs[c] = buffers.outChannels[c] + position;
        // A channel the host flags silent may hold stale samples: the engine reads null as silence.
        if (buffers.inChannels != nullptr && buffers.inChannels[c] != nullptr &&
            ((buffers.input->silenceFlags >> c) & 1u) == 0)
            ins[c] = buffers.inChannels[c] + position;
    }
    if constexpr (std::is_same_v<Sample, float>)
        engine.processFloat(ins, outs, samples, controls.amount, controls.bypass, deadlineNs);
    else
        engine.processDouble(ins, outs, samples, controls.amount, controls.bypass, deadlineNs);
}

} // namespace tovin
