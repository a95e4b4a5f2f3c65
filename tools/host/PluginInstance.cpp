/*
 * Carries one plug-in from creation to teardown by forwarding host calls to its component,
 * processor and controller interfaces. Three flags record how far the plug-in has come:
 * initialize(), setActive() and setProcessing() move them according to the plug-in's answers, and
 * the destructor reads them to decide what to unwind. Saved state travels as byte vectors wrapped
 * in memory streams, and initialize() uses that same path to bring a separate controller in line
 * with its component.
 */
#include "tools/host/PluginInstance.h"

#include "public.sdk/source/common/memorystream.h"

namespace tovin::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// queryInterface hands back a reference that is already counted, so owned() adopts it without
// adding another. A null object, a refusal or a null result all give a null pointer.
template <typename Interface>
IPtr<Interface> query(FUnknown* object) {
    Interface* result = nullptr;
    if (object && object->queryInterface(Interface::iid, reinterpret_cast<void**>(&result)) == kResultOk && result)
        return owned(result);
    return nullptr;
}

// The stream works directly on the vector's memory and does not own it, so the vector must outlive
// the stream and keep its size. Callers declare the vector first, which destroys the stream before
// it.
IPtr<MemoryStream> streamOver(std::vector<std::uint8_t>& copy) {
    return owned(new MemoryStream(copy.empty() ? nullptr : copy.data(), static_cast<TSize>(copy.size())));
}

} // namespace

std::unique_ptr<PluginInstance> PluginInstance::create(IPluginFactory* factory, const TUID classId,
                                                       std::string& error) {
    if (!factory) {
        error = "no factory";
        return nullptr;
    }
    std::unique_ptr<PluginInstance> instance(new PluginInstance());
    // Holds a reference because initialize() needs the factory again to create a separate
    // controller.
    instance->factory = factory;
    IComponent* component = nullptr;
    if (factory->createInstance(classId, IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk ||
        !component) {
        error = "the factory could not create the class as IComponent";
        return nullptr;
    }
    // Adopted at once, so the early returns below release the component along with the instance.
    instance->componentPtr = owned(component);
    instance->processorPtr = query<IAudioProcessor>(component);
    if (!instance->processorPtr) {
        error = "the component has no IAudioProcessor";
        return nullptr;
    }
    // Asked before initialisation: a component that answers here is its own controller, and
    // initialize() and terminate() then skip the separate-controller steps.
    instance->controllerPtr = query<IEditController>(component);
    instance->single = instance->controllerPtr != nullptr;
    instance->context = owned(HostContext::create());
    instance->componentHandler = owned(ComponentHandler::create());
    if (!instance->context || !instance->componentHandler) {
        error = "out of memory";
        return nullptr;
    }
    return instance;
}

// A refused stop or deactivation does not halt the unwinding, since each step tests its own flag.
PluginInstance::~PluginInstance() {
    if (isProcessing) setProcessing(false);
    if (isActive) setActive(false);
    if (isInitialized) terminate();
}

tresult PluginInstance::initialize() {
    // On failure isInitialized stays false, so neither the destructor nor terminate() calls the
    // component's terminate.
    const tresult result = componentPtr->initialize(context.get());
    if (result != kResultOk) return result;
    isInitialized = true;
    if (!single) {
        TUID controllerClass{};
        IEditController* separate = nullptr;
        // The conditions run in order, as the class ID must be filled in before the factory can
        // use it. If one fails, the plug-in simply has no controller and initialisation still
        // succeeds.
        if (componentPtr->getControllerClassId(controllerClass) == kResultOk &&
            factory->createInstance(controllerClass, IEditController::iid, reinterpret_cast<void**>(&separate)) ==
                kResultOk &&
            separate) {
            controllerPtr = owned(separate);
            if (controllerPtr->initialize(context.get()) != kResultOk) {
                // A controller that failed to initialise is released without a terminate call.
                controllerPtr = nullptr;
            } else {
                componentConnection = query<IConnectionPoint>(componentPtr.get());
                controllerConnection = query<IConnectionPoint>(controllerPtr.get());
                if (componentConnection && controllerConnection) {
                    componentConnection->connect(controllerConnection.get());
                    controllerConnection->connect(componentConnection.get());
                }
                // The controller starts from the component's current values. A failure here is not
                // reported to the caller.
                std::vector<std::uint8_t> state;
                if (getState(state) == kResultOk) setComponentState(state);
            }
        }
    }
    // Installed last, so the handler is not yet set while a separate controller receives the
    // component's state.
    if (controllerPtr) controllerPtr->setComponentHandler(componentHandler.get());
    return kResultOk;
}

// Undoes initialize() in reverse: handler, connection, controller, component. A second call
// returns kResultFalse without touching the plug-in.
tresult PluginInstance::terminate() {
    if (!isInitialized) return kResultFalse;
    if (controllerPtr) controllerPtr->setComponentHandler(nullptr);
    if (componentConnection && controllerConnection) {
        componentConnection->disconnect(controllerConnection.get());
        controllerConnection->disconnect(componentConnection.get());
        componentConnection = nullptr;
        controllerConnection = nullptr;
    }
    // In the single case the controller is the component itself, so the final terminate call
    // covers it and the pointer stays valid.
    if (!single && controllerPtr) {
        controllerPtr->terminate();
        controllerPtr = nullptr;
    }
    // Clearing the flags makes no calls to the plug-in; stopping and deactivating come before
    // this, as in the destructor.
    isInitialized = false;
    isActive = false;
    isProcessing = false;
    return componentPtr->terminate();
}

tresult PluginInstance::setBusArrangements(SpeakerArrangement input, SpeakerArrangement output) {
    return processorPtr->setBusArrangements(&input, 1, &output, 1);
}

tresult PluginInstance::setupProcessing(int32 processMode, int32 symbolicSampleSize, int32 maxSamplesPerBlock,
                                        SampleRate sampleRate) {
    ProcessSetup setup{processMode, symbolicSampleSize, maxSamplesPerBlock, sampleRate};
    return processorPtr->setupProcessing(setup);
}

tresult PluginInstance::setActive(bool state) {
    const tresult result = componentPtr->setActive(state);
    // A refused deactivation leaves isActive true, so the destructor tries once more.
    if (result == kResultOk) isActive = state;
    return result;
}

tresult PluginInstance::setProcessing(bool state) {
    const tresult result = processorPtr->setProcessing(state);
    // kNotImplemented is a valid answer: the plug-in does not care.
    if (result == kResultOk || result == kNotImplemented) isProcessing = state;
    return result;
}

tresult PluginInstance::process(ProcessData& data) noexcept { return processorPtr->process(data); }

tresult PluginInstance::getState(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    const tresult result = componentPtr->getState(stream.get());
    const char* data = stream->getData();
    // Copied whatever the result, so after a failure bytes may hold what the plug-in wrote before
    // giving up; check the result first.
    if (data) bytes.assign(data, data + stream->getSize());
    return result;
}

tresult PluginInstance::setState(std::span<const std::uint8_t> bytes) {
    // The stream takes writable memory, while the span is read-only.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    IPtr<MemoryStream> stream = streamOver(copy);
    return componentPtr->setState(stream.get());
}

tresult PluginInstance::setComponentState(std::span<const std::uint8_t> bytes) {
    // Reached before initialize() when the controller is separate, or when the plug-in has none.
    if (!controllerPtr) return kNotInitialized;
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    IPtr<MemoryStream> stream = streamOver(copy);
    return controllerPtr->setComponentState(stream.get());
}

} // namespace tovin::host
