/*
 * Answers a host's questions about classes, and creates them, from one vector of registrations
 * kept in the order they were added. The information calls look a class up by index through one
 * shared bounds check, while createInstance searches by class ID. No lock guards the vector, so it
 * must not grow once other threads can read it. The count starts at one for the creator, and the
 * release that brings it to zero deletes the object.
 */
#include "module/PluginFactory.h"

#include <cstring>

namespace tovin {

using namespace Steinberg;

PluginFactory::PluginFactory(const PFactoryInfo& info, PluginFactory** owner) : factoryInfo(info), owner(owner) {}

PluginFactory::~PluginFactory() {
    if (owner && *owner == this) *owner = nullptr;
}

bool PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
    if (!create) return false;
    // createInstance takes the first entry whose ID matches, so a second entry with the same ID
    // could be listed but never created.
    for (const RegisteredClass& known : classes) {
        if (std::memcmp(known.info.cid, info.cid, sizeof(TUID)) == 0) return false;
    }
    classes.push_back({info, create, context});
    return true;
}

const PluginFactory::RegisteredClass* PluginFactory::classAt(int32 index) const noexcept {
    // With two classes, 0 and 1 pass while -1 and 2 give null; an empty list gives null for every
    // index.
    if (index < 0 || index >= static_cast<int32>(classes.size())) return nullptr;
    // The pointer goes straight into the vector, so a later registerClass may leave it dangling.
    return &classes[static_cast<std::size_t>(index)];
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    const RegisteredClass* entry = classAt(index);
    if (!entry || !info) return kInvalidArgument;
    *info = PClassInfo(entry->info.cid, entry->info.cardinality, entry->info.category, entry->info.name);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    const RegisteredClass* entry = classAt(index);
    if (!entry || !info) return kInvalidArgument;
    *info = entry->info;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    const RegisteredClass* entry = classAt(index);
    if (!entry || !info) return kInvalidArgument;
    *info = PClassInfoW();
    info->fromAscii(entry->info);
    return kResultOk;
}

// The classes do not depend on the host, so the context is not kept.
tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*) { return kNotImplemented; }

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const RegisteredClass& entry : classes) {
        // The ID is 16 raw bytes despite its string type; a string comparison would stop at the
        // first zero byte.
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0) continue;
        FUnknown* instance = entry.create(entry.context);
        if (!instance) return kNoInterface;
        // The query adds the caller's reference; the creation reference is dropped either way.
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj || !iid) return kInvalidArgument;
    // On a match the macro adds a reference, stores the cast pointer and returns, so the lines
    // below the macros run only for an unknown interface.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef() { return referenceCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API PluginFactory::release() {
    // The ordering lets the deleting thread see what other threads did before their release. The
    // result is kept in a local because the members are gone after the delete.
    const uint32 remaining = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

} // namespace tovin
