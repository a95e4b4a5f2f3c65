#pragma once
// varnel-render from arguments to exit status: checks the command line and the automation file,
// resolves every setting through the plug-in once and every output name before any file is
// touched, then renders the inputs, several at once in a batch, each with a fresh instance of the
// plug-in from one loaded module, and commits each output. Every failure prints one message
// naming its cause and leaves no output file behind; in a batch the other files go on.

#include "tools/render/ExitCode.h"
#include "tools/render/InterruptFlag.h"
#include "tools/render/RenderSummary.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::host {
class PluginModule;
}

namespace tovin::render {

struct RenderOptions;

class RenderCommand {
public:
    // pluginPlaces: where the bundle is looked for without --plugin, in order (PluginSearch).
    // interrupted: set from a signal handler to stop the render (may be null).
    RenderCommand(std::vector<std::string> pluginPlaces, std::string bundleName, std::FILE* out, std::FILE* err,
                  const InterruptFlag* interrupted) noexcept;

    ExitCode run(std::span<const std::string_view> arguments);

    // A parameter's value from a time on, resolved through the plug-in.
    struct TimedValue {
        double seconds;
        std::uint32_t id; // the plug-in's parameter ID
        double normalized;
    };

private:
    // What every file of a run shares.
    struct Job {
        const RenderOptions& options;
        std::shared_ptr<host::PluginModule> module;
        std::string pluginPath;
        std::vector<TimedValue> values; // settings at 0 first, then the automation
        std::string settingsText;
        std::vector<std::string> outputs;
        // An unchanged file is blamed on the automatic amount only where one was at work: not
        // with the bypass on or the knob fully dry from the start.
        bool blameAuto = false;
    };

    ExitCode fail(ExitCode code, const std::string& message);
    ExitCode listParameters(const std::string& pluginPath);
    ExitCode printVersion(const RenderOptions& options);
    // The bundle to load: --plugin, else the first place that has it. Empty after a message.
    std::string pluginPathFor(const RenderOptions& options);
    // One input to one output. Messages go to the result, not to err. May run on a worker.
    FileResult renderFile(const Job& job, std::size_t index, std::atomic<double>& secondsDone);

    std::vector<std::string> pluginPlaces;
    std::string bundleName;
    std::FILE* out;
    std::FILE* err;
    const InterruptFlag* interrupted;
    std::mutex hostCalls; // a host's main-thread calls, one at a time however many renders run
};

} // namespace tovin::render
