#pragma once
// A component handler that records what the plug-in's controller tells the host: edit gestures,
// value changes, dirty state and restart requests. IComponentHandler and IComponentHandler2.
//
// Calls are recorded in order and read back with calls(); the handler is meant for one thread
// (the host's main thread), as the VST 3 threading rules have it. Reference counted like a host
// object: create() gives one reference, the last release deletes it.

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <string>
#include <vector>

namespace tovin::host {

class ComponentHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2 {
public:
    enum class Kind { beginEdit, performEdit, endEdit, restartComponent, setDirty, requestOpenEditor,
                      startGroupEdit, finishGroupEdit };

    struct Call {
        Kind kind;
        Steinberg::Vst::ParamID id = 0;      // beginEdit, performEdit, endEdit
        Steinberg::Vst::ParamValue value = 0; // performEdit; setDirty: 1 or 0
        Steinberg::int32 flags = 0;          // restartComponent
        std::string name{};                  // requestOpenEditor

        bool operator==(const Call&) const = default;
    };

    static ComponentHandler* create() noexcept;

    const std::vector<Call>& calls() const noexcept { return recorded; }
    void clear() noexcept { recorded.clear(); }

    //--- IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    //--- IComponentHandler2
    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    //--- FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::uint32 references() const noexcept { return referenceCount.load(std::memory_order_acquire); }

private:
    ComponentHandler() = default;
    virtual ~ComponentHandler() = default;

    Steinberg::tresult record(Call call);

    std::vector<Call> recorded;
    std::atomic<Steinberg::uint32> referenceCount{1};
};

} // namespace tovin::host
