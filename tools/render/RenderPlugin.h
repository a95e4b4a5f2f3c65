#pragma once
// One VST 3 effect loaded for rendering: the module, its first audio effect class as an instance,
// and the two parameters the renderer drives. The amount is the plug-in's first automatable,
// writable parameter that is not its bypass (for Tovin Varnel its one knob); the bypass is the
// parameter flagged as such. Texts are converted by the plug-in's controller, so "--amount" and
// the automation file speak the plug-in's own language.
//
// Main-thread calls except process(), which the render loop calls as a host's audio thread would.

#include "tools/render/RenderOptions.h"

#include "tools/host/PluginInstance.h"
#include "tools/host/PluginModule.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::render {

// One of the plug-in's parameters as its controller describes it.
struct ParameterDescription {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    Steinberg::int32 stepCount = 0; // 0: continuous
    double defaultNormalized = 0.0;
    Steinberg::int32 flags = 0;

    bool automatable() const noexcept;
    bool readOnly() const noexcept;
};

class RenderPlugin {
public:
    struct Setup {
        ProcessingMode mode = ProcessingMode::offline;
        int sampleBits = 32;
        int blockSize = RenderOptions::defaultBlockSize;
        double sampleRate = 48000.0;
        int channels = 2;
    };

    // The VST 3 process mode for each of the renderer's modes.
    static Steinberg::int32 processMode(ProcessingMode mode) noexcept;

    // Loads a bundle and initialises its first audio effect class. Null with a message on failure.
    static std::unique_ptr<RenderPlugin> load(const std::string& bundlePath, std::string& error);
    // The same from a module already loaded, so that several instances share one module (as in
    // a host) instead of each entering and leaving it. Creation, start, stop and destruction are
    // main-thread calls: a caller with several threads runs them one at a time.
    static std::unique_ptr<RenderPlugin> create(std::shared_ptr<host::PluginModule> module,
                                                const std::string& bundlePath, std::string& error);
    // Loads a bundle's module alone. Null with a message on failure.
    static std::shared_ptr<host::PluginModule> loadModule(const std::string& bundlePath, std::string& error);
    ~RenderPlugin();
    RenderPlugin(const RenderPlugin&) = delete;
    RenderPlugin& operator=(const RenderPlugin&) = delete;

    const std::string& name() const noexcept { return className; }
    // The class's version as its factory gives it ("2.0.0").
    const std::string& version() const noexcept { return classVersion; }
    std::optional<Steinberg::Vst::ParamID> amountParameter() const noexcept { return amountId; }
    std::optional<Steinberg::Vst::ParamID> bypassParameter() const noexcept { return bypassId; }

    // Every parameter, in the controller's order.
    const std::vector<ParameterDescription>& parameters() const noexcept { return described; }
    // The normalised value the plug-in reads from a text; nullopt when it refuses the text.
    std::optional<double> valueFromText(Steinberg::Vst::ParamID id, std::string_view text);
    // The plug-in's own text for a normalised value (with its units, if any).
    std::string textOf(Steinberg::Vst::ParamID id, double normalized);
    // The controller's current normalised value.
    double currentValue(Steinberg::Vst::ParamID id);

    // Arranges the buses for the channel count, sets processing up and activates. False with a
    // message naming what the plug-in refused.
    bool start(const Setup& setup, std::string& error);
    // Latency the plug-in reports once started.
    std::int64_t latencySamples() const;
    Steinberg::tresult process(Steinberg::Vst::ProcessData& data) noexcept { return instance->process(data); }
    // Deactivates; also done on destruction.
    void stop();

private:
    RenderPlugin() = default;
    void findParameters();

    // Destroyed in reverse: the instance must go before the module is unloaded.
    std::shared_ptr<host::PluginModule> module;
    std::unique_ptr<host::PluginInstance> instance;
    std::string className;
    std::string classVersion;
    std::optional<Steinberg::Vst::ParamID> amountId;
    std::optional<Steinberg::Vst::ParamID> bypassId;
    std::vector<ParameterDescription> described;
};

} // namespace tovin::render
