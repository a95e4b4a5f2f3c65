#pragma once
// A loaded VST 3 module: the binary loaded, its entry called, its factory fetched. Destroying it
// releases the factory, calls the module's exit and unloads the binary, in that order, so every
// object created from the factory must be gone by then.

#include "tools/host/platform/PlatformModule.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovin::host {

// One class as the factory describes it, with the strings as UTF-8.
struct ClassDescription {
    std::array<char, 16> cid{};
    Steinberg::int32 cardinality = 0;
    std::string category;
    std::string name;
    Steinberg::uint32 classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;

    bool operator==(const ClassDescription&) const = default;
};

struct FactoryDescription {
    std::string vendor;
    std::string url;
    std::string email;
    Steinberg::int32 flags = 0;
    // From getClassInfo2 where the factory has IPluginFactory2, else from getClassInfo (version 1
    // fields only).
    std::vector<ClassDescription> classes;
    // From getClassInfoUnicode where the factory has IPluginFactory3, else empty.
    std::vector<ClassDescription> unicodeClasses;
    bool hasFactory2 = false;
    bool hasFactory3 = false;
};

// Reads everything the factory says about itself. False with a message if a query fails.
bool describeFactory(Steinberg::IPluginFactory* factory, FactoryDescription& description, std::string& error);

// The class ID as 32 hexadecimal digits in the SDK's four-word order (how hosts print it).
std::string formatClassId(const std::array<char, 16>& cid);

class PluginModule {
public:
    // Loads a bundle, calls its entry and gets its factory. Null with a message on failure.
    static std::unique_ptr<PluginModule> load(const std::string& bundlePath, std::string& error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    Steinberg::IPluginFactory* factory() const noexcept { return pluginFactory; }
    // The loaded binary, for tests that call its exports directly.
    PlatformModule& platform() noexcept { return *binary; }

private:
    PluginModule(std::unique_ptr<PlatformModule> binary, Steinberg::IPluginFactory* factory);

    std::unique_ptr<PlatformModule> binary;
    Steinberg::IPluginFactory* pluginFactory; // one reference, released before exit
};

} // namespace tovin::host
