/*
 * Plays both sides of the X selection protocol for one window. As owner, it keeps the text from
 * `offer` and answers other clients' requests until a SelectionClear, a new offer or the
 * destructor ends that. As reader, requestPaste stores a callback and asks the owner to convert;
 * the SelectionNotify that comes back through `handle` leads to finishPaste, which reads the
 * property and runs the callback. The event loop must therefore pass its events to `handle`, while
 * handOver runs a short loop of its own.
 */
#include "toolkit/platform/x11/SelectionClipboard.h"

#include <X11/Xatom.h>

#include <poll.h>
#include <time.h>

#include <utility>

namespace tovin::x11 {

SelectionClipboard::SelectionClipboard(Display* display, Window owner) : display(display), owner(owner) {
    // False has the server create an atom it does not know yet, so each of these names a real atom
    // to compare with.
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    text = XInternAtom(display, "TEXT", False);
    pasteProperty = XInternAtom(display, "TOVIN_PASTE", False);
    incr = XInternAtom(display, "INCR", False);
    manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
}

SelectionClipboard::~SelectionClipboard() {
    // The server is asked as well, so that a selection another client has since taken is not
    // cleared.
    if (owning && XGetSelectionOwner(display, clipboard) == owner)
        XSetSelectionOwner(display, clipboard, None, CurrentTime);
}

bool SelectionClipboard::offer(std::string utf8Text, Time time) {
    offered = std::move(utf8Text);
    XSetSelectionOwner(display, clipboard, owner, time);
    // XSetSelectionOwner returns no verdict, and the server ignores a request older than the last
    // ownership change, so the owner is read back.
    owning = XGetSelectionOwner(display, clipboard) == owner;
    if (!owning) offered.clear();
    return owning;
}

void SelectionClipboard::requestPaste(Time time, std::function<void(std::string)> receive) {
    if (owning && XGetSelectionOwner(display, clipboard) == owner) {
        // Our own text: no round trip through the server.
        receive(offered);
        return;
    }
    // Only one paste waits at a time: a new request replaces the callback of an unanswered one. On
    // the path above, by contrast, `receive` has already run when this method returns.
    waiting = std::move(receive);
    // Removes any value left from an earlier transfer, so that what finishPaste reads belongs to
    // this one.
    XDeleteProperty(display, owner, pasteProperty);
    XConvertSelection(display, clipboard, utf8, pasteProperty, owner, time);
    XFlush(display);
}

bool SelectionClipboard::handle(const XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        if (event.xselectionrequest.owner != owner) return false;
        answer(event.xselectionrequest);
        return true;
    case SelectionClear:
        if (event.xselectionclear.window != owner || event.xselectionclear.selection != clipboard) return false;
        // Another client has taken the clipboard; from now on requestPaste asks that client.
        owning = false;
        offered.clear();
        return true;
    case SelectionNotify:
        if (event.xselection.requestor != owner || event.xselection.selection != clipboard) return false;
        finishPaste(event.xselection);
        return true;
    default: return false;
    }
}

bool SelectionClipboard::handOver(int limitMs) {
    if (!owning || XGetSelectionOwner(display, clipboard) != owner) return false;
    if (XGetSelectionOwner(display, manager) == None) return false;
    const Atom property = XInternAtom(display, "TOVIN_SAVE", False);
    // The manager fetches the text with ordinary SelectionRequests, served in the loop below, and
    // ends with a SelectionNotify for its own selection, where a property of None means it
    // refused.
    XConvertSelection(display, manager, saveTargets, property, owner, CurrentTime);
    XFlush(display);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (true) {
        // The queue is emptied before each poll: events Xlib has already read from the socket
        // would not make the descriptor readable.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionNotify && event.xselection.requestor == owner &&
                event.xselection.selection == manager)
                return event.xselection.property != None;
            if (event.type == SelectionRequest && event.xselectionrequest.owner == owner)
                answer(event.xselectionrequest);
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 10.9 s to 11.1 s gives 1000 - 800 = 200 ms.
        const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs >= limitMs) return false;
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(limitMs - elapsedMs));
    }
}

void SelectionClipboard::answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Old clients name no property; the target's name is the one to use then.
    reply.property = request.property != None ? request.property : request.target;

    if (!owning || request.selection != clipboard) {
        reply.property = None;
    } else if (request.target == targets) {
        // Xlib takes format 32 data as an array of longs, which is what Atom is, even where a long
        // has 64 bits.
        const Atom offeredTargets[] = {targets, utf8, XA_STRING, text};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offeredTargets), 4);
    } else if (request.target == utf8 || request.target == text || request.target == XA_STRING) {
        // Latin-1 readers get the ASCII text unchanged; anything else is not sent as STRING.
        bool ascii = true;
        for (unsigned char c : offered) ascii = ascii && c < 0x80;
        if (request.target == XA_STRING && !ascii) {
            reply.property = None;
        } else {
            // A request for TEXT leaves the encoding to the owner, so the reply's type names what
            // was really sent, UTF8_STRING.
            const Atom type = request.target == XA_STRING ? XA_STRING : utf8;
            XChangeProperty(display, request.requestor, reply.property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
        }
    } else {
        reply.property = None;
    }
    // Sent for refusals too, since the requestor waits for it, and only after the property is
    // written, since the requestor reads that on receiving the event.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

void SelectionClipboard::finishPaste(const XSelectionEvent& notice) {
    // Emptied before the call, so the callback may start another paste without its new callback
    // being wiped.
    std::function<void(std::string)> receive = std::move(waiting);
    waiting = nullptr;
    std::string received;
    if (notice.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        // A one-line box takes at most a few hundred bytes; larger (incremental) transfers are refused.
        if (XGetWindowProperty(display, owner, notice.property, 0, 4096, True, AnyPropertyType, &type, &format, &items,
                               &left, &data) == Success &&
            data != nullptr) {
            // In format 8 `items` counts bytes. The 4096 asked for above counts 32-bit units, so
            // at most 16384 bytes arrive.
            if (format == 8 && type != incr) received.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
    }
    // Runs on failure too, with an empty string, so the caller learns that the paste is over.
    if (receive) receive(std::move(received));
}

} // namespace tovin::x11
