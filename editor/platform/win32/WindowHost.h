#pragma once

#include "editor/KnobPlugView.h"
#include "editor/ViewPainter.h"
#include "editor/platform/win32/ViewDrawing.h"
#include "editor/platform/win32/WindowClass.h"

#include <memory>

namespace tovin {
class KnobClient;
}

namespace tovin::win32 {

// What the core asks of the window itself on Windows: invalidation and painting through an
// off-screen premultiplied bitmap with GDI+, the window's timers, its size, the mouse capture, the
// keyboard focus and state, and the accessibility events. The window's class is held here; the
// value-entry box and the window's messages are the layers above.
class WindowHost : public KnobPlugView {
public:
    // False when the view could not get what it needs to draw (GDI+, its module, its artwork);
    // such a view refuses every attach.
    bool canAttach() const noexcept;

    // For the accessible object and tests.
    HWND window() const noexcept { return childWindow; }

protected:
    WindowHost(KnobClient& client, std::unique_ptr<ViewDrawing> drawing,
               std::unique_ptr<OwnedUpdateCheck> updates) noexcept;
    ~WindowHost() override;

    //--- ViewHost
    void invalidate() noexcept override;
    bool startTimer(TimerId id, unsigned periodMs) noexcept override;
    void stopTimer(TimerId id) noexcept override;
    double doubleClickIntervalSeconds() noexcept override;
    void setWindowSize(int width, int height) noexcept override;
    void captureMouse() noexcept override;
    void releaseMouse() noexcept override;
    void takeFocus() noexcept override;
    bool viewHasFocus() noexcept override;
    bool shiftHeld() noexcept override;
    bool controlHeld() noexcept override;
    void raiseAccessibleEvent(AccessibleEventKind kind, int child) noexcept override;

    void paintInto(HDC dc) noexcept;
    void releaseClass() noexcept;

    std::unique_ptr<ViewDrawing> drawing;
    HINSTANCE module = nullptr;
    wchar_t className[WindowClass::nameCapacity] = {};
    bool classHeld = false;

    ViewBackBuffer backBuffer; // made again at the next paint after a size change

    HWND childWindow = nullptr;
    HWND parentWindow = nullptr;
    ViewSize clientSize{0, 0}; // as the last WM_SIZE gave it; may exceed the view's
    bool releasingCapture = false;
};

} // namespace tovin::win32
