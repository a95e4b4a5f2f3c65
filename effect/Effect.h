#pragma once

#include <cstdint>
#include <memory>

#include "effect/BlockAutomation.h"
#include "effect/BlockBuffers.h"
#include "effect/ParameterBlock.h"
#include "engine/AudioEngine.h"
#include "engine/ChunkProcessor.h"
#include "engine/KnobAmount.h"
#include "params/KnobClient.h"
#include "params/ParameterId.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "vst/SingleComponentEffect.h"

namespace tovin {

// The plug-in instance: audio processor and edit controller in one object, so the two parameter
// values live once, in `parameterBlock`, shared by host calls (main thread), automation arriving with
// the audio (audio thread) and the editor (through KnobClient).
//
// Set-up calls run on the host's main thread, process() on its audio thread; process() never
// allocates, locks or waits on another thread (apart from the engine's bounded waits for its worker in
// prefetch and offline blocks).
class Effect final : public vst::SingleComponentEffect, public KnobClient {
public:
    // Makes the editor's view over the effect's knob client, or null when it cannot be made. The
    // effect does not know the window system: whoever composes the plug-in hands it this.
    using ViewFactory = Steinberg::IPlugView* (*)(KnobClient& client) noexcept;

    // The new object's IComponent, or null. Never throws. Without a view factory the effect has no
    // editor of its own (hosts show their generic one).
    static Steinberg::FUnknown* createInstance(ViewFactory viewFactory) noexcept;

    Effect();
    // With another processor behind the engine instead of the processing core (tests, tools).
    explicit Effect(std::unique_ptr<ChunkProcessor> processor);
    ~Effect() override;

    //--- IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    //--- IComponent
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& info) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

    //--- IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    //--- IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    //--- KnobClient (editor thread)
    double amount() noexcept override;
    void beginAmountEdit() noexcept override;
    void setAmount(double normalized) noexcept override;
    void endAmountEdit() noexcept override;
    bool bypassed() noexcept override;
    void beginBypassEdit() noexcept override;
    void setBypassed(bool bypassed) noexcept override;
    void endBypassEdit() noexcept override;
    std::uint64_t revision(std::uint8_t kind) noexcept override;
    bool restore(std::uint8_t kind, double expected, std::uint64_t expectedRevision, double value) noexcept override;
    double automaticAmount() noexcept override { return engine.automaticAmount(); }
    ProcessingCounters processingCounters() noexcept override;

    // The editor's handle on this object.
    KnobClient& knobClient() noexcept { return *this; }

    // How often the engine's worker was late, for soak tests and diagnostics (any thread).
    AudioEngine::Counters engineCounters() const noexcept { return engine.counters(); }

protected:
    // The component's getState/setState (also the controller's setComponentState): the saved
    // record. The controller's own getState/setState are not implemented: it has no state of its own.
    Steinberg::tresult loadComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult saveComponentState(Steinberg::IBStream* state) override;

private:
    // The audio path of process(), in its order: resolve the buffers, find the automation, render
    // the stretches between changes, publish what was applied, flag silent outputs.
    template <typename Sample>
    Steinberg::tresult processBlock(Steinberg::Vst::ProcessData& data, std::int64_t deadlineNs) noexcept;
    template <typename Sample>
    void renderStretches(const BlockBuffers<Sample>& buffers, BlockAutomation& automation,
                         BlockAutomation::Controls& controls, Steinberg::int32 blockSamples,
                         std::int64_t deadlineNs) noexcept;
    template <typename Sample>
    void renderStretch(const BlockBuffers<Sample>& buffers, Steinberg::int32 position, Steinberg::int32 samples,
                       const BlockAutomation::Controls& controls, std::int64_t deadlineNs) noexcept;

    // Prepares the engine unless it is already prepared for the current set-up and channel count;
    // false (engine unprepared) when preparation fails.
    bool prepareIfNeeded() noexcept;
    bool preparedMatchesSetup() const noexcept;
    // The same arrangement on the one input and the one output bus.
    Steinberg::tresult applyArrangement(Steinberg::Vst::SpeakerArrangement arrangement);
    // Edit gestures: at most one open, on the handler current when it began, ended exactly once.
    void beginGesture(Steinberg::Vst::ParamID id) noexcept;
    void endGesture() noexcept;
    void reportEdit(Steinberg::Vst::ParamID id, double value) noexcept;

    ParameterBlock parameterBlock;

    // Audio thread only: what the last block applied, the fallback while a writer holds the block.
    double appliedAmount = autoAmount;
    bool appliedBypass = false;

    // Editor thread (and terminate/destruction).
    bool gestureOpen = false;
    Steinberg::Vst::ParamID gestureParamId = amountParameterId;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> gestureHandler;

    ViewFactory viewFactory = nullptr;

    // Set-up state: written by the set-up calls, read by process(); hosts do not overlap the two.
    AudioEngine engine;
    std::int32_t channelCount = 2; // the buses start stereo
    std::uint32_t preparedChannelCount = 0;
    std::uint32_t preparedMaxBlockSize = 0;
    double preparedSampleRate = 0.0;
    bool enginePrepared = false;
    bool setupDone = false;
    bool active = false;
    bool processing = false;
};

} // namespace tovin
