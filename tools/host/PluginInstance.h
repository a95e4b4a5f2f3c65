#pragma once
// One plug-in instance driven through the real VST 3 interfaces, the way a host drives it:
// create from the factory, initialise with a host context, arrange buses, set up, activate,
// process, save and restore state, and in reverse at the end.
//
// The instance may be a single object that is both component and controller, or a component
// with a separate controller class, which is then created, initialised and connected as well.
// The destructor undoes whatever is still done (processing, activation, initialisation, the
// connection) before it releases the interfaces, so a test can stop at any step.
//
// All calls are the host's main-thread calls except process(), which belongs to the audio thread.

#include "tools/host/ComponentHandler.h"
#include "tools/host/HostContext.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tovin::host {

class PluginInstance {
public:
    // Creates the class with the given ID and queries its interfaces; does not initialise it.
    // Null with a message when the class cannot be created or lacks IComponent/IAudioProcessor.
    static std::unique_ptr<PluginInstance> create(Steinberg::IPluginFactory* factory, const Steinberg::TUID classId,
                                                  std::string& error);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    Steinberg::Vst::IComponent* component() const noexcept { return componentPtr.get(); }
    Steinberg::Vst::IAudioProcessor* processor() const noexcept { return processorPtr.get(); }
    // Null until initialize() when the controller is a separate class.
    Steinberg::Vst::IEditController* controller() const noexcept { return controllerPtr.get(); }
    HostContext* hostContext() const noexcept { return context.get(); }
    ComponentHandler* handler() const noexcept { return componentHandler.get(); }
    // True when the component object is its own controller.
    bool singleComponent() const noexcept { return single; }

    // Initialises the component (and a separate controller, connecting the two and handing it the
    // component's state) and installs the recording component handler. Returns the component's result.
    Steinberg::tresult initialize();
    Steinberg::tresult terminate();

    Steinberg::tresult setBusArrangements(Steinberg::Vst::SpeakerArrangement input,
                                          Steinberg::Vst::SpeakerArrangement output);
    Steinberg::tresult setupProcessing(Steinberg::int32 processMode, Steinberg::int32 symbolicSampleSize,
                                       Steinberg::int32 maxSamplesPerBlock, Steinberg::Vst::SampleRate sampleRate);
    Steinberg::tresult setActive(bool state);
    Steinberg::tresult setProcessing(bool state);
    Steinberg::tresult process(Steinberg::Vst::ProcessData& data) noexcept;

    // The component's state as bytes.
    Steinberg::tresult getState(std::vector<std::uint8_t>& bytes);
    // Hands bytes to the component's setState.
    Steinberg::tresult setState(std::span<const std::uint8_t> bytes);
    // Hands bytes to the controller's setComponentState.
    Steinberg::tresult setComponentState(std::span<const std::uint8_t> bytes);

    bool initialized() const noexcept { return isInitialized; }
    bool active() const noexcept { return isActive; }
    bool processing() const noexcept { return isProcessing; }

private:
    PluginInstance() = default;

    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPtr;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPtr;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;
    Steinberg::IPtr<HostContext> context;
    Steinberg::IPtr<ComponentHandler> componentHandler;
    bool single = false;
    bool isInitialized = false;
    bool isActive = false;
    bool isProcessing = false;
};

} // namespace tovin::host
