// The Windows background task: one callback on the process's default thread pool. The job carries its
// own reference to the module, handed to the pool to release only once the callback has returned, so
// the host's FreeLibrary cannot unload the code while it runs.

#include "update/SessionTask.h"

#include <windows.h>

namespace tovin::updates::sessionTask {
namespace {

void declareLongRunning(void* instance) { CallbackMayRunLong(static_cast<PTP_CALLBACK_INSTANCE>(instance)); }

void CALLBACK onPoolCallback(PTP_CALLBACK_INSTANCE instance, void* context) {
    auto* reference = static_cast<std::shared_ptr<UpdateJob>*>(context);
    FreeLibraryWhenCallbackReturns(instance, static_cast<HMODULE>((*reference)->module));
    run(reference, &declareLongRunning, instance);
}

} // namespace

void* acquireModule() noexcept {
    HMODULE module = nullptr;
    // Any address inside this module names it; the flag without UNCHANGED_REFCOUNT adds a reference.
    auto address = reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&onPoolCallback));
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &module)) return nullptr;
    return module;
}

void releaseModule(void* module) noexcept { FreeLibrary(static_cast<HMODULE>(module)); }

bool submit(std::shared_ptr<UpdateJob>* reference) noexcept {
    return TrySubmitThreadpoolCallback(&onPoolCallback, reference, nullptr) != FALSE;
}

} // namespace tovin::updates::sessionTask
