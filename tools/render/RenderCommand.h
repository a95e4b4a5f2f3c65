#pragma once
// varnel-render from arguments to exit status: checks the command line and the automation file,
// opens the input, loads and starts the plug-in, runs the render loop and commits the output.
// Every failure prints one message naming its cause and leaves no output file behind.

#include "tools/render/ExitCode.h"

#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace tovin::render {

class RenderCommand {
public:
    // defaultPluginPath: the bundle used without --plugin. interrupted: set from a signal handler
    // to stop the render (may be null).
    RenderCommand(std::string defaultPluginPath, std::FILE* out, std::FILE* err,
                  const volatile std::sig_atomic_t* interrupted) noexcept;

    ExitCode run(std::span<const std::string_view> arguments);

private:
    ExitCode fail(ExitCode code, const std::string& message);

    std::string defaultPluginPath;
    std::FILE* out;
    std::FILE* err;
    const volatile std::sig_atomic_t* interrupted;
};

} // namespace tovin::render
