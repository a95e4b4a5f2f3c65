#pragma once
// Runs the modal report dialog over a real parent window and drives it from inside its own message
// loop: a thread timer finds the dialog once it is up and runs a script against it with ordinary
// messages. A script must end the dialog, at the latest through messages it posts; a dialog still
// open a second later fails the test and is closed, so no test can hang.

#include "report/platform/win32/ReportDialog.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace tovin::test {

using DialogScript = std::function<void(HWND dialog)>;

class ParentWindow {
public:
    ParentWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TovinReportTestParent";
        RegisterClassW(&windowClass); // a second registration fails harmlessly
        window = CreateWindowExW(0, windowClass.lpszClassName, L"parent", WS_OVERLAPPEDWINDOW, 50, 50, 400, 400,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~ParentWindow() {
        if (window) DestroyWindow(window);
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    HWND window = nullptr;
};

namespace detail {

struct DriverState {
    HWND owner = nullptr;
    DialogScript script;
    bool ran = false;
    HWND dialog = nullptr;
    UINT_PTR fallback = 0;
};

inline DriverState*& driverState() {
    static DriverState* state = nullptr;
    return state;
}

inline BOOL CALLBACK findOwnedDialog(HWND window, LPARAM found) {
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (std::wstring(className) == L"#32770" && GetWindow(window, GW_OWNER) == driverState()->owner) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

inline void CALLBACK onFallbackTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    DriverState* state = driverState();
    if (!state || !IsWindow(state->dialog)) return;
    ADD_FAILURE() << "the script left the dialog open";
    EndDialog(state->dialog, IDCANCEL);
}

inline void CALLBACK onDriverTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    DriverState* state = driverState();
    if (!state || state->ran) return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findOwnedDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !IsWindowVisible(dialog)) return;
    KillTimer(nullptr, timer);
    state->ran = true;
    state->dialog = dialog;
    state->script(dialog);
    state->fallback = SetTimer(nullptr, 0, 1000, onFallbackTimer);
}

} // namespace detail

// Shows the dialog over the owner (with the given shell, or the system's when null) and runs the
// script once it is visible. Returns the dialog's result; `scriptRan` tells whether it was shown.
inline int driveReportDialog(HWND owner, Shell* shell, DialogScript script, bool* scriptRan = nullptr) {
    detail::DriverState state{owner, std::move(script)};
    detail::driverState() = &state;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, detail::onDriverTimer);
    const int result = shell ? showReportDialog(owner, *shell) : showReportDialog(owner);
    KillTimer(nullptr, state.ran ? state.fallback : timer);
    detail::driverState() = nullptr;
    if (scriptRan) *scriptRan = state.ran;
    return result;
}

inline std::wstring windowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

inline std::wstring itemText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

inline void click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

inline bool ticked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

} // namespace tovin::test
