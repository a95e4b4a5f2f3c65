/*
 * Loads a module's binary, obtains its factory and turns the factory's fixed-size records into
 * ordinary strings. load() builds a PluginModule only after every step has succeeded, so the
 * destructor can count on an entered module and one factory reference to give back.
 * describeFactory() works on any factory pointer and needs no PluginModule.
 */
#include "tools/host/PluginModule.h"

#include "tools/host/HostText.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace tovin::host {

using namespace Steinberg;

namespace {

using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

// Fixed-size fields may lack a terminator when filled to the brim.
template <std::size_t N>
std::string fromField(const char8 (&field)[N]) {
    // The length stops at N, so a completely filled 64-character field gives 64 characters and no
    // read past its end.
    return std::string(field, strnlen(field, N));
}

template <std::size_t N>
std::string fromField(const char16 (&field)[N]) {
    return toUtf8(field, N);
}

// Serves all three record types, with the fromField overloads handling narrow and wide text.
// PClassInfo lacks the fields in the constexpr branch, which is therefore discarded for it,
// leaving those members empty or 0.
template <typename Info>
ClassDescription describe(const Info& info) {
    ClassDescription d;
    std::memcpy(d.cid.data(), info.cid, d.cid.size());
    d.cardinality = info.cardinality;
    d.category = fromField(info.category);
    d.name = fromField(info.name);
    if constexpr (!std::is_same_v<Info, PClassInfo>) {
        d.classFlags = info.classFlags;
        d.subCategories = fromField(info.subCategories);
        d.vendor = fromField(info.vendor);
        d.version = fromField(info.version);
        d.sdkVersion = fromField(info.sdkVersion);
    }
    return d;
}

} // namespace

bool describeFactory(IPluginFactory* factory, FactoryDescription& description, std::string& error) {
    // Starts afresh, so a reused description does not gather classes from an earlier call.
    description = FactoryDescription();
    if (!factory) {
        error = "no factory";
        return false;
    }
    PFactoryInfo info;
    if (factory->getFactoryInfo(&info) != kResultOk) {
        error = "getFactoryInfo failed";
        return false;
    }
    description.vendor = fromField(info.vendor);
    description.url = fromField(info.url);
    description.email = fromField(info.email);
    description.flags = info.flags;

    // Each pointer queries the factory and holds its reference until the function returns; null
    // means the interface is not offered.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    FUnknownPtr<IPluginFactory3> factory3(factory);
    description.hasFactory2 = factory2 != nullptr;
    description.hasFactory3 = factory3 != nullptr;

    const int32 count = factory->countClasses();
    // A failure keeps what was read so far. If the Unicode query fails for class 2, classes holds
    // three entries and unicodeClasses two.
    for (int32 i = 0; i < count; ++i) {
        if (factory2) {
            PClassInfo2 info2;
            if (factory2->getClassInfo2(i, &info2) != kResultOk) {
                error = "getClassInfo2 failed for class " + std::to_string(i);
                return false;
            }
            description.classes.push_back(describe(info2));
        } else {
            PClassInfo info1;
            if (factory->getClassInfo(i, &info1) != kResultOk) {
                error = "getClassInfo failed for class " + std::to_string(i);
                return false;
            }
            description.classes.push_back(describe(info1));
        }
        if (factory3) {
            PClassInfoW infoW;
            if (factory3->getClassInfoUnicode(i, &infoW) != kResultOk) {
                error = "getClassInfoUnicode failed for class " + std::to_string(i);
                return false;
            }
            description.unicodeClasses.push_back(describe(infoW));
        }
    }
    return true;
}

std::string formatClassId(const std::array<char, 16>& cid) {
    TUID tuid;
    std::memcpy(tuid, cid.data(), sizeof(TUID));
    // FUID reads the four words in the byte layout the SDK uses on this platform, so the bytes are
    // not simply printed in order. Each word is padded to eight digits, 0x1A becoming 0000001A; 32
    // digits and the terminator fit in text.
    const FUID id = FUID::fromTUID(tuid);
    char text[40];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", static_cast<unsigned>(id.getLong1()),
                  static_cast<unsigned>(id.getLong2()), static_cast<unsigned>(id.getLong3()),
                  static_cast<unsigned>(id.getLong4()));
    return text;
}

std::unique_ptr<PluginModule> PluginModule::load(const std::string& bundlePath, std::string& error) {
    std::unique_ptr<PlatformModule> binary = PlatformModule::open(bundlePath, error);
    if (!binary) return nullptr;
    // Looked up before the entry is called, so a module without the export is unloaded with no
    // exit call owed.
    auto getFactory = reinterpret_cast<GetFactoryFunction>(binary->symbol("GetPluginFactory"));
    if (!getFactory) {
        error = "the module does not export GetPluginFactory";
        return nullptr;
    }
    if (!binary->enter()) {
        error = "the module's entry failed";
        return nullptr;
    }
    IPluginFactory* factory = getFactory();
    if (!factory) {
        // The entry has succeeded but no PluginModule exists yet to balance it, so exit is called
        // by hand before binary unloads the module.
        binary->exit();
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }
    return std::unique_ptr<PluginModule>(new PluginModule(std::move(binary), factory));
}

// Takes over the reference GetPluginFactory returned, without adding one.
PluginModule::PluginModule(std::unique_ptr<PlatformModule> binary, IPluginFactory* factory)
    : binary(std::move(binary)), pluginFactory(factory) {}

PluginModule::~PluginModule() {
    // Released by hand because a smart pointer member would let go only after this body, when exit
    // has already run. The binary member unloads the module after the body.
    if (pluginFactory) pluginFactory->release();
    binary->exit();
}

} // namespace tovin::host
