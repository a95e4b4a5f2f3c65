/*
 * Takes one VST 3 effect from its bundle to a running processor and back. create() picks the
 * class, initialises it and reads its parameters; start() then arranges, sets up and activates it,
 * and stop() undoes that in reverse. The text and value calls go through the edit controller and
 * have a fallback for an effect that offers none. Failures come back as a message that begins with
 * the bundle path or the class name.
 */
#include "tools/render/RenderPlugin.h"

#include "tools/host/HostText.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>

namespace tovin::render {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Unlisted codes keep their number, so a message still tells one failure from another.
std::string resultText(tresult result) {
    switch (result) {
    case kResultOk: return "ok";
    case kResultFalse: return "refused";
    case kInvalidArgument: return "invalid argument";
    case kNotImplemented: return "not implemented";
    case kNotInitialized: return "not initialized";
    default: return "result " + std::to_string(result);
    }
}

} // namespace

// The switch has no default, so a compiler can warn when a mode is added; offline leaves it to
// reach the shared return.
int32 RenderPlugin::processMode(ProcessingMode mode) noexcept {
    switch (mode) {
    case ProcessingMode::realtime: return kRealtime;
    case ProcessingMode::prefetch: return kPrefetch;
    case ProcessingMode::offline: break;
    }
    return kOffline;
}

std::shared_ptr<host::PluginModule> RenderPlugin::loadModule(const std::string& bundlePath, std::string& error) {
    std::string reason;
    std::shared_ptr<host::PluginModule> module = host::PluginModule::load(bundlePath, reason);
    if (!module) error = bundlePath + ": cannot be loaded: " + reason;
    return module;
}

std::unique_ptr<RenderPlugin> RenderPlugin::load(const std::string& bundlePath, std::string& error) {
    std::shared_ptr<host::PluginModule> module = loadModule(bundlePath, error);
    if (!module) return nullptr;
    return create(std::move(module), bundlePath, error);
}

std::unique_ptr<RenderPlugin> RenderPlugin::create(std::shared_ptr<host::PluginModule> module,
                                                   const std::string& bundlePath, std::string& error) {
    // The constructor is private, which rules out make_unique. On an early return the half-built
    // object is destroyed, and the destructor copes with a missing instance.
    std::unique_ptr<RenderPlugin> plugin(new RenderPlugin());
    std::string reason;
    // The object holds the module before its factory is used. From here on the parameter is empty,
    // so the code below goes through plugin->module.
    plugin->module = std::move(module);
    host::FactoryDescription factory;
    if (!host::describeFactory(plugin->module->factory(), factory, reason)) {
        error = bundlePath + ": the factory cannot be read: " + reason;
        return nullptr;
    }
    // The first match in factory order wins; a bundle with several effects is rendered through
    // that one, and classes of other categories, such as controllers, are passed over.
    const auto effect =
        std::find_if(factory.classes.begin(), factory.classes.end(),
                     [](const host::ClassDescription& c) { return c.category == kVstAudioEffectClass; });
    if (effect == factory.classes.end()) {
        error = bundlePath + ": offers no audio effect class";
        return nullptr;
    }
    // TUID is a plain array and cannot be assigned, hence the copy.
    TUID classId;
    std::copy(effect->cid.begin(), effect->cid.end(), classId);
    plugin->instance = host::PluginInstance::create(plugin->module->factory(), classId, reason);
    if (!plugin->instance) {
        error = effect->name + ": cannot be created: " + reason;
        return nullptr;
    }
    // Copied, because effect points into factory, which ends with this function.
    plugin->className = effect->name;
    plugin->classVersion = effect->version;
    // VST 3 requires this before buses are counted or parameters read.
    if (const tresult result = plugin->instance->initialize(); result != kResultOk) {
        error = effect->name + ": initialize failed (" + resultText(result) + ")";
        return nullptr;
    }
    IComponent* component = plugin->instance->component();
    // Turns away instruments without an audio input, for example. start() relies on bus 0 existing
    // in both directions.
    if (component->getBusCount(kAudio, kInput) < 1 || component->getBusCount(kAudio, kOutput) < 1) {
        error = effect->name + ": has no audio input and output to render through";
        return nullptr;
    }
    // Called once per object, since it appends to the list.
    plugin->findParameters();
    return plugin;
}

// Stops the effect while instance and module are both still there; the members are destroyed after
// this body.
RenderPlugin::~RenderPlugin() {
    if (instance) stop();
}

bool ParameterDescription::automatable() const noexcept { return (flags & ParameterInfo::kCanAutomate) != 0; }
bool ParameterDescription::readOnly() const noexcept { return (flags & ParameterInfo::kIsReadOnly) != 0; }

// One walk fills the list and picks both ids. With a bypass, a read-only meter and an automatable
// gain in that order, the bypass takes the first branch, the meter fails the flag test and the
// gain becomes the amount. Without a controller the list stays empty and both ids stay unset.
void RenderPlugin::findParameters() {
    IEditController* controller = instance->controller();
    if (controller == nullptr) return;
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        // A parameter that cannot be described is skipped, so a position in the list may differ
        // from the controller's index; use the id.
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        described.push_back({info.id, host::toUtf8(info.title, 128), host::toUtf8(info.shortTitle, 128),
                             host::toUtf8(info.units, 128), info.stepCount, info.defaultNormalizedValue, info.flags});
        if ((info.flags & ParameterInfo::kIsBypass) != 0) {
            if (!bypassId) bypassId = info.id;
        } else if (!amountId && (info.flags & ParameterInfo::kCanAutomate) != 0 &&
                   (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsProgramChange)) == 0) {
            amountId = info.id;
        }
    }
}

std::optional<double> RenderPlugin::valueFromText(ParamID id, std::string_view text) {
    IEditController* controller = instance->controller();
    String128 wide{};
    if (controller == nullptr || !host::toString128(text, wide)) return std::nullopt;
    ParamValue normalized = 0.0;
    if (controller->getParamValueByString(id, wide, normalized) != kResultOk) return std::nullopt;
    // Written as a negation so that NaN, which fails both comparisons, is refused as well.
    if (!(normalized >= 0.0 && normalized <= 1.0)) return std::nullopt;
    return normalized;
}

// Falls back to the bare number, such as "0.500000", when the controller gives no text.
std::string RenderPlugin::textOf(ParamID id, double normalized) {
    IEditController* controller = instance->controller();
    String128 wide{};
    if (controller == nullptr || controller->getParamStringByValue(id, normalized, wide) != kResultOk)
        return std::to_string(normalized);
    // Ends the string even if the plug-in filled the whole array.
    wide[127] = 0;
    std::string text = host::toUtf8(wide, 128);
    for (const ParameterDescription& parameter : described)
        if (parameter.id == id && !parameter.units.empty()) text += " " + parameter.units;
    return text;
}

// The 0.0 for a missing controller cannot be told from a real value of 0.
double RenderPlugin::currentValue(ParamID id) {
    IEditController* controller = instance->controller();
    return controller != nullptr ? controller->getParamNormalized(id) : 0.0;
}

// The order is VST 3's: arrangement, buses and setup while inactive, then active, then processing.
// After a failure part of this may be done already; stop() undoes it by looking at the state.
bool RenderPlugin::start(const Setup& setup, std::string& error) {
    IComponent* component = instance->component();
    // Anything but 1 is arranged as stereo, so the channel count must be 1 or 2.
    const SpeakerArrangement arrangement = setup.channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    const char* const layout = setup.channels == 1 ? "mono" : "stereo";
    if (const tresult result = instance->setBusArrangements(arrangement, arrangement); result != kResultOk) {
        error = className + ": does not take " + layout + " audio (" + resultText(result) + ")";
        return false;
    }
    // Just the main buses are switched on; further ones, such as a side chain, stay as they were.
    component->activateBus(kAudio, kInput, 0, true);
    component->activateBus(kAudio, kOutput, 0, true);
    const int32 sampleSize = setup.sampleBits == 64 ? kSample64 : kSample32;
    if (instance->processor()->canProcessSampleSize(sampleSize) != kResultTrue) {
        error = className + ": does not process " + std::to_string(setup.sampleBits) + "-bit samples";
        return false;
    }
    // The block size is a maximum: process() may be given shorter blocks but not longer ones.
    if (const tresult result =
            instance->setupProcessing(processMode(setup.mode), sampleSize, setup.blockSize, setup.sampleRate);
        result != kResultOk) {
        error = className + ": refused processing at " + std::to_string(static_cast<long>(setup.sampleRate)) +
                " Hz in blocks of " + std::to_string(setup.blockSize) + " (" + resultText(result) + ")";
        return false;
    }
    if (const tresult result = instance->setActive(true); result != kResultOk) {
        error = className + ": cannot be activated (" + resultText(result) + ")";
        return false;
    }
    const tresult result = instance->setProcessing(true);
    // Many effects leave this call unimplemented and run all the same, so that answer counts as
    // success.
    if (result != kResultOk && result != kNotImplemented) {
        error = className + ": cannot start processing (" + resultText(result) + ")";
        return false;
    }
    return true;
}

// Widened to 64 bits to match the renderer's sample counts.
std::int64_t RenderPlugin::latencySamples() const {
    return static_cast<std::int64_t>(instance->processor()->getLatencySamples());
}

// Reverse of start(). Each step is tested first, so a second call or one after a partial start
// does no harm.
void RenderPlugin::stop() {
    if (instance->processing()) instance->setProcessing(false);
    if (instance->active()) instance->setActive(false);
}

} // namespace tovin::render
