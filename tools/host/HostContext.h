#pragma once
// The host context handed to plug-ins in initialize(): IHostApplication with its own reference
// count, so a plug-in that keeps it (as the SDK's component base does) keeps it alive safely.
// Create with HostContext::create(); the object deletes itself on its last release.
//
// The host offers no message or attribute-list objects: createInstance always reports that the
// class is not available, which the SDK's component base handles as "no messaging".

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <atomic>
#include <string>

namespace tovin::host {

class HostContext : public Steinberg::Vst::IHostApplication {
public:
    // A new context with one reference, owned by the caller. Null if allocation fails.
    static HostContext* create(std::u16string name = u"Tovin Varnel host") noexcept;

    //--- IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    //--- FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // The current reference count, for tests that check a plug-in's bookkeeping.
    Steinberg::uint32 references() const noexcept { return referenceCount.load(std::memory_order_acquire); }

private:
    explicit HostContext(std::u16string name);
    virtual ~HostContext() = default;

    std::u16string name;
    std::atomic<Steinberg::uint32> referenceCount{1};
};

} // namespace tovin::host
