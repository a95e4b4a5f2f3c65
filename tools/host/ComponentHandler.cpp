/*
 * Turns the controller's notifications into Call values and appends them to one vector through
 * record, which also stops exceptions at the interface. The object starts with a count of one from
 * create, and release frees it when the count reaches zero.
 */
#include "tools/host/ComponentHandler.h"

#include <new>

namespace tovin::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ComponentHandler* ComponentHandler::create() noexcept {
    try {
        return new ComponentHandler();
    } catch (...) {
        return nullptr;
    }
}

tresult ComponentHandler::record(Call call) {
    try {
        recorded.push_back(std::move(call));
        return kResultOk;
    } catch (...) {
        // Never let an exception reach the plug-in; the call is simply not recorded.
        return kResultFalse;
    }
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) { return record({.kind = Kind::beginEdit, .id = id}); }

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
    return record({.kind = Kind::performEdit, .id = id, .value = value});
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) { return record({.kind = Kind::endEdit, .id = id}); }

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    return record({.kind = Kind::restartComponent, .flags = flags});
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state) {
    return record({.kind = Kind::setDirty, .value = state ? 1.0 : 0.0});
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString name) {
    // Must come before the conversion, since a std::string cannot be built from null.
    if (!name) return kInvalidArgument;
    // The string is built before record is entered, outside its try block, so a failed allocation
    // has to be caught here as well.
    try {
        return record({.kind = Kind::requestOpenEditor, .name = std::string(name)});
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API ComponentHandler::startGroupEdit() { return record({.kind = Kind::startGroupEdit}); }

tresult PLUGIN_API ComponentHandler::finishGroupEdit() { return record({.kind = Kind::finishGroupEdit}); }

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (!obj || !iid) return kInvalidArgument;
    // Both bases derive from FUnknown, so the cast has to name one of them; keeping to
    // IComponentHandler gives callers the same FUnknown pointer each time. On a match the macro
    // adds a reference and returns.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler2::iid, IComponentHandler2)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef() { return referenceCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API ComponentHandler::release() {
    // fetch_sub gives the count before the subtraction, hence the - 1. The acquire-release order
    // lets the deleting thread see what others did before their own release. The local copy can
    // still be returned once the object is gone.
    const uint32 remaining = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

} // namespace tovin::host
