/*
 * Carries out the view's requests as Win32 calls on one child window and copies finished frames
 * into it. Painting takes two steps: invalidate only marks the window, and paintInto later takes
 * the state from the logic, has the back buffer render it and copies the result to the device
 * context. The constructor finds the module and formats the class name but creates no window, so
 * the calls that need one test childWindow first.
 */
#include "editor/platform/win32/WindowHost.h"

#include "editor/ViewPaintState.h"

namespace tovin::win32 {

using namespace Steinberg;

WindowHost::WindowHost(KnobClient& client, std::unique_ptr<ViewDrawing> drawing_,
                       std::unique_ptr<OwnedUpdateCheck> updates) noexcept
    : KnobPlugView(client, std::move(updates), kPlatformTypeHWND), drawing(std::move(drawing_)) {
    module = moduleOfThisCode();
    WindowClass::formatName(className);
}

WindowHost::~WindowHost() {
    // The frame's bitmap belongs to the drawing's canvas services.
    backBuffer.drop();
    drawing.reset();
}

bool WindowHost::canAttach() const noexcept { return module != nullptr && drawing != nullptr && drawing->ready(); }

void WindowHost::releaseClass() noexcept { WindowClass::release(module, className, classHeld); }

void WindowHost::invalidate() noexcept {
    if (childWindow != nullptr) InvalidateRect(childWindow, nullptr, FALSE);
}

bool WindowHost::startTimer(TimerId id, unsigned periodMs) noexcept {
    return childWindow != nullptr && SetTimer(childWindow, static_cast<UINT_PTR>(id), periodMs, nullptr) != 0;
}

void WindowHost::stopTimer(TimerId id) noexcept {
    if (childWindow != nullptr) KillTimer(childWindow, static_cast<UINT_PTR>(id));
}

double WindowHost::doubleClickIntervalSeconds() noexcept { return static_cast<double>(GetDoubleClickTime()) / 1000.0; }

void WindowHost::setWindowSize(int width, int height) noexcept {
    backBuffer.drop();
    // SWP_NOMOVE is not passed, so this also puts the window at its parent's top left corner.
    if (childWindow != nullptr) SetWindowPos(childWindow, nullptr, 0, 0, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
}

void WindowHost::captureMouse() noexcept {
    if (childWindow != nullptr) SetCapture(childWindow);
}

void WindowHost::releaseMouse() noexcept {
    // ReleaseCapture would take the capture from another window of this thread as well, so it is
    // called only when this window holds it.
    if (childWindow == nullptr || GetCapture() != childWindow) return;
    // The logic lets go itself: the capture-changed message this sends is not a loss to report.
    releasingCapture = true;
    // WM_CAPTURECHANGED is sent before this call returns, so the flag is still set when the
    // message is handled.
    ReleaseCapture();
    releasingCapture = false;
}

void WindowHost::takeFocus() noexcept {
    if (childWindow != nullptr) SetFocus(childWindow);
}

bool WindowHost::viewHasFocus() noexcept { return childWindow != nullptr && GetFocus() == childWindow; }

// A held key sets the high bit, which makes the SHORT negative. The state matches the input
// messages this thread has taken from its queue, not the keyboard at this instant.
bool WindowHost::shiftHeld() noexcept { return GetKeyState(VK_SHIFT) < 0; }

bool WindowHost::controlHeld() noexcept { return GetKeyState(VK_CONTROL) < 0; }

void WindowHost::raiseAccessibleEvent(AccessibleEventKind kind, int child) noexcept {
    if (childWindow == nullptr) return;
    DWORD event = EVENT_OBJECT_FOCUS;
    if (kind == AccessibleEventKind::stateChange)
        event = EVENT_OBJECT_STATECHANGE;
    else if (kind == AccessibleEventKind::reorder)
        event = EVENT_OBJECT_REORDER;
    NotifyWinEvent(event, childWindow, OBJID_CLIENT, child);
}

void WindowHost::paintInto(HDC dc) noexcept {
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
        // Source copy replaces the target's pixels instead of blending, so old window contents
        // cannot show through the frame.
        Gdiplus::DllExports::GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceCopy);
        Gdiplus::DllExports::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeNearestNeighbor);
        Gdiplus::DllExports::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeNone);
        // The explicit width and height keep GDI+ from scaling the bitmap by its resolution.
        Gdiplus::DllExports::GdipDrawImageRectI(graphics, frame->native(), 0, 0, size.width, size.height);
    }
}

} // namespace tovin::win32
