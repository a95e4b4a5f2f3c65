#include "editor/platform/x11/KnobView.h"

#include <X11/Xutil.h>

#include "editor/platform/x11/KeyTranslation.h"
#include "report/platform/x11/ReportDialog.h"

namespace tovin::x11 {

using namespace Steinberg;

namespace {

// XEmbed messages the view reacts to: the embedder moving its keyboard focus in and out.
constexpr long xembedFocusIn = 4;
constexpr long xembedFocusOut = 5;

// The events the modal dialog holds back. Expose, focus and destroy events are not among them, so
// the view keeps painting and tracking its state behind the dialog.
bool isUserInput(int type) noexcept {
    return type == ButtonPress || type == ButtonRelease || type == MotionNotify || type == KeyPress ||
           type == KeyRelease;
}

} // namespace

KnobView::KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> painter, std::unique_ptr<OwnedUpdateCheck> updates,
                   std::unique_ptr<Shell> shell)
    : ValueEntryHost(client, std::move(painter), std::move(updates)), shell(std::move(shell)) {}

KnobView::~KnobView() {
    beginDestroy();
    removed();
}

Window KnobView::reportDialogWindow() const noexcept { return dialog ? dialog->window() : None; }

//------------------------------------------------------------------------ attach and removal

bool KnobView::refuseAttach() const noexcept {
    return embedded.window() != None || embedded.display() != nullptr || insideAttached || insideRemoved ||
           destroying || !painter || !painter->ready();
}

tresult PLUGIN_API KnobView::attached(void* parent, FIDString type) {
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || refuseAttach()) return kResultFalse;

    // Without the host's run loop nothing would ever deliver the window's events or the timers.
    Linux::IRunLoop* hostLoop = nullptr;
    if (plugFrame == nullptr ||
        plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) != kResultOk ||
        hostLoop == nullptr)
        return kResultFalse;
    const bool linked = runLoop.open(hostLoop);
    hostLoop->release();
    if (!linked) return kResultFalse;

    const Turn turn(*this);
    insideAttached = true;
    const std::uint64_t generation = logic.beginAttach();
    const auto parentId = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
    bool ok = openWindow(parentId);
    clicks.configure(embedded.pointer());
    ok = ok && logic.generation() == generation;
    if (ok) {
        systemWindow = parent;
        ok = runLoop.watch(ConnectionNumber(embedded.display()), [this] { pumpEvents(); });
    }
    // Starts the frame timer through startTimer, caches the power state and repaints.
    if (ok) ok = logic.finishAttach() && logic.generation() == generation && embedded.window() != None;
    insideAttached = false;
    if (!ok) {
        removed();
        return kResultFalse;
    }
    return kResultOk;
}

tresult PLUGIN_API KnobView::removed() {
    if (insideRemoved) return kResultOk;
    insideRemoved = true;
    // Host code run from here may drop the host's last reference; not while the view is being destroyed.
    const bool hold = !destroying;
    if (hold) addRef();
    // Closes the box without committing, ends a drag, stops both timers, cancels an update check.
    logic.removed();
    closeDialog();
    entry.reset();
    closeWindow();
    systemWindow = nullptr;
    paintPending = false;
    insideRemoved = false;
    if (hold) release();
    return kResultOk;
}

void KnobView::windowGone() noexcept {
    // The host destroyed its window (and so ours); removal still comes and closes the connection.
    embedded.forget();
    closeDialog();
    entry.reset();
    backBuffer.reset();
    clipboard.reset();
    logic.windowDestroyed();
}

void KnobView::closeDialog() noexcept { dialog.reset(); }

//------------------------------------------------------------------------ links and the report dialog

bool KnobView::openWebAddress(std::string_view address) noexcept { return shell != nullptr && shell->open(address); }

void KnobView::openReportDialog() noexcept {
    if (!embedded.isOpen() || !painter || !clipboard || !shell) return;
    if (dialog && dialog->result() == 0) {
        dialog->raise();
        return;
    }
    dialog = ReportDialog::open(embedded.display(), embedded.window(), painter->canvases(), *shell, *clipboard,
                                logic.sizing.contentScale());
}

//------------------------------------------------------------------------ events

void KnobView::pumpEvents() noexcept {
    const Turn turn(*this);
    try {
        // XPending also reads what the server sent meanwhile, so nothing waits for the next wake-up.
        while (embedded.display() != nullptr && XPending(embedded.display()) > 0) {
            XEvent event;
            XNextEvent(embedded.display(), &event);
            dispatch(event);
        }
        if (dialog) dialog->paintIfNeeded();
    } catch (...) {
        // Nothing may cross into the host's loop.
    }
}

void KnobView::dispatch(XEvent& event) {
    if (clipboard && clipboard->handle(event)) return;
    if (dialog && event.xany.window == dialog->window()) {
        dialog->handle(event);
        if (dialog->result() != 0) closeDialog();
        return;
    }
    const Window window = embedded.window();
    if (window != None && event.type == ConfigureNotify && event.xconfigure.window == embedded.parent()) {
        // The host's window changed size: the view's window keeps covering it.
        if (embedded.parentResized({event.xconfigure.width, event.xconfigure.height}, logic.sizing.size())) {
            backBuffer.reset();
            invalidate();
        }
        return;
    }
    if (window == None || event.xany.window != window) return;
    if (dialog && isUserInput(event.type)) {
        // The report dialog is modal to the editor: input to the view only brings it forward.
        if (event.type == ButtonPress || event.type == KeyPress) dialog->raise();
        return;
    }
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) invalidate();
        break;
    case ButtonPress: buttonPress(event.xbutton); break;
    case ButtonRelease: buttonRelease(event.xbutton); break;
    case MotionNotify: pointerMotion(event); break;
    case KeyPress: keyPress(event.xkey); break;
    case KeyRelease: keyRelease(event.xkey); break;
    case FocusIn:
    case FocusOut: focusChange(event.xfocus); break;
    case DestroyNotify:
        if (event.xdestroywindow.window == window) windowGone();
        break;
    case ConfigureNotify:
        // An embedder may size the window to its own layout, whatever the view asked for.
        if (event.xconfigure.window == window) windowResized(event.xconfigure.width, event.xconfigure.height);
        break;
    case ClientMessage:
        if (embedded.isXembedMessage(event.xclient)) {
            if (event.xclient.data.l[1] == xembedFocusIn) {
                XFocusChangeEvent in{};
                in.type = FocusIn;
                in.mode = NotifyNormal;
                in.detail = NotifyNonlinear;
                focusChange(in);
            } else if (event.xclient.data.l[1] == xembedFocusOut) {
                XFocusChangeEvent out{};
                out.type = FocusOut;
                out.mode = NotifyNormal;
                out.detail = NotifyNonlinear;
                focusChange(out);
            }
        }
        break;
    case MappingNotify: XRefreshKeyboardMapping(&event.xmapping); break;
    default: break;
    }
}

void KnobView::buttonPress(const XButtonEvent& event) {
    lastEventTime = event.time;
    const std::uint8_t modifiers = modifiersFromState(event.state);
    if (event.button == Button4 || event.button == Button5) {
        WheelEvent wheel{static_cast<double>(event.x), static_cast<double>(event.y),
                         event.button == Button4 ? wheelNotch : -wheelNotch, modifiers};
        logic.pointer.wheel(wheel);
        return;
    }
    if (event.button != Button1) return;
    const bool isDouble = clicks.press(event.button, event.x, event.y, static_cast<std::uint32_t>(event.time));

    // Clicks inside the box place the caret or select; they never reach the view.
    if (entryPress(event, isDouble)) return;

    PointerEvent pointerEvent{static_cast<double>(event.x), static_cast<double>(event.y), PointerButton::left, true,
                              modifiers};
    if (isDouble)
        logic.pointer.pointerDoubleClick(pointerEvent);
    else
        logic.pointer.pointerDown(pointerEvent);
}

void KnobView::buttonRelease(const XButtonEvent& event) {
    lastEventTime = event.time;
    if (event.button != Button1) return;
    if (entryRelease()) return;
    PointerEvent pointerEvent{static_cast<double>(event.x), static_cast<double>(event.y), PointerButton::left, false,
                              modifiersFromState(event.state)};
    logic.pointer.pointerUp(pointerEvent);
}

void KnobView::pointerMotion(XEvent& event) {
    // Only the newest position of a burst matters.
    while (XCheckTypedWindowEvent(embedded.display(), embedded.window(), MotionNotify, &event)) {}
    const XMotionEvent& motion = event.xmotion;
    lastEventTime = motion.time;
    if (entryDrag(motion)) return;
    PointerEvent pointerEvent{static_cast<double>(motion.x), static_cast<double>(motion.y), PointerButton::none,
                              (motion.state & Button1Mask) != 0, modifiersFromState(motion.state)};
    logic.pointer.pointerMove(pointerEvent);
}

void KnobView::keyPress(XKeyEvent& event) {
    lastEventTime = event.time;
    char text[16];
    KeySym keysym = NoSymbol;
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    const KeyEvent key = keyFromKeysym(keysym, event.state);
    if (boxFocused()) {
        entryKey(key);
        return;
    }
    logic.keys.keyDown(key);
}

void KnobView::keyRelease(XKeyEvent& event) {
    lastEventTime = event.time;
    // Auto-repeat arrives as release and press with one timestamp: only the presses count, as the
    // keyboard model expects repeats without releases.
    if (XEventsQueued(embedded.display(), QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(embedded.display(), &next);
        if (next.type == KeyPress && next.xkey.window == event.window && next.xkey.keycode == event.keycode &&
            next.xkey.time == event.time)
            return;
    }
    if (boxFocused()) return;
    char text[16];
    KeySym keysym = NoSymbol;
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    logic.keys.keyUp(keyFromKeysym(keysym, event.state));
}

void KnobView::focusChange(const XFocusChangeEvent& event) {
    // Pointer-follows-focus notices and the grab bracket of a menu elsewhere are not focus changes.
    if (event.detail == NotifyPointer || event.detail == NotifyInferior) return;
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab) return;
    if (event.type == FocusIn) {
        windowFocused = true;
        if (!boxFocused()) setViewFocus(true);
        return;
    }
    windowFocused = false;
    innerFocusLost(); // leaving the box commits it
    setViewFocus(false);
}

void KnobView::tick(TimerId id) noexcept {
    const Turn turn(*this);
    try {
        logic.timers.timer(id);
        if (id == TimerId::frame) entryBlink();
        // Events Xlib already read from the socket do not make it readable again.
        pumpEvents();
    } catch (...) {}
}

} // namespace tovin::x11
