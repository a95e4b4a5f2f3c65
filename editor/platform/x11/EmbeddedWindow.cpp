/*
 * Keeps a child window inside a host's window over an X connection of its own, with a cairo
 * surface to draw on. Opening reads the parent's attributes, creates a child large enough to cover
 * it, announces it for XEmbed, maps it and wraps it in the surface; after a failure, close undoes
 * whatever was made. Size changes from the view, the parent or the server end in configured, which
 * keeps the recorded size and the surface in step. X reports errors asynchronously, so opening
 * syncs with the error trap before it trusts a result.
 */
#include "editor/platform/x11/EmbeddedWindow.h"

#include <X11/Xatom.h>
#include <cairo-xlib.h>

#include <algorithm>

namespace tovin::x11 {

namespace {

constexpr long windowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                              KeyReleaseMask | FocusChangeMask | StructureNotifyMask;

} // namespace

bool EmbeddedWindow::open(Window parentId, ViewSize view) noexcept {
    connection = XOpenDisplay(nullptr);
    if (connection == nullptr) return false;
    errorTrap = std::make_unique<XErrorTrap>(connection);

    XWindowAttributes parentAttributes;
    if (!XGetWindowAttributes(connection, parentId, &parentAttributes) || errorTrap->syncFailed()) return false;

    parentSize = {parentAttributes.width, parentAttributes.height};
    const ViewSize size = covering(view);
    XSetWindowAttributes attributes{};
    attributes.event_mask = windowEvents;
    attributes.background_pixmap = None; // never erased: every paint covers the whole window
    attributes.border_pixel = 0;
    // The colormap has to belong to the window's visual, so both come from the parent, as does the
    // depth.
    attributes.colormap = parentAttributes.colormap;
    child =
        XCreateWindow(connection, parentId, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height),
                      0, parentAttributes.depth, InputOutput, parentAttributes.visual,
                      CWEventMask | CWBackPixmap | CWBorderPixel | CWColormap, &attributes);
    // XCreateWindow returns an ID before the server has accepted the request. After a failed sync
    // the ID is cleared so that close does not destroy a window that was never made.
    if (child == None || errorTrap->syncFailed()) {
        child = None;
        return false;
    }
    parentWindow = parentId;
    visual = parentAttributes.visual;
    windowSize = size;
    // The host's window may be, or become, larger than the view: the view's window covers it.
    XSelectInput(connection, parentId, StructureNotifyMask);

    XStoreName(connection, child, "Varnel");
    // XEmbed: protocol version 0, mapped.
    xembedInfo = XInternAtom(connection, "_XEMBED_INFO", False);
    xembed = XInternAtom(connection, "_XEMBED", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    const long info[2] = {0, 1};
    XChangeProperty(connection, child, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XMapWindow(connection, child);

    windowSurface = cairo_xlib_surface_create(connection, child, visual, size.width, size.height);
    if (cairo_surface_status(windowSurface) != CAIRO_STATUS_SUCCESS) return false;
    pointerSettings = readPointerSettings(connection);
    return !errorTrap->syncFailed();
}

void EmbeddedWindow::close() noexcept {
    if (windowSurface != nullptr) cairo_surface_destroy(windowSurface), windowSurface = nullptr;
    if (connection != nullptr) {
        if (child != None) XDestroyWindow(connection, child);
        child = None;
        // The trap was made on this connection, so it goes before the connection is closed.
        errorTrap.reset();
        XCloseDisplay(connection);
        connection = nullptr;
    }
    child = None;
    parentWindow = None;
    parentSize = {0, 0};
}

void EmbeddedWindow::forget() noexcept {
    child = None;
    if (windowSurface != nullptr) cairo_surface_destroy(windowSurface), windowSurface = nullptr;
}

bool EmbeddedWindow::resizeView(ViewSize view) noexcept {
    if (connection == nullptr || child == None) return false;
    const ViewSize size = covering(view);
    XMoveResizeWindow(connection, child, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    // The size is recorded without waiting for the server, so a later ConfigureNotify with the
    // same size returns false from configured and counts as no change.
    return configured(size.width, size.height);
}

bool EmbeddedWindow::parentResized(ViewSize parentNow, ViewSize view) noexcept {
    parentSize = parentNow;
    const ViewSize size = covering(view);
    if (size == windowSize) return false;
    XResizeWindow(connection, child, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    return configured(size.width, size.height);
}

bool EmbeddedWindow::configured(int width, int height) noexcept {
    if (width == windowSize.width && height == windowSize.height) return false;
    windowSize = {width, height};
    // Cairo does not follow the size of an X window by itself and would keep clipping to the old
    // one.
    if (windowSurface != nullptr) cairo_xlib_surface_set_size(windowSurface, width, height);
    return true;
}

ViewSize EmbeddedWindow::covering(ViewSize view) const noexcept {
    // Each dimension is chosen separately: a 400 by 300 view in a 500 by 200 parent gives 500 by
    // 300.
    return {std::max(view.width, parentSize.width), std::max(view.height, parentSize.height)};
}

void EmbeddedWindow::requestFocus() noexcept { XSetInputFocus(connection, child, RevertToParent, CurrentTime); }

bool EmbeddedWindow::modifierHeld(unsigned mask) const noexcept {
    if (connection == nullptr || child == None) return false;
    Window root, under;
    int rootX, rootY, x, y;
    unsigned state = 0;
    // This asks the server and waits for its reply. The returned state holds pointer buttons as
    // well as modifiers, so the mask picks out the wanted bits.
    XQueryPointer(connection, child, &root, &under, &rootX, &rootY, &x, &y, &state);
    return (state & mask) != 0;
}

} // namespace tovin::x11
