#pragma once
// The module's plug-in factory: IPluginFactory, IPluginFactory2 and IPluginFactory3 over a list of
// registered classes, each with its version-2 class information and creation function.
//
// The factory deletes itself when its last reference goes. Whoever hands it out keeps a pointer
// to it; the factory clears that pointer in its destructor, so the owner never returns a dead
// factory and creates a new one on its next request instead.
//
// Registration happens once, before the factory is handed to a host; queries and createInstance
// may then come from any thread.

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace tovin {

class PluginFactory : public Steinberg::IPluginFactory3 {
public:
    // Creates one instance and returns its FUnknown with one reference, or null on failure.
    using CreateFunction = Steinberg::FUnknown* (*)(void* context);

    // owner, if given, is the pointer through which the factory is handed out; it is set to null
    // when the factory is destroyed (and only if it still points at this factory).
    explicit PluginFactory(const Steinberg::PFactoryInfo& info, PluginFactory** owner = nullptr);
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    // Adds a class. False for a null create function or a class ID that is already registered.
    // May throw std::bad_alloc.
    bool registerClass(const Steinberg::PClassInfo2& info, CreateFunction create, void* context);

    //--- IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;

    //--- IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;

    //--- IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

    //--- FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    virtual ~PluginFactory();

    struct RegisteredClass {
        Steinberg::PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    const RegisteredClass* classAt(Steinberg::int32 index) const noexcept;

    Steinberg::PFactoryInfo factoryInfo;
    PluginFactory** owner;
    std::vector<RegisteredClass> classes;
    std::atomic<Steinberg::uint32> referenceCount{1};
};

} // namespace tovin
