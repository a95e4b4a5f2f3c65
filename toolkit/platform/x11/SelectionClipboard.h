#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace tovin::x11 {

// Text on the X CLIPBOARD selection, owned through one of the plug-in's windows. X keeps no copy:
// the owner answers every request itself, so the text lasts while the owning window does. Pasting
// is asynchronous: the answer arrives as an event, which `handle` passes to the waiting callback.
// UI thread only.
class SelectionClipboard {
public:
    SelectionClipboard(Display* display, Window owner);
    SelectionClipboard(const SelectionClipboard&) = delete;
    SelectionClipboard& operator=(const SelectionClipboard&) = delete;
    ~SelectionClipboard();

    // True when the server made this window the owner.
    bool offer(std::string utf8Text, Time time);
    bool owns() const noexcept { return owning; }

    // Asks the owner for its text; `receive` gets it (empty when there is none or the owner refused).
    void requestPaste(Time time, std::function<void(std::string)> receive);

    // Handles selection traffic for the owner window; false for every other event.
    bool handle(const XEvent& event);

    // Before the owner window goes: asks the desktop's clipboard manager, where one runs, to take a
    // copy of the text, and serves its requests for at most `limit`. Other events that arrive
    // meanwhile are dropped (the window is going). True when the manager confirmed the copy.
    bool handOver(int limitMs);

private:
    void answer(const XSelectionRequestEvent& request);
    void finishPaste(const XSelectionEvent& notice);

    Display* display;
    Window owner;
    Atom clipboard, targets, utf8, text, pasteProperty, incr, manager, saveTargets;
    std::string offered;
    bool owning = false;
    std::function<void(std::string)> waiting;
};

} // namespace tovin::x11
