#pragma once
// varnel-render from arguments to exit status: checks the command line and the automation file,
// resolves every setting through the plug-in once, then for each input opens it, loads and starts
// a fresh instance, runs the render loop and commits the output. Every failure prints one message
// naming its cause and leaves no output file behind; in a batch the other files go on.

#include "tools/render/ExitCode.h"
#include "tools/render/RenderSummary.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::render {

class ProgressBar;
struct AutomationEvent;
struct RenderOptions;

class RenderCommand {
public:
    // defaultPluginPath: the bundle used without --plugin. interrupted: set from a signal handler
    // to stop the render (may be null).
    RenderCommand(std::string defaultPluginPath, std::FILE* out, std::FILE* err,
                  const volatile std::sig_atomic_t* interrupted) noexcept;

    ExitCode run(std::span<const std::string_view> arguments);

    // A parameter's value from the start of every render, resolved through the plug-in.
    struct InitialValue {
        std::uint32_t id; // the plug-in's parameter ID
        double normalized;
        std::string caption; // "Varnel +40"
    };

private:
    ExitCode fail(ExitCode code, const std::string& message);
    ExitCode listParameters(const std::string& pluginPath);
    // One input to one output. Messages go to the result, not to err.
    FileResult renderFile(const RenderOptions& options, const std::string& pluginPath,
                          const std::vector<InitialValue>& initial, const std::vector<AutomationEvent>& events,
                          const std::string& inputPath, const std::string& outputPath,
                          const std::string& settingsText, ProgressBar& bar, double secondsBefore);

    std::string defaultPluginPath;
    std::FILE* out;
    std::FILE* err;
    const volatile std::sig_atomic_t* interrupted;
};

} // namespace tovin::render
