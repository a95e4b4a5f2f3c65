/*
 * Answers a plug-in's queries about its host: the stored name, cut to fit, a refusal to create
 * objects, and the interfaces on offer. Lifetime follows the reference count, from the one that
 * create hands out to the release that brings it to zero.
 */
#include "tools/host/HostContext.h"

#include <algorithm>
#include <new>

namespace tovin::host {

using namespace Steinberg;

HostContext* HostContext::create(std::u16string name) noexcept {
    try {
        return new HostContext(std::move(name));
    } catch (...) {
        return nullptr;
    }
}

HostContext::HostContext(std::u16string name) : name(std::move(name)) {}

tresult PLUGIN_API HostContext::getName(Vst::String128 out) {
    if (!out) return kInvalidArgument;
    // String128 holds 128 UTF-16 units including the terminator.
    const std::size_t length = std::min<std::size_t>(name.size(), 127);
    // A name of 200 units is cut to 127, which fill indexes 0 to 126; the zero then goes to index
    // 127.
    std::copy_n(name.data(), length, out);
    out[length] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance(TUID, TUID, void** obj) {
    // Past this check the out pointer is cleared before failing, so the caller is not left with a
    // stale value.
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj) {
    if (!obj || !iid) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IHostApplication)
    QUERY_INTERFACE(iid, obj, Vst::IHostApplication::iid, IHostApplication)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostContext::addRef() { return referenceCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API HostContext::release() {
    const uint32 remaining = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

} // namespace tovin::host
