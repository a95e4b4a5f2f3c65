// varnel-render [options] INPUT OUTPUT: renders an audio file through a VST 3 effect (by default
// the Tovin Varnel bundle beside this program, as the build leaves it, or else the one installed
// for every user in /usr/lib/vst3, as the package installs it). See RenderCommand for the work.

#include "tools/render/RenderCommand.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void onInterrupt(int) { interruptRequested = 1; }

std::string defaultBundle(const char* argv0) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) program = std::filesystem::absolute(argv0, error);
    const std::filesystem::path beside = program.parent_path() / TOVIN_RENDER_BUNDLE_NAME;
    const std::filesystem::path installed = std::filesystem::path("/usr/lib/vst3") / TOVIN_RENDER_BUNDLE_NAME;
    // Beside wins whenever it exists; a missing bundle is reported under the name beside.
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) return installed.string();
    return beside.string();
}

} // namespace

int main(int argc, char** argv) {
    // A stopped render removes its temporary file instead of leaving it to the signal's default.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    try {
        const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        tovin::render::RenderCommand command(defaultBundle(argc > 0 ? argv[0] : ""), stdout, stderr,
                                             &interruptRequested);
        return static_cast<int>(command.run(arguments));
    } catch (const std::exception& e) {
        // Out of memory and the like: the objects holding files have been unwound and cleaned up.
        std::fprintf(stderr, "varnel-render: %s\n", e.what());
        return static_cast<int>(tovin::render::ExitCode::plugin);
    }
}
