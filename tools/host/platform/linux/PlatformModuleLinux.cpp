#include "tools/host/platform/PlatformModule.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <filesystem>

namespace tovin::host {

namespace {

using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();

// Bundles keep one binary per architecture: Contents/<machine>-linux/<bundle name>.so
std::filesystem::path binaryInBundle(const std::filesystem::path& bundle) {
    utsname machine{};
    const std::string architecture = uname(&machine) == 0 ? machine.machine : "x86_64";
    return bundle / "Contents" / (architecture + "-linux") / (bundle.stem().string() + ".so");
}

} // namespace

std::unique_ptr<PlatformModule> PlatformModule::open(const std::string& bundlePath, std::string& error) {
    std::filesystem::path bundle = std::filesystem::path(bundlePath).lexically_normal();
    // A trailing separator would leave no name to derive the binary's from.
    if (bundle.filename().empty()) bundle = bundle.parent_path();
    std::error_code ec;
    std::filesystem::path binary = bundle;
    if (std::filesystem::is_directory(bundle, ec)) binary = binaryInBundle(bundle);
    if (!std::filesystem::is_regular_file(binary, ec)) {
        error = "no module binary at " + binary.string();
        return nullptr;
    }
    // A bare file name would send dlopen searching the system's library folders instead of
    // loading the file that was named.
    if (std::filesystem::path full = std::filesystem::absolute(binary, ec); !ec) binary = std::move(full);
    // RTLD_LOCAL keeps the module's symbols out of the host's namespace, as plug-in hosts do.
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        error = message ? message : "dlopen failed";
        return nullptr;
    }
    return std::unique_ptr<PlatformModule>(new PlatformModule(handle, binary.string()));
}

PlatformModule::PlatformModule(void* handle, std::string path) : handle(handle), path(std::move(path)) {}

PlatformModule::~PlatformModule() {
    if (handle) dlclose(handle);
}

bool PlatformModule::enter() {
    auto entry = reinterpret_cast<EntryFunction>(symbol("ModuleEntry"));
    return entry && entry(handle);
}

bool PlatformModule::exit() {
    auto exitFunction = reinterpret_cast<ExitFunction>(symbol("ModuleExit"));
    return exitFunction && exitFunction();
}

void* PlatformModule::symbol(const char* name) const { return handle && name ? dlsym(handle, name) : nullptr; }

} // namespace tovin::host
