#pragma once
// The operating-system side of loading a VST 3 module: finding the binary inside a bundle,
// loading it, looking up exports, and calling the platform's module entry and exit (ModuleEntry
// and ModuleExit on Linux, InitDll and ExitDll on Windows). One implementation per platform
// folder; PluginModule builds on it.

#include <memory>
#include <string>

namespace tovin::host {

class PlatformModule {
public:
    // Loads the module binary of a bundle (or a single-file module where the platform has those).
    // Does not call the entry. Null with a message in error on failure.
    static std::unique_ptr<PlatformModule> open(const std::string& bundlePath, std::string& error);

    // Unloads the binary. Entry and exit calls are the caller's business.
    ~PlatformModule();
    PlatformModule(const PlatformModule&) = delete;
    PlatformModule& operator=(const PlatformModule&) = delete;

    // The platform's module entry; false if it fails, or if it is missing where the platform
    // requires it (Linux; on Windows it is optional).
    bool enter();
    // The platform's module exit; false if it fails, or if it is missing where required.
    bool exit();
    // An exported symbol, or null.
    void* symbol(const char* name) const;
    // The binary that was loaded.
    const std::string& binaryPath() const noexcept { return path; }

private:
    PlatformModule(void* handle, std::string path);

    void* handle;
    std::string path;
};

} // namespace tovin::host
