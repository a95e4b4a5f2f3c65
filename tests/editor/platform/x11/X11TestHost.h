/*
 * Stands in for a plug-in host so that tests can drive a view from a single thread. A view asks
 * TestFrame for the run loop, registers its timers and descriptors there, and gets its callbacks
 * only while a test is inside runUntil or runFor. HostDisplay works over its own X connection, so
 * input it sends takes effect in the view once the loop runs again. Reading the clipboard runs the
 * loop itself, while serving it handles just the requests that have already arrived.
 */
#pragma once
// A small Linux VST 3 host for the editor's tests: its own run loop (timers and descriptor handlers,
// as IRunLoop asks), a frame that hands the loop out and resizes on request, a top-level X11 window
// to embed the view in, synthetic input through XTest, the CLIPBOARD as another client sees it, and
// screenshots of what the server shows.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "tests/toolkit/platform/x11/FontCacheRelease.h"
#include "tests/editor/platform/x11/XvfbServer.h"

namespace tovin::test {

// Reference counting here is bookkeeping only: release never deletes the object, so whoever
// creates the loop must keep it alive for as long as a view may use it.
class TestRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
            // A successful query hands the caller a reference, which it has to give back with
            // release.
            addRef();
            *obj = static_cast<Steinberg::Linux::IRunLoop*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--references); }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override {
        if (handler == nullptr || fd < 0) return Steinberg::kInvalidArgument;
        // The loop holds its own reference for as long as the entry is in the list, and
        // unregisterEventHandler gives it back.
        handler->addRef();
        handlers.push_back({handler, fd});
        ++handlerRegistrations;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override {
        // Each call removes one entry, the first that matches. A handler registered for two
        // descriptors therefore takes two calls to remove.
        auto it =
            std::find_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.handler == handler; });
        if (it == handlers.end()) return Steinberg::kInvalidArgument;
        // The entry goes before the reference does, so if release destroys the handler, the list
        // no longer points to it.
        handlers.erase(it);
        handler->release();
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override {
        // A zero period is refused because such a timer would be due on every pass and the loop
        // would never wait.
        if (handler == nullptr || ms == 0) return Steinberg::kInvalidArgument;
        handler->addRef();
        // The first call comes one full period after registration, not at once.
        timers.push_back({handler, ms, Clock::now() + std::chrono::milliseconds(ms)});
        timerPeriods.push_back(ms);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override {
        auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
        if (it == timers.end()) return Steinberg::kInvalidArgument;
        timers.erase(it);
        handler->release();
        return Steinberg::kResultOk;
    }

    // Runs the loop: timers when due, handlers when their descriptor is readable; stops at the
    // deadline or as soon as `done` says so.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
        // Returns true as soon as the condition holds and false if it still doesn't at the
        // deadline. Without a condition it runs for the whole limit and returns true.
        const auto deadline = Clock::now() + limit;
        while (true) {
            if (done && done()) return true;
            const auto now = Clock::now();
            if (now >= deadline) return done ? done() : true;
            // Walks by index and rereads the size each time, because onTimer may add or remove
            // entries and would invalidate iterators. An entry that slides into a freed slot is
            // picked up on the next pass.
            for (std::size_t i = 0; i < timers.size(); ++i) {
                if (timers[i].due > now) continue;
                Steinberg::Linux::ITimerHandler* handler = timers[i].handler;
                // Set before the callback, after which index i may belong to another timer or to
                // none. Counting from now drops missed periods: a 30 ms timer due at 100 but
                // served at 145 is next due at 175.
                timers[i].due = now + std::chrono::milliseconds(timers[i].ms);
                handler->onTimer(); // may unregister any timer, itself included
                if (done && done()) return true;
            }
            auto wake = deadline;
            for (const Timer& t : timers) wake = std::min(wake, t.due);
            // Polls a copy of the descriptors, since the callbacks below may change the handler
            // list.
            std::vector<pollfd> fds;
            for (const Handler& h : handlers) fds.push_back({h.fd, POLLIN, 0});
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
            // The wait is clamped to 0..20 ms. A timer 50 ms away gives 20, so the condition is
            // checked again in good time; one already overdue gives 0, where a negative timeout
            // would make poll block indefinitely.
            poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, std::min<long long>(wait, 20))));
            for (const pollfd& p : fds) {
                if ((p.revents & POLLIN) == 0) continue;
                // Looked up afresh because a handler called earlier in this round may have
                // unregistered this one.
                auto it =
                    std::find_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.fd == p.fd; });
                if (it != handlers.end()) it->handler->onFDIsSet(p.fd);
            }
        }
    }
    void runFor(std::chrono::milliseconds time) { runUntil(nullptr, time); }

    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval ms;
        std::chrono::steady_clock::time_point due;
    };
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    using Clock = std::chrono::steady_clock;
    std::vector<Timer> timers;
    std::vector<Handler> handlers;
    // Entries stay after a timer is unregistered, unlike those in the timers list.
    std::vector<Steinberg::Linux::TimerInterval> timerPeriods; // every registration, in order
    int handlerRegistrations = 0;
    // References handed out and not yet returned; zero means that every addRef has been matched by
    // a release.
    int references = 0;
};

// The host's frame: hands out the run loop (unless told not to) and resizes the view on request,
// its own window first when it has one (as a host sizes the window it embeds the view in).
class TestFrame final : public Steinberg::IPlugFrame {
public:
    // The loop is borrowed, not owned. Passing null gives a host without a run loop: the query for
    // it then fails with kNoInterface.
    explicit TestFrame(TestRunLoop* loop) : loop(loop) {}

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
            addRef();
            *obj = static_cast<Steinberg::IPlugFrame*>(this);
            return Steinberg::kResultOk;
        }
        // The reference taken here is counted on the loop, not on the frame.
        if (loop != nullptr && Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid))
            return loop->queryInterface(iid, obj);
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--references); }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override {
        // Counted before the arguments are checked, so rejected requests show up too.
        ++resizeRequests;
        if (view == nullptr || newSize == nullptr) return Steinberg::kInvalidArgument;
        if (display != nullptr) {
            XResizeWindow(display, hostWindow, static_cast<unsigned>(newSize->getWidth()),
                          static_cast<unsigned>(newSize->getHeight()));
            // Waits until the server has processed the resize, so the view's onSize runs with the
            // host window already at its new size.
            XSync(display, False);
        }
        // onSize is called from inside the view's own resizeView request, and its result becomes
        // the answer to that request.
        return view->onSize(newSize);
    }

    TestRunLoop* loop;
    Display* display = nullptr;
    Window hostWindow = None;
    int resizeRequests = 0;
    int references = 0;
};

// The host's side of the display: a top-level window at the screen's origin (no window manager
// runs, so window and screen coordinates agree), XTest input, the clipboard and screenshots.
// Tells a selection's requestor that the property it named now holds the answer.
inline void notifySelection(Display* display, const XSelectionRequestEvent& request) {
    // The fields are copied from the request so that the requestor can match the answer to its
    // question. Returning the property unchanged signals success; None there would mean a refusal.
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = request.property;
    reply.time = request.time;
    // With an empty event mask the server delivers the event to the client that created the
    // requestor window, whatever events that client selected.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

// Owns one X connection and one window, both released in the destructor, which is why copying is
// disabled.
class HostDisplay {
public:
    explicit HostDisplay(unsigned width = 700, unsigned height = 700) {
        // Comes before XOpenDisplay(nullptr), which takes the server's name from the DISPLAY
        // environment variable.
        XvfbServer::display();
        display = XOpenDisplay(nullptr);
        if (display == nullptr) throw std::runtime_error("no X display");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor)) throw std::runtime_error("no XTest");
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0x303030;
        // StructureNotifyMask has to be selected before the window is mapped, or the wait for
        // MapNotify below would never end.
        attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        XMapWindow(display, window);
        XEvent mapped;
        // Blocks until the window is really on screen, dropping other structure events on the way.
        // Setting the focus and taking screenshots both need a viewable window.
        do XWindowEvent(display, window, StructureNotifyMask, &mapped);
        while (mapped.type != MapNotify);
        XSync(display, False);
    }
    ~HostDisplay() {
        // Destroying the window also destroys any subwindows still embedded in it.
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;

    // VST 3 passes an X11 parent as the window's ID held in a pointer-sized value, not as a
    // pointer to anything.
    void* parent() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }

    std::vector<Window> children() const {
        Window root = None, parentWindow = None;
        Window* list = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parentWindow, &list, &count);
        // With no children the list is null and the count 0, which gives an empty vector.
        std::vector<Window> result(list, list + count);
        if (list != nullptr) XFree(list);
        return result;
    }

    // Synthetic input, as a user at the server's keyboard and mouse would give it.
    void moveTo(double x, double y) {
        // XTest takes whole pixels, so coordinates are rounded to the nearest one: 10.4 becomes 10
        // and 10.5 becomes 11.
        XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(std::lround(x)),
                             static_cast<int>(std::lround(y)), 0);
        XFlush(display);
    }
    void button(unsigned which, bool down) {
        XTestFakeButtonEvent(display, which, down ? True : False, 0);
        XFlush(display);
    }
    void click(double x, double y, unsigned which = Button1) {
        // A button event carries no position and acts wherever the pointer is, so the move has to
        // come first.
        moveTo(x, y);
        button(which, true);
        button(which, false);
    }
    void key(KeySym keysym, bool down) {
        // XTest presses keys, not symbols. A symbol on a key's shifted level, such as a plus sign
        // on a US layout, comes out only if Shift is held as well.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, 0);
        XFlush(display);
    }
    // One key stroke with modifiers held (XK_Shift_L, XK_Control_L).
    void stroke(KeySym keysym, std::initializer_list<KeySym> held = {}) {
        for (KeySym m : held) key(m, true);
        key(keysym, true);
        key(keysym, false);
        for (KeySym m : held) key(m, false);
    }
    void typeText(const std::string& text) {
        // Latin-1 keysyms equal their character codes, so '5' can be passed on directly. Only the
        // plus and percent signs get Shift; other characters are sent as plain strokes and should
        // be ones that need no modifier.
        for (char c : text) {
            if (c == '+' || c == '%')
                stroke(c == '+' ? XK_plus : XK_percent, {XK_Shift_L});
            else
                stroke(static_cast<KeySym>(static_cast<unsigned char>(c)));
        }
    }
    void focus(Window target) {
        XSetInputFocus(display, target, RevertToParent, CurrentTime);
        // Makes sure the focus has changed before any key is sent, since key events go to the
        // focused window.
        XSync(display, False);
    }

    // The CLIPBOARD as another program reads it: the owner's UTF-8 text, or nothing.
    std::optional<std::string> readClipboard(TestRunLoop& loop) {
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom property = XInternAtom(display, "TEST_CLIPBOARD", False);
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
        XFlush(display);
        XEvent notice;
        // The owner may be the view under test, which can answer only while its handlers run, so
        // the wait goes through the loop. The check itself doesn't block and leaves other events
        // queued.
        const bool answered =
            loop.runUntil([&] { return XCheckTypedWindowEvent(display, window, SelectionNotify, &notice) == True; });
        // Nothing comes back on a timeout, or when the property is None because there is no owner
        // or it refused the format. An empty clipboard text is an empty string instead.
        if (!answered || notice.xselection.property == None) return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so 4096 reads up to 16384 bytes. True deletes the
        // property once it has been read to its end.
        XGetWindowProperty(display, window, property, 0, 4096, True, AnyPropertyType, &type, &format, &items, &left,
                           &data);
        std::string text = data != nullptr ? std::string(reinterpret_cast<char*>(data), items) : std::string();
        if (data != nullptr) XFree(data);
        return text;
    }
    // Makes this client the CLIPBOARD's owner with `text`; serve requests with serveClipboard.
    void ownClipboard(std::string text) {
        // X records only who owns a selection, so the text must be kept here to answer each later
        // request.
        offered = std::move(text);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
        XFlush(display);
    }
    void serveClipboard() {
        XEvent event;
        // Drains the requests already received and returns without waiting, so it has to be called
        // after the other side has asked.
        while (XCheckTypedEvent(display, SelectionRequest, &event)) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XChangeProperty(display, request.requestor, request.property, XInternAtom(display, "UTF8_STRING", False), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
            // Sent after the property is written, because the requestor reads it as soon as it is
            // notified.
            notifySelection(display, request);
        }
        XFlush(display);
    }

    // What the server shows of a window, as a cairo image (opaque ARGB32), or of its top-left
    // width x height when given; caller destroys it.
    cairo_surface_t* capture(Window target, int width = 0, int height = 0) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, target, &attributes);
        // XGetImage needs a viewable window, with the requested area inside both the window and
        // the screen.
        XImage* image = XGetImage(display, target, 0, 0, static_cast<unsigned>(width > 0 ? width : attributes.width),
                                  static_cast<unsigned>(height > 0 ? height : attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) return nullptr;
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->width, image->height);
        auto* pixels = cairo_image_surface_get_data(out);
        const int stride = cairo_image_surface_get_stride(out);
        // XGetPixel hides the image's byte order and layout. The top byte is replaced by full
        // alpha, so the host's background 0x303030 is stored as 0xff303030. Rows are stepped by
        // cairo's stride, which is in bytes.
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                reinterpret_cast<std::uint32_t*>(pixels + y * stride)[x] =
                    0xff000000u | (static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0x00ffffffu);
        // Cairo has to be told that the pixels were written directly, behind its back.
        cairo_surface_mark_dirty(out);
        // Frees the X image and its data; the surface holds its own copy.
        XDestroyImage(image);
        return out;
    }

    Display* display = nullptr;
    Window window = None;

private:
    std::string offered;
};

} // namespace tovin::test
