#pragma once
// One object that is both the audio processor and the edit controller of a VST 3 effect.
//
// The SDK copy the project builds against ships the separate component and controller bases but
// not the combined one, so this is it: an EditControllerEx1 (parameters, units, component handler)
// that also answers IComponent, IAudioProcessor and IProcessContextRequirements, and owns the bus
// lists itself. Every operation has the SDK's documented default behaviour; derived classes add
// their buses and parameters in initialize() and override what they need (process, state, ...).
//
// The component's state is saved and loaded through saveComponentState/loadComponentState; the
// controller's getState/setState stay the controller base's (not implemented), so the one object
// does not hand the host its component record a second time as controller state. Calling
// getState/setState on this class by name means the component's.
//
// terminate() removes the buses and parameters the object created, so a later initialize() starts
// from empty lists again. All calls run on the host's main thread unless the VST 3 threading rules
// say otherwise (process on the audio thread).

#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "vst/ComponentStateHooks.h"

namespace tovin::vst {

class SingleComponentEffect : public Steinberg::Vst::EditControllerEx1,
                              public ComponentStateHooks,
                              public Steinberg::Vst::IAudioProcessor,
                              public Steinberg::Vst::IProcessContextRequirements {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    //--- IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    //--- IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& info) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    using ComponentStateHooks::getState;
    using ComponentStateHooks::setState;

    //--- IEditController: a bad index must not reach the container's throwing at()
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;

    //--- IUnitInfo: the same for the unit list, which hosts probe past its count
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;

    //--- IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    //--- IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    //--- Bus set-up, for initialize() of derived classes. Event buses default to 16 channels, the
    // MIDI channel count, as the SDK's own bases do.
    Steinberg::Vst::AudioBus* addAudioInput(const Steinberg::Vst::TChar* name, Steinberg::Vst::SpeakerArrangement arr,
                                            Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                            Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::AudioBus* addAudioOutput(const Steinberg::Vst::TChar* name, Steinberg::Vst::SpeakerArrangement arr,
                                             Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                             Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::EventBus* addEventInput(const Steinberg::Vst::TChar* name, Steinberg::int32 channels = 16,
                                            Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                            Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::EventBus* addEventOutput(const Steinberg::Vst::TChar* name, Steinberg::int32 channels = 16,
                                             Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                             Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::tresult removeAudioBusses();
    Steinberg::tresult removeEventBusses();
    Steinberg::tresult renameBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                 Steinberg::int32 index, const Steinberg::Vst::String128 newName);

    //--- FUnknown
    OBJ_METHODS(SingleComponentEffect, EditControllerEx1)
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(EditControllerEx1)

protected:
    // The component's state; not implemented by default.
    Steinberg::tresult loadComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult saveComponentState(Steinberg::IBStream* state) override;

    // The bus list of a media type and direction, or null for values outside the enumerations.
    Steinberg::Vst::BusList* getBusList(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir);
    // The audio bus at an index of a direction, or null when there is none.
    Steinberg::Vst::AudioBus* getAudioBus(Steinberg::Vst::BusDirection dir, Steinberg::int32 index);
    void removeAllBusses();

    // The last set-up that setupProcessing accepted (zero until then).
    Steinberg::Vst::ProcessSetup processSetup{};
    // IProcessContextRequirements flags; none by default.
    Steinberg::uint32 processContextRequirements = 0;

    Steinberg::Vst::BusList audioInputs;
    Steinberg::Vst::BusList audioOutputs;
    Steinberg::Vst::BusList eventInputs;
    Steinberg::Vst::BusList eventOutputs;
};

} // namespace tovin::vst
