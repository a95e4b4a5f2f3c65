#include "editor/platform/win32/KnobView.h"

#include "editor/ViewPaintState.h"
#include "editor/platform/win32/Accessible.h"
#include "editor/platform/win32/KeyTranslation.h"
#include "text/platform/win32/WideText.h"
#include "report/platform/win32/ReportDialog.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>

namespace tovin::win32 {

using namespace Steinberg;

namespace {

constexpr DWORD childStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN; // 0x56000000

PointerEvent pointerFrom(LPARAM lParam, WPARAM wParam, PointerButton button) noexcept {
    PointerEvent event;
    event.x = GET_X_LPARAM(lParam);
    event.y = GET_Y_LPARAM(lParam);
    event.button = button;
    event.leftButtonDown = (wParam & MK_LBUTTON) != 0;
    event.modifiers = modifiersFromMouseFlags(wParam);
    return event;
}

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

KnobView::KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> drawing_,
                   std::unique_ptr<OwnedUpdateCheck> updates) noexcept
    : KnobPlugView(client, std::move(updates), kPlatformTypeHWND), drawing(std::move(drawing_)), entry(*this) {
    module = moduleOfThisCode();
    WindowClass::formatName(className);
}

KnobView::~KnobView() {
    beginDestroy();
    removed();
    // The frame's bitmap belongs to the drawing's canvas services.
    backBuffer.drop();
    drawing.reset();
}

bool KnobView::canAttach() const noexcept { return module != nullptr && drawing != nullptr && drawing->ready(); }

//------------------------------------------------------------------------ IPlugView

tresult PLUGIN_API KnobView::attached(void* parent, FIDString type) {
    if (parent == nullptr || childWindow != nullptr || insideAttached || insideRemoved || destroying ||
        isPlatformTypeSupported(type) != kResultTrue || !canAttach())
        return kResultFalse;

    insideAttached = true;
    const Turn turn(*this);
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
    if (logic.generation() != generation || !classHeld) {
        if (IsWindow(created)) DestroyWindow(created);
        insideAttached = false;
        removed();
        releaseClass();
        return kResultFalse;
    }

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

tresult PLUGIN_API KnobView::removed() {
    if (insideRemoved) return kResultOk;
    insideRemoved = true;
    const Turn turn(*this);

    // Closes the box without committing, ends presses and drags, stops the timers and the check.
    logic.removed();
    disconnectAccessibles();
    entry.destroy();
    if (childWindow != nullptr) {
        HWND window = childWindow;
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

void KnobView::accessibleCreated(Accessible* object) noexcept {
    try {
        accessibles.push_back(object);
    } catch (...) {
        // Without the entry the object is only not cut off at removal.
    }
}

void KnobView::accessibleDestroyed(Accessible* object) noexcept { std::erase(accessibles, object); }

void KnobView::disconnectAccessibles() noexcept {
    // Disconnecting releases the references other processes hold, which may destroy objects and so
    // change the list: work on a copy, each object kept alive while it is cut off.
    std::vector<Accessible*> current;
    try {
        current = accessibles;
    } catch (...) {
        return;
    }
    for (Accessible* object : current) {
        if (std::find(accessibles.begin(), accessibles.end(), object) == accessibles.end()) continue;
        object->AddRef();
        CoDisconnectObject(static_cast<IAccessible*>(object), 0);
        object->Release();
    }
}

void KnobView::releaseClass() noexcept { WindowClass::release(module, className, classHeld); }

//------------------------------------------------------------------------ ViewHost

void KnobView::invalidate() noexcept {
    if (childWindow != nullptr) InvalidateRect(childWindow, nullptr, FALSE);
}

bool KnobView::startTimer(TimerId id, unsigned periodMs) noexcept {
    return childWindow != nullptr && SetTimer(childWindow, static_cast<UINT_PTR>(id), periodMs, nullptr) != 0;
}

void KnobView::stopTimer(TimerId id) noexcept {
    if (childWindow != nullptr) KillTimer(childWindow, static_cast<UINT_PTR>(id));
}

double KnobView::doubleClickIntervalSeconds() noexcept { return static_cast<double>(GetDoubleClickTime()) / 1000.0; }

void KnobView::setWindowSize(int width, int height) noexcept {
    backBuffer.drop();
    if (childWindow != nullptr) SetWindowPos(childWindow, nullptr, 0, 0, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
}

void KnobView::captureMouse() noexcept {
    if (childWindow != nullptr) SetCapture(childWindow);
}

void KnobView::releaseMouse() noexcept {
    if (childWindow == nullptr || GetCapture() != childWindow) return;
    // The logic lets go itself: the capture-changed message this sends is not a loss to report.
    releasingCapture = true;
    ReleaseCapture();
    releasingCapture = false;
}

void KnobView::takeFocus() noexcept {
    if (childWindow != nullptr) SetFocus(childWindow);
}

bool KnobView::viewHasFocus() noexcept { return childWindow != nullptr && GetFocus() == childWindow; }

bool KnobView::shiftHeld() noexcept { return GetKeyState(VK_SHIFT) < 0; }

bool KnobView::controlHeld() noexcept { return GetKeyState(VK_CONTROL) < 0; }

bool KnobView::openWebAddress(std::string_view address) noexcept {
    try {
        const std::wstring wide = text::wideFromUtf8(address);
        if (wide.empty()) return false;
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(childWindow, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32;
    } catch (...) {
        return false;
    }
}

void KnobView::openReportDialog() noexcept {
    if (childWindow == nullptr) return;
    // Modal over the editor: its message loop runs the view's messages, host calls among them.
    const Turn turn(*this);
    showReportDialog(childWindow);
}

bool KnobView::createValueEntry() noexcept { return childWindow != nullptr && entry.create(childWindow, module); }

bool KnobView::valueEntryAlive() noexcept { return entry.alive() && GetParent(entry.window()) == childWindow; }

void KnobView::placeValueEntry(const ValueEntryLayout& layout) noexcept { entry.place(layout); }

void KnobView::setValueEntryText(std::string_view text) noexcept { entry.setText(text); }

std::size_t KnobView::valueEntryText(char* buffer, std::size_t capacity) noexcept {
    return entry.text(buffer, capacity);
}

TextSelection KnobView::valueEntrySelection() noexcept { return entry.selection(); }

void KnobView::setValueEntrySelection(TextSelection selection) noexcept { entry.select(selection); }

void KnobView::showValueEntry() noexcept { entry.show(); }

bool KnobView::valueEntryHasFocus() noexcept { return entry.hasFocus(); }

void KnobView::editValueEntry(const EntryEditCommand& command) noexcept { entry.edit(command); }

void KnobView::destroyValueEntry() noexcept { entry.destroy(); }

void KnobView::raiseAccessibleEvent(AccessibleEventKind kind, int child) noexcept {
    if (childWindow == nullptr) return;
    DWORD event = EVENT_OBJECT_FOCUS;
    if (kind == AccessibleEventKind::stateChange)
        event = EVENT_OBJECT_STATECHANGE;
    else if (kind == AccessibleEventKind::reorder)
        event = EVENT_OBJECT_REORDER;
    NotifyWinEvent(event, childWindow, OBJID_CLIENT, child);
}

//------------------------------------------------------------------------ window

LRESULT CALLBACK KnobView::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* view = reinterpret_cast<KnobView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return view->handle(window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

LRESULT KnobView::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        // The host may size the window beyond the view; the paint covers whatever it is given.
        clientSize = {LOWORD(lParam), HIWORD(lParam)};
        backBuffer.drop();
        invalidate();
        return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr) paintInto(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
    case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        paintInto(dc);
        printValueEntry(dc);
        return 0;
    }
    case WM_TIMER:
        if (wParam == static_cast<WPARAM>(TimerId::frame) || wParam == static_cast<WPARAM>(TimerId::updatePoll)) {
            logic.timers.timer(static_cast<TimerId>(wParam));
            return 0;
        }
        break;
    case WM_GETOBJECT: return accessibleObject(wParam, lParam);
    case WM_CTLCOLOREDIT:
        if (reinterpret_cast<HWND>(lParam) == entry.window() && entry.window() != nullptr)
            return ValueEntryBox::colours(reinterpret_cast<HDC>(wParam));
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE && reinterpret_cast<HWND>(lParam) == entry.window() &&
            entry.window() != nullptr && !entry.settingText()) {
            char text[valueEntryMaxLength * 4 + 8];
            const std::size_t length = entry.text(text, sizeof text);
            // A text too long for the box reaches the logic as too long, so it counts as typed.
            logic.valueEntry.changed(length < sizeof text ? std::string_view(text, length)
                                                             : std::string_view(text, std::strlen(text)));
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE) return 0;
        break;
    case WM_GETDLGCODE: return dialogKey(wParam) ? (DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS) : 0;
    case WM_LBUTTONDOWN: logic.pointer.pointerDown(pointerFrom(lParam, wParam, PointerButton::left)); return 0;
    case WM_LBUTTONDBLCLK: logic.pointer.pointerDoubleClick(pointerFrom(lParam, wParam, PointerButton::left)); return 0;
    case WM_MOUSEMOVE: logic.pointer.pointerMove(pointerFrom(lParam, wParam, PointerButton::none)); return 0;
    case WM_LBUTTONUP: logic.pointer.pointerUp(pointerFrom(lParam, wParam, PointerButton::left)); return 0;
    case WM_MOUSEWHEEL: {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &at);
        WheelEvent event;
        event.x = at.x;
        event.y = at.y;
        event.delta = GET_WHEEL_DELTA_WPARAM(wParam);
        event.modifiers = modifiersFromMouseFlags(GET_KEYSTATE_WPARAM(wParam));
        if (logic.pointer.wheel(event)) return 0;
        break;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window && !releasingCapture) logic.pointer.captureLost();
        return 0;
    case WM_CANCELMODE: logic.pointer.cancelMode(); break;
    case WM_SETFOCUS: logic.keys.focusGained(); return 0;
    case WM_KILLFOCUS: logic.keys.focusLost(); return 0;
    case WM_KEYDOWN:
        if (logic.keys.keyDown(keyFromWindowMessage(wParam))) return 0;
        break;
    case WM_KEYUP:
        if (logic.keys.keyUp(keyFromWindowMessage(wParam))) return 0;
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void KnobView::windowGone(HWND window) noexcept {
    KillTimer(window, static_cast<UINT_PTR>(TimerId::updatePoll));
    KillTimer(window, static_cast<UINT_PTR>(TimerId::frame));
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

void KnobView::paintInto(HDC dc) noexcept {
    ViewPaintState state = logic.paintState();
    if (dc == nullptr || state.widthPx <= 0 || state.heightPx <= 0 || !drawing || !drawing->ready()) return;
    GdiplusCanvasFactory& canvases = drawing->canvases();
    state.windowWidthPx = clientSize.width;
    state.windowHeightPx = clientSize.height;
    const ViewSize size = paintedSize(state);
    auto* frame = static_cast<GdiplusBitmap*>(backBuffer.paint(canvases, state, drawing->renderer()));
    if (frame == nullptr) return;
    if (auto target = canvases.createCanvas(dc)) {
        Gdiplus::GpGraphics* graphics = target->native();
        Gdiplus::DllExports::GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceCopy);
        Gdiplus::DllExports::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeNearestNeighbor);
        Gdiplus::DllExports::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeNone);
        Gdiplus::DllExports::GdipDrawImageRectI(graphics, frame->native(), 0, 0, size.width, size.height);
    }
}

void KnobView::printValueEntry(HDC dc) noexcept {
    HWND box = entry.window();
    if (dc == nullptr || box == nullptr || childWindow == nullptr) return;
    RECT bounds{};
    GetWindowRect(box, &bounds);
    MapWindowPoints(HWND_DESKTOP, childWindow, reinterpret_cast<POINT*>(&bounds), 2);
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, bounds.left, bounds.top, nullptr);
    SendMessageW(box, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
    RestoreDC(dc, saved);
}

LRESULT KnobView::accessibleObject(WPARAM wParam, LPARAM lParam) noexcept {
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return 0;
    Accessible* object = Accessible::create(*this);
    if (object == nullptr) return 0;
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, object);
    object->Release();
    return result;
}

} // namespace tovin::win32
