#include "engine/WorkerThread.h"

#include <process.h>
#include <windows.h>

namespace tovin {

namespace {

static_assert(sizeof(HANDLE) <= sizeof(std::uintptr_t));

unsigned __stdcall threadMain(void* self) {
    WorkerThread::enter(self);
    return 0;
}

} // namespace

bool WorkerThread::launch() noexcept {
    // _beginthreadex rather than CreateThread so the C runtime's per-thread state is set up.
    const std::uintptr_t created = _beginthreadex(nullptr, 0, &threadMain, this, 0, nullptr);
    if (created == 0) return false;
    handle = created;
    return true;
}

void WorkerThread::awaitExit() noexcept {
    auto* thread = reinterpret_cast<HANDLE>(handle);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace tovin
