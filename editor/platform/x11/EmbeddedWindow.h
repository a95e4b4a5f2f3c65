#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <memory>

#include "editor/Geometry.h"
#include "editor/platform/x11/DesktopSettings.h"
#include "editor/platform/x11/XErrorTrap.h"

namespace tovin::x11 {

// The connection and child window of one attach: its own display connection, the XEmbed window in
// the host's window, the cairo surface over it and the sizes the server reports. The window always
// covers the host's window, which may be larger than the view. Host UI thread only.
class EmbeddedWindow {
public:
    EmbeddedWindow() = default;
    ~EmbeddedWindow() { close(); }
    EmbeddedWindow(const EmbeddedWindow&) = delete;
    EmbeddedWindow& operator=(const EmbeddedWindow&) = delete;

    // Opens a connection and maps a window of (at least) `view` in `parent`; false when any step
    // failed (what was made stays until close).
    bool open(Window parent, ViewSize view) noexcept;
    // Destroys the window and closes the connection.
    void close() noexcept;
    // The host destroyed its window, and so ours: only the connection is left.
    void forget() noexcept;

    Display* display() const noexcept { return connection; }
    Window window() const noexcept { return child; }
    Window parent() const noexcept { return parentWindow; }
    cairo_surface_t* surface() const noexcept { return windowSurface; }
    ViewSize size() const noexcept { return windowSize; }
    const PointerSettings& pointer() const noexcept { return pointerSettings; }
    bool isOpen() const noexcept { return connection != nullptr && child != None; }
    bool isXembedMessage(const XClientMessageEvent& message) const noexcept {
        return message.message_type == xembed && message.format == 32;
    }

    // The view's size changed: the window follows, still covering the host's window. True when the
    // window's size changed.
    bool resizeView(ViewSize view) noexcept;
    // The host's window changed size: the window keeps covering it.
    bool parentResized(ViewSize parentNow, ViewSize view) noexcept;
    // The window's size as the server has it; true when it changed.
    bool configured(int width, int height) noexcept;

    // Asks for the keyboard focus. CurrentTime: a request stamped with an older event's time would
    // be ignored after any focus change the host made since.
    void requestFocus() noexcept;
    // Whether the keyboard's modifier state has `mask` held now (not at the event being handled).
    bool modifierHeld(unsigned mask) const noexcept;

private:
    // The size that covers both the view and the host's window.
    ViewSize covering(ViewSize view) const noexcept;

    Display* connection = nullptr;
    Window child = None;
    Window parentWindow = None;
    Visual* visual = nullptr;
    ViewSize windowSize{};
    ViewSize parentSize{0, 0};
    cairo_surface_t* windowSurface = nullptr;
    std::unique_ptr<XErrorTrap> errorTrap;
    Atom xembedInfo = None;
    Atom xembed = None;
    PointerSettings pointerSettings;
};

} // namespace tovin::x11
