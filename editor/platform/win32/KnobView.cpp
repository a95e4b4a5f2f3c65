/*
 * Places the editor in a child window of the window the host supplies and turns that window's
 * messages into calls on the logic. attached() creates the window with the view's pointer as its
 * creation parameter; windowProcedure() keeps the pointer in the window's user data and passes
 * later messages to handle(), which acts on them once childWindow is set. The window can end in
 * two ways: removed() destroys it, or windowGone() finds it dying underneath the view. Both clear
 * childWindow, the field that decides whether a message still belongs to the view.
 */
#include "editor/platform/win32/KnobView.h"

#include "editor/platform/win32/KeyTranslation.h"
#include "report/platform/win32/ReportDialog.h"

#include <windowsx.h>

namespace tovin::win32 {

using namespace Steinberg;

namespace {

// WS_CLIPCHILDREN keeps the view's painting off the value entry box, which is a child window of
// its own.
constexpr DWORD childStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN; // 0x56000000

PointerEvent pointerFrom(LPARAM lParam, WPARAM wParam, PointerButton button) noexcept {
    PointerEvent event;
    // The coordinates are signed: while a drag is captured the pointer can be left of or above the
    // window, and a low word of 0xFFFB must read as -5, not 65531.
    event.x = GET_X_LPARAM(lParam);
    event.y = GET_Y_LPARAM(lParam);
    event.button = button;
    event.leftButtonDown = (wParam & MK_LBUTTON) != 0;
    event.modifiers = modifiersFromMouseFlags(wParam);
    return event;
}

// Keys the view claims from a dialog-style message loop, which would otherwise use them to move
// the focus or press a default button.
bool dialogKey(WPARAM key) noexcept {
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: return true;
    default: return false;
    }
}

} // namespace

KnobView::KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> drawing, std::unique_ptr<OwnedUpdateCheck> updates,
                   std::unique_ptr<Win32Shell> shell_) noexcept
    : ValueEntryHost(client, std::move(drawing), std::move(updates)), shell(std::move(shell_)) {}

// The window holds a plain pointer to this object, so a view destroyed while still attached has to
// give up its window here.
KnobView::~KnobView() {
    beginDestroy();
    removed();
}

//------------------------------------------------------------------------ IPlugView

tresult PLUGIN_API KnobView::attached(void* parent, FIDString type) {
    // Refuses a second parent while a window exists, and calls that arrive from inside a running
    // attach, removal or destruction.
    if (parent == nullptr || childWindow != nullptr || insideAttached || insideRemoved || destroying ||
        isPlatformTypeSupported(type) != kResultTrue || !canAttach())
        return kResultFalse;

    insideAttached = true;
    const Turn turn(*this);
    // Remembered so that the check after window creation can tell whether this attach is still the
    // current one.
    const std::uint64_t generation = logic.beginAttach();

    if (!WindowClass::acquire(module, className, &KnobView::windowProcedure, classHeld)) {
        insideAttached = false;
        return kResultFalse;
    }

    HWND host = static_cast<HWND>(parent);
    const ViewSize size = logic.sizing.size();
    // The host may run code of its own while the window is made (it sees the new child).
    HWND created = CreateWindowExW(0, className, L"Varnel", childStyle, 0, 0, size.width, size.height, host, nullptr,
                                   module, this);
    if (created == nullptr) {
        insideAttached = false;
        removed();
        releaseClass();
        return kResultFalse;
    }
    // A removal that ran during CreateWindowExW found childWindow still null and could not destroy
    // the new window, so it is destroyed here. IsWindow comes first because the window may already
    // be gone.
    if (logic.generation() != generation || !classHeld) {
        if (IsWindow(created)) DestroyWindow(created);
        insideAttached = false;
        removed();
        releaseClass();
        return kResultFalse;
    }

    // From here handle() treats the window's messages as the view's own. It has to be set before
    // finishAttach(), and if that fails removed() finds the window through it.
    childWindow = created;
    parentWindow = host;
    systemWindow = host;
    if (!logic.finishAttach()) {
        insideAttached = false;
        removed();
        return kResultFalse;
    }
    insideAttached = false;
    return kResultTrue;
}

// Undoes attached() and also serves as its cleanup after a failure, so it copes with a view that
// has no window. A nested call returns kResultOk at once and leaves the work to the outer one.
tresult PLUGIN_API KnobView::removed() {
    if (insideRemoved) return kResultOk;
    insideRemoved = true;
    const Turn turn(*this);

    // Closes the box without committing, ends presses and drags, stops the timers and the check.
    logic.removed();
    accessibles.disconnectAll();
    entry.destroy();
    if (childWindow != nullptr) {
        HWND window = childWindow;
        // Cleared before DestroyWindow, so the messages sent during destruction take the not-owned
        // path in handle(), and windowGone() stops before telling the logic that the window was
        // lost.
        childWindow = nullptr;
        KillTimer(window, static_cast<UINT_PTR>(TimerId::updatePoll));
        KillTimer(window, static_cast<UINT_PTR>(TimerId::frame));
        if (IsWindow(window)) DestroyWindow(window);
    }
    backBuffer.drop();
    clientSize = {0, 0};
    releaseClass();
    // A class given up from inside its last window's destruction is unregistered now it is gone.
    WindowClass::settle(module, className);
    parentWindow = nullptr;
    systemWindow = nullptr;
    insideRemoved = false;
    return kResultOk;
}

//------------------------------------------------------------------------ ViewHost

bool KnobView::openWebAddress(std::string_view address) noexcept {
    // An empty address never reaches the shell.
    if (!shell || address.empty()) return false;
    // Set on each call, because the view's window changes with every attach.
    shell->setOwner(childWindow);
    return shell->open(address);
}

void KnobView::openReportDialog() noexcept {
    if (childWindow == nullptr) return;
    // Modal over the editor: its message loop runs the view's messages, host calls among them.
    const Turn turn(*this);
    showReportDialog(childWindow);
}

//------------------------------------------------------------------------ window

LRESULT CALLBACK KnobView::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stores the view pointer passed to CreateWindowExW. Until this has happened the user data is
    // null and messages go to the default procedure.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* view = reinterpret_cast<KnobView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // A C++ exception must not unwind through the system code that called this procedure, so it
    // ends here and the message counts as handled.
    try {
        return view->handle(window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

LRESULT KnobView::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Tested before ownership, because the user data must be cleared for a window the view has
    // already let go of, too.
    if (message == WM_NCDESTROY) {
        windowGone(window);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Messages for a window this view no longer owns (during creation, or after it let go of it).
    if (window != childWindow) {
        if (message == WM_ERASEBKGND) return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const Turn turn(*this);
    switch (message) {
    // Claims the background is erased; letting the system fill it before each paint would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        // The host may size the window beyond the view; the paint covers whatever it is given.
        clientSize = {LOWORD(lParam), HIWORD(lParam)};
        // The buffer was made for the old size; the next paint needs a new one.
        backBuffer.drop();
        invalidate();
        return 0;
    // The click is still delivered, but it does not activate the window.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr) paintInto(dc);
        // Runs even without a device context, to match BeginPaint.
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
    case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        paintInto(dc);
        // Follows the view's own picture, so the entry box lands on top of it.
        printValueEntry(dc);
        return 0;
    }
    case WM_TIMER:
        // Other timer ids fall through to the default procedure.
        if (wParam == static_cast<WPARAM>(TimerId::frame) || wParam == static_cast<WPARAM>(TimerId::updatePoll)) {
            logic.timers.timer(static_cast<TimerId>(wParam));
            return 0;
        }
        break;
    case WM_GETOBJECT: return accessibles.object(*this, wParam, lParam);
    case WM_CTLCOLOREDIT:
    case WM_COMMAND: {
        LRESULT result = 0;
        if (entryNotification(message, wParam, lParam, result)) return result;
        break;
    }
    case WM_CHAR:
        // These keys have already been offered to the logic as WM_KEYDOWN; the characters
        // translated from them stop here.
        if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE) return 0;
        break;
    // wParam is the virtual key being asked about, or 0 for a general query, which gets 0 back.
    // Keys outside the list stay with the host's dialog handling.
    case WM_GETDLGCODE: return dialogKey(wParam) ? (DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS) : 0;
    case WM_LBUTTONDOWN: logic.pointer.pointerDown(pointerFrom(lParam, wParam, PointerButton::left)); return 0;
    case WM_LBUTTONDBLCLK: logic.pointer.pointerDoubleClick(pointerFrom(lParam, wParam, PointerButton::left)); return 0;
    case WM_MOUSEMOVE: logic.pointer.pointerMove(pointerFrom(lParam, wParam, PointerButton::none)); return 0;
    case WM_LBUTTONUP: logic.pointer.pointerUp(pointerFrom(lParam, wParam, PointerButton::left)); return 0;
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, the wheel reports screen coordinates, so they are
        // converted to the window's own.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &at);
        WheelEvent event;
        event.x = at.x;
        event.y = at.y;
        event.delta = GET_WHEEL_DELTA_WPARAM(wParam);
        event.modifiers = modifiersFromMouseFlags(GET_KEYSTATE_WPARAM(wParam));
        // A wheel turn the logic does not use goes to the default procedure, which passes it up to
        // the parent window, so the host can still scroll.
        if (logic.pointer.wheel(event)) return 0;
        break;
    }
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. Capture coming back to this window, or
        // released by the view itself, is not a loss.
        if (reinterpret_cast<HWND>(lParam) != window && !releasingCapture) logic.pointer.captureLost();
        return 0;
    // Goes on to the default procedure as well, which releases the mouse capture.
    case WM_CANCELMODE: logic.pointer.cancelMode(); break;
    case WM_SETFOCUS: logic.keys.focusGained(); return 0;
    case WM_KILLFOCUS: logic.keys.focusLost(); return 0;
    case WM_KEYDOWN:
        // Unused keys continue to the default procedure instead of being swallowed.
        if (logic.keys.keyDown(keyFromWindowMessage(wParam))) return 0;
        break;
    case WM_KEYUP:
        if (logic.keys.keyUp(keyFromWindowMessage(wParam))) return 0;
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Runs for every WM_NCDESTROY that reaches the view. After removed() has cleared childWindow, it
// only stops the timers and detaches the pointer.
void KnobView::windowGone(HWND window) noexcept {
    KillTimer(window, static_cast<UINT_PTR>(TimerId::updatePoll));
    KillTimer(window, static_cast<UINT_PTR>(TimerId::frame));
    // Any later message finds no view and goes to the default procedure.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (window != childWindow) return;
    // Destroyed underneath the view (its parent went first): let go of everything it held.
    const Turn turn(*this);
    logic.windowDestroyed();
    entry.destroy();
    childWindow = nullptr;
    parentWindow = nullptr;
    systemWindow = nullptr;
    backBuffer.drop();
    clientSize = {0, 0};
    releaseClass();
}

} // namespace tovin::win32
