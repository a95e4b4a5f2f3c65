#include "tools/host/platform/PlatformModule.h"

#include <windows.h>

#include <filesystem>

namespace tovin::host {

namespace {

using EntryFunction = bool (*)();
using ExitFunction = bool (*)();

// A bundle folder keeps its binary in Contents/x86_64-win/; a single-file module is the binary.
std::filesystem::path binaryInBundle(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "x86_64-win" / bundle.filename();
}

} // namespace

std::unique_ptr<PlatformModule> PlatformModule::open(const std::string& bundlePath, std::string& error) {
    std::filesystem::path bundle =
        std::filesystem::path(std::u8string(bundlePath.begin(), bundlePath.end())).lexically_normal();
    // A trailing separator would leave no name to derive the binary's from.
    if (bundle.filename().empty()) bundle = bundle.parent_path();
    std::error_code ec;
    std::filesystem::path binary = bundle;
    if (std::filesystem::is_directory(bundle, ec)) binary = binaryInBundle(bundle);
    if (!std::filesystem::is_regular_file(binary, ec)) {
        error = "no module binary at " + std::string(reinterpret_cast<const char*>(binary.u8string().c_str()));
        return nullptr;
    }
    // A bare file name would send LoadLibraryW searching the system's library folders instead of
    // loading the file that was named.
    if (std::filesystem::path full = std::filesystem::absolute(binary, ec); !ec) binary = std::move(full);
    HMODULE module = LoadLibraryW(binary.wstring().c_str());
    if (!module) {
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
        return nullptr;
    }
    const std::u8string utf8 = binary.u8string();
    return std::unique_ptr<PlatformModule>(new PlatformModule(module, std::string(utf8.begin(), utf8.end())));
}

PlatformModule::PlatformModule(void* handle, std::string path) : handle(handle), path(std::move(path)) {}

PlatformModule::~PlatformModule() {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

// Windows modules may leave both out (DllMain can do their work); only a failing call is a failure.
bool PlatformModule::enter() {
    auto entry = reinterpret_cast<EntryFunction>(symbol("InitDll"));
    return !entry || entry();
}

bool PlatformModule::exit() {
    auto exitFunction = reinterpret_cast<ExitFunction>(symbol("ExitDll"));
    return !exitFunction || exitFunction();
}

void* PlatformModule::symbol(const char* name) const {
    if (!handle || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

} // namespace tovin::host
