#pragma once

#include <X11/Xlib.h>

namespace tovin::x11 {

// Xlib's default error handler ends the process, so a window the host destroyed under the view
// would take the host down with it. While any view holds a trap, errors on the plug-in's own
// connections are recorded instead; errors on other connections still reach the handler that was
// installed before (the host's). UI thread only; the handler itself is process-wide.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    ~XErrorTrap();

    // Waits for the server to answer everything sent so far and reports whether any of it failed
    // since the last call.
    bool syncFailed();

private:
    Display* display;
};

} // namespace tovin::x11
