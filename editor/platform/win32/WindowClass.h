#pragma once

#include <windows.h>

#include <cstdint>

namespace tovin::win32 {

// The editor's window class, shared by every view of the process. Each view that creates a window
// holds one registration; the class is registered with the first and unregistered with the last.
// The count, RegisterClassW and UnregisterClassW all run under one process-wide exclusive lock, so
// one view's teardown cannot unregister the class while another view is registering or using it.
class WindowClass {
public:
    // "Tovin" + product + "Broadcast040", as the class name (at most 80 characters with the zero).
    static constexpr std::size_t nameCapacity = 80;
    static void formatName(wchar_t (&name)[nameCapacity]) noexcept;

    // Registers the class (or counts one more holder when it already exists) and sets `held`.
    // False when the registration failed for any other reason than the class existing already.
    static bool acquire(HINSTANCE module, const wchar_t* name, WNDPROC procedure, bool& held) noexcept;
    // Gives the holder's registration back if `held` is set, and clears it; the last one unregisters
    // the class. The flag is read and cleared under the lock, so a nested release does nothing.
    static void release(HINSTANCE module, const wchar_t* name, bool& held) noexcept;

    // Unregisters a class whose last holder let go while a window of it still existed (from inside
    // that window's own destruction): the system refuses then, so the attempt is repeated here.
    static void settle(HINSTANCE module, const wchar_t* name) noexcept;

    // Live registrations of this process.
    static std::uint32_t count() noexcept;
};

// The module that holds this code (the plug-in's DLL, or the test executable it is linked into),
// found from an address inside it without changing its reference count. Null when the lookup fails.
HINSTANCE moduleOfThisCode() noexcept;

} // namespace tovin::win32
