// varnel-render [options] INPUT OUTPUT: renders an audio file through a VST 3 effect (by default
// the Tovin Varnel bundle, looked for beside this program, as the build leaves it, then in the
// Linux VST 3 folders; see PluginSearch). See RenderCommand for the work.

#include "tools/render/InterruptFlag.h"
#include "tools/render/PluginSearch.h"
#include "tools/render/RenderCommand.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

tovin::render::InterruptFlag interruptFlag{0};

extern "C" void onInterrupt(int) { interruptFlag.store(1, std::memory_order_relaxed); }

std::string programFolder(const char* argv0) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) program = std::filesystem::absolute(argv0, error);
    return program.parent_path().string();
}

} // namespace

int main(int argc, char** argv) {
    // A stopped render removes its temporary file instead of leaving it to the signal's default.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    try {
        const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const char* home = std::getenv("HOME");
        tovin::render::RenderCommand command(tovin::render::PluginSearch::places(programFolder(argc > 0 ? argv[0] : ""),
                                                                                 home != nullptr ? home : "",
                                                                                 TOVIN_RENDER_BUNDLE_NAME),
                                             TOVIN_RENDER_BUNDLE_NAME, stdout, stderr, &interruptFlag);
        return static_cast<int>(command.run(arguments));
    } catch (const std::exception& e) {
        // Out of memory and the like: the objects holding files have been unwound and cleaned up.
        std::fprintf(stderr, "varnel-render: %s\n", e.what());
        return static_cast<int>(tovin::render::ExitCode::plugin);
    }
}
