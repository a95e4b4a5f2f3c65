/*
 * Records X errors per display instead of leaving them to the handler installed before. Xlib has
 * one error handler for the whole process, so the traps share a list: the first installs
 * `onError`, the last one out restores the earlier handler. `onError` only sets a flag, which
 * `syncFailed` reads and clears.
 */
#include "editor/platform/x11/XErrorTrap.h"

#include <algorithm>
#include <vector>

namespace tovin::x11 {

namespace {

struct Trapped {
    Display* display;
    bool failed;
};

std::vector<Trapped>& trapped() {
    static std::vector<Trapped> displays;
    return displays;
}

XErrorHandler previousHandler = nullptr;

int onError(Display* display, XErrorEvent* error) {
    for (Trapped& entry : trapped()) {
        if (entry.display != display) continue;
        entry.failed = true;
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

} // namespace

XErrorTrap::XErrorTrap(Display* display) : display(display) {
    if (trapped().empty()) previousHandler = XSetErrorHandler(onError);
    trapped().push_back({display, false});
}

XErrorTrap::~XErrorTrap() {
    auto& list = trapped();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Trapped& t) { return t.display == display; }),
               list.end());
    if (!list.empty()) return;
    // Put the earlier handler back, unless someone installed another one after ours.
    const XErrorHandler current = XSetErrorHandler(previousHandler);
    // Xlib reveals the current handler only by replacing it, so a foreign one is put back after
    // the fact.
    if (current != onError) XSetErrorHandler(current);
    previousHandler = nullptr;
}

bool XErrorTrap::syncFailed() {
    // Errors arrive later than the requests that cause them; this round trip brings in those of
    // all requests sent so far before the flag is read.
    XSync(display, False);
    for (Trapped& entry : trapped()) {
        if (entry.display != display) continue;
        const bool failed = entry.failed;
        entry.failed = false;
        return failed;
    }
    return false;
}

} // namespace tovin::x11
