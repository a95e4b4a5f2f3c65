#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <memory>

#include "editor/KnobPlugView.h"
#include "editor/platform/x11/EmbeddedWindow.h"
#include "editor/platform/x11/OwnedUpdateCheck.h"
#include "editor/platform/x11/RunLoopLink.h"
#include "editor/platform/x11/ViewDrawing.h"
#include "toolkit/platform/x11/SelectionClipboard.h"

namespace tovin {
class KnobClient;
}

namespace tovin::x11 {

// What the core asks of the window itself on Linux: painting through an off-screen image, the run
// loop's timers, the window's size, the keyboard focus and the keyboard's state. The value-entry
// box and the window's events are the layers above; they hook into painting, the timers and focus.
class WindowHost : public KnobPlugView {
protected:
    WindowHost(KnobClient& client, std::unique_ptr<ViewDrawing> painter, std::unique_ptr<OwnedUpdateCheck> updates);
    ~WindowHost() override;

    // KnobPlugView: paint what was invalidated and send everything to the server.
    void turnEnded() noexcept override;

    //--- ViewHost
    void invalidate() noexcept override;
    bool startTimer(TimerId id, unsigned periodMs) noexcept override;
    void stopTimer(TimerId id) noexcept override;
    double doubleClickIntervalSeconds() noexcept override;
    void setWindowSize(int width, int height) noexcept override;
    void captureMouse() noexcept override {}
    void releaseMouse() noexcept override {}
    void takeFocus() noexcept override;
    bool viewHasFocus() noexcept override { return viewFocused; }
    bool shiftHeld() noexcept override { return embedded.modifierHeld(ShiftMask); }
    bool controlHeld() noexcept override { return embedded.modifierHeld(ControlMask); }
    void raiseAccessibleEvent(AccessibleEventKind, int) noexcept override {}

    // A timer fired (from the host's run loop).
    virtual void tick(TimerId id) noexcept = 0;
    // Draws over the painted frame before it goes to the window.
    virtual void paintOverlay(cairo_surface_t* frame) noexcept = 0;
    // The keyboard focus leaves whatever had it inside the view (the value-entry box, which commits).
    virtual void innerFocusLost() noexcept = 0;

    // The window of one attach, and the clipboard that lives as long as it.
    bool openWindow(Window parent) noexcept;
    void closeWindow() noexcept;
    // What the core was last told: the view, not the box, has the focus.
    void setViewFocus(bool focused) noexcept;
    // The window's size as the server has it (the host may have made it larger than the view).
    void windowResized(int width, int height) noexcept;

    std::unique_ptr<ViewDrawing> painter;
    EmbeddedWindow embedded;
    std::unique_ptr<SelectionClipboard> clipboard;
    RunLoopLink runLoop;
    bool windowFocused = false; // the X keyboard focus is in the view's window
    std::unique_ptr<Bitmap> backBuffer;
    bool paintPending = false;

private:
    void paint() noexcept;

    bool viewFocused = false;
};

} // namespace tovin::x11
