/*
 * Registers one window class for the whole process and counts its holders under a lock. acquire
 * adds a holder and release takes it away, trying to unregister at zero; if a window still exists
 * then, the attempt is left pending for settle.
 */
#include "editor/platform/win32/WindowClass.h"

#include <cwchar>

namespace tovin::win32 {

namespace {

SRWLOCK classLock = SRWLOCK_INIT;
std::uint32_t registrations = 0; // guarded by classLock
bool unregisterPending = false;  // guarded by classLock

// SRW locks are not recursive, so a method that holds this must not call another one that takes
// it.
class ClassLockHold {
public:
    ClassLockHold() noexcept { AcquireSRWLockExclusive(&classLock); }
    ~ClassLockHold() { ReleaseSRWLockExclusive(&classLock); }
    ClassLockHold(const ClassLockHold&) = delete;
    ClassLockHold& operator=(const ClassLockHold&) = delete;
};

} // namespace

void WindowClass::formatName(wchar_t (&name)[nameCapacity]) noexcept {
    std::swprintf(name, nameCapacity, L"Tovin%lsBroadcast040", L"Varnel");
}

bool WindowClass::acquire(HINSTANCE module, const wchar_t* name, WNDPROC procedure, bool& held) noexcept {
    WNDCLASSW windowClass{};
    // CS_DBLCLKS is what makes Windows send double-click messages to windows of this class.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = name;

    const ClassLockHold hold;
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // A holder that acquires twice is counted once, which matches its single effective release.
    if (!held) ++registrations;
    // The class is in use again, so a removal left over from earlier is called off.
    unregisterPending = false;
    held = true;
    return true;
}

void WindowClass::release(HINSTANCE module, const wchar_t* name, bool& held) noexcept {
    const ClassLockHold hold;
    if (!held) return;
    held = false;
    if (registrations > 0 && --registrations == 0)
        unregisterPending = !UnregisterClassW(name, module) && GetLastError() == ERROR_CLASS_HAS_WINDOWS;
}

void WindowClass::settle(HINSTANCE module, const wchar_t* name) noexcept {
    const ClassLockHold hold;
    // The count is tested again because a new holder may have arrived since the failed attempt.
    if (registrations == 0 && unregisterPending)
        unregisterPending = !UnregisterClassW(name, module) && GetLastError() == ERROR_CLASS_HAS_WINDOWS;
}

std::uint32_t WindowClass::count() noexcept {
    const ClassLockHold hold;
    return registrations;
}

HINSTANCE moduleOfThisCode() noexcept {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&moduleOfThisCode), &module)) return nullptr;
    return module;
}

} // namespace tovin::win32
