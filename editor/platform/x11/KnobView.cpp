#include "editor/platform/x11/KnobView.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/platform/x11/KeyTranslation.h"
#include "editor/ViewPainter.h"
#include "report/platform/x11/ReportDialog.h"
#include "text/Utf8.h"
#include "toolkit/platform/x11/FontChoice.h"

namespace tovin::x11 {

using namespace Steinberg;

namespace {

constexpr long windowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                              KeyReleaseMask | FocusChangeMask | StructureNotifyMask;

// XEmbed messages the view reacts to: the embedder moving its keyboard focus in and out.
constexpr long xembedFocusIn = 4;
constexpr long xembedFocusOut = 5;

// How long removal waits for a clipboard manager to take copied text: long enough for a manager
// on the same desktop, short enough that a stuck one does not hold up the host.
constexpr int clipboardHandOverMs = 250;

bool isUserInput(int type) noexcept {
    return type == ButtonPress || type == ButtonRelease || type == MotionNotify || type == KeyPress ||
           type == KeyRelease;
}

RunLoopLink::Timer slotOf(TimerId id) noexcept {
    return id == TimerId::updatePoll ? RunLoopLink::Timer::updatePoll : RunLoopLink::Timer::frame;
}

} // namespace

KnobView::KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> painter, std::unique_ptr<OwnedUpdateCheck> updates,
                   std::unique_ptr<Shell> shell)
    : KnobPlugView(client, std::move(updates), kPlatformTypeX11EmbedWindowID), painter(std::move(painter)),
      shell(std::move(shell)) {}

KnobView::~KnobView() {
    beginDestroy();
    removed();
}

// The outermost entry from the host or the run loop ended: paint what was invalidated and send
// everything to the server.
void KnobView::turnEnded() noexcept {
    if (paintPending) paint();
    if (display != nullptr) XFlush(display);
}

Window KnobView::reportDialogWindow() const noexcept { return dialog ? dialog->window() : None; }

//------------------------------------------------------------------------ attach and removal

bool KnobView::refuseAttach() const noexcept {
    return window != None || display != nullptr || insideAttached || insideRemoved || destroying || !painter ||
           !painter->ready();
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
    bool ok = createWindow(parentId) && logic.generation() == generation;
    if (ok) {
        systemWindow = parent;
        ok = runLoop.watch(ConnectionNumber(display), [this] { pumpEvents(); });
    }
    // Starts the frame timer through startTimer, caches the power state and repaints.
    if (ok) ok = logic.finishAttach() && logic.generation() == generation && window != None;
    insideAttached = false;
    if (!ok) {
        removed();
        return kResultFalse;
    }
    return kResultOk;
}

bool KnobView::createWindow(Window parentId) noexcept {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    errorTrap = std::make_unique<XErrorTrap>(display);

    XWindowAttributes parentAttributes;
    if (!XGetWindowAttributes(display, parentId, &parentAttributes) || errorTrap->syncFailed()) return false;

    parentSize = {parentAttributes.width, parentAttributes.height};
    const ViewSize size = covering(logic.sizing.size());
    XSetWindowAttributes attributes{};
    attributes.event_mask = windowEvents;
    attributes.background_pixmap = None; // never erased: every paint covers the whole window
    attributes.border_pixel = 0;
    attributes.colormap = parentAttributes.colormap;
    window =
        XCreateWindow(display, parentId, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), 0,
                      parentAttributes.depth, InputOutput, parentAttributes.visual,
                      CWEventMask | CWBackPixmap | CWBorderPixel | CWColormap, &attributes);
    if (window == None || errorTrap->syncFailed()) {
        window = None;
        return false;
    }
    parentWindow = parentId;
    visual = parentAttributes.visual;
    windowSize = size;
    // The host's window may be, or become, larger than the view: the view's window covers it.
    XSelectInput(display, parentId, StructureNotifyMask);

    XStoreName(display, window, "Varnel");
    // XEmbed: protocol version 0, mapped.
    xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    xembed = XInternAtom(display, "_XEMBED", False);
    const long info[2] = {0, 1};
    XChangeProperty(display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XMapWindow(display, window);

    windowSurface = cairo_xlib_surface_create(display, window, visual, size.width, size.height);
    if (cairo_surface_status(windowSurface) != CAIRO_STATUS_SUCCESS) return false;
    clipboard = std::make_unique<SelectionClipboard>(display, window);
    pointer = readPointerSettings(display);
    clicks.configure(pointer);
    return !errorTrap->syncFailed();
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
    closeConnection();
    systemWindow = nullptr;
    paintPending = false;
    insideRemoved = false;
    if (hold) release();
    return kResultOk;
}

void KnobView::closeConnection() noexcept {
    runLoop.close();
    // Copied text lives only as long as its owner window; a clipboard manager can keep it.
    if (clipboard && window != None) clipboard->handOver(clipboardHandOverMs);
    clipboard.reset();
    backBuffer.reset();
    if (windowSurface != nullptr) cairo_surface_destroy(windowSurface), windowSurface = nullptr;
    if (display != nullptr) {
        if (window != None) XDestroyWindow(display, window);
        window = None;
        errorTrap.reset();
        XCloseDisplay(display);
        display = nullptr;
    }
    window = None;
    parentWindow = None;
    parentSize = {0, 0};
    windowFocused = false;
    viewFocused = false;
}

void KnobView::windowGone() noexcept {
    // The host destroyed its window (and so ours); removal still comes and closes the connection.
    window = None;
    closeDialog();
    entry.reset();
    if (windowSurface != nullptr) cairo_surface_destroy(windowSurface), windowSurface = nullptr;
    backBuffer.reset();
    clipboard.reset();
    logic.windowDestroyed();
}

void KnobView::closeDialog() noexcept { dialog.reset(); }

//------------------------------------------------------------------------ ViewHost

void KnobView::invalidate() noexcept {
    paintPending = true;
    if (!insideTurn()) paint();
}

bool KnobView::startTimer(TimerId id, unsigned periodMs) noexcept {
    return runLoop.startTimer(slotOf(id), periodMs, [this, id] { tick(id); });
}

void KnobView::stopTimer(TimerId id) noexcept { runLoop.stopTimer(slotOf(id)); }

double KnobView::doubleClickIntervalSeconds() noexcept { return pointer.doubleClickMs / 1000.0; }

void KnobView::setWindowSize(int width, int height) noexcept {
    rect = ViewRect(rect.left, rect.top, rect.left + width, rect.top + height);
    backBuffer.reset();
    if (display == nullptr || window == None) return;
    const ViewSize size = covering({width, height});
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    windowResized(size.width, size.height);
}

ViewSize KnobView::covering(ViewSize view) const noexcept {
    return {std::max(view.width, parentSize.width), std::max(view.height, parentSize.height)};
}

void KnobView::parentResized(int width, int height) noexcept {
    parentSize = {width, height};
    const ViewSize size = covering(logic.sizing.size());
    if (size == windowSize) return;
    XResizeWindow(display, window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    windowResized(size.width, size.height);
}

void KnobView::windowResized(int width, int height) noexcept {
    if (width == windowSize.width && height == windowSize.height) return;
    windowSize = {width, height};
    backBuffer.reset();
    if (windowSurface != nullptr) cairo_xlib_surface_set_size(windowSurface, width, height);
    invalidate();
}

void KnobView::takeFocus() noexcept {
    if (display == nullptr || window == None) return;
    // CurrentTime: a focus request stamped with an older event's time would be ignored after any
    // focus change the host made since.
    if (!windowFocused) XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // X answers with a FocusIn event later; the view counts as focused at once, as the core expects
    // of a focus change it asked for.
    windowFocused = true;
    if (entry && entry->focused) {
        entry->focused = false;
        logic.valueEntry.focusLost(); // the box loses the focus to the view: it commits
    }
    setViewFocus(true);
}

void KnobView::setViewFocus(bool focused) noexcept {
    if (viewFocused == focused) return;
    viewFocused = focused;
    if (focused)
        logic.keys.focusGained();
    else
        logic.keys.focusLost();
}

bool KnobView::viewHasFocus() noexcept { return viewFocused; }

bool KnobView::shiftHeld() noexcept {
    if (display == nullptr || window == None) return false;
    Window root, child;
    int rootX, rootY, x, y;
    unsigned mask = 0;
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return (mask & ShiftMask) != 0;
}

bool KnobView::controlHeld() noexcept {
    if (display == nullptr || window == None) return false;
    Window root, child;
    int rootX, rootY, x, y;
    unsigned mask = 0;
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return (mask & ControlMask) != 0;
}

bool KnobView::openWebAddress(std::string_view address) noexcept { return shell != nullptr && shell->open(address); }

void KnobView::openReportDialog() noexcept {
    if (display == nullptr || window == None || !painter || !clipboard || !shell) return;
    if (dialog && dialog->result() == 0) {
        dialog->raise();
        return;
    }
    dialog = ReportDialog::open(display, window, painter->canvases(), *shell, *clipboard, logic.sizing.contentScale());
}

bool KnobView::createValueEntry() noexcept {
    if (window == None) return false;
    try {
        entry.emplace(interfaceFontFamily());
    } catch (...) {
        entry.reset();
        return false;
    }
    ++entrySerial;
    return true;
}

void KnobView::placeValueEntry(const ValueEntryLayout& layout) noexcept {
    if (!entry) return;
    entry->place(layout);
    invalidate();
}

void KnobView::setValueEntryText(std::string_view text) noexcept {
    if (!entry) return;
    entry->text().setText(text::decodeUtf8(text));
    invalidate();
}

std::size_t KnobView::valueEntryText(char* buffer, std::size_t capacity) noexcept {
    if (!entry) {
        if (capacity > 0) buffer[0] = '\0';
        return 0;
    }
    const std::string text = entry->text().utf8();
    if (capacity > 0) {
        const std::size_t copied = std::min(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return text.size();
}

TextSelection KnobView::valueEntrySelection() noexcept {
    if (!entry) return {};
    return {entry->text().anchor(), entry->text().caret()};
}

void KnobView::setValueEntrySelection(TextSelection selection) noexcept {
    if (!entry) return;
    entry->text().select(selection.start, selection.end);
    invalidate();
}

void KnobView::showValueEntry() noexcept {
    if (!entry) return;
    entry->visible = true;
    entry->focused = true;
    entry->text().selectAll();
    entry->showCaret(nowSeconds());
    if (display != nullptr && window != None && !windowFocused)
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    windowFocused = true;
    // The box is drawn by the view, but for the core it is a window of its own that took the focus.
    setViewFocus(false);
    invalidate();
}

void KnobView::editValueEntry(const EntryEditCommand& command) noexcept {
    try {
        entryEdit(command);
    } catch (...) {}
}

void KnobView::destroyValueEntry() noexcept {
    entry.reset();
    invalidate();
}

//------------------------------------------------------------------------ value-entry editing

void KnobView::entryChanged() {
    if (!entry) return;
    entry->showCaret(nowSeconds());
    invalidate();
    logic.valueEntry.changed(entry->text().utf8());
}

void KnobView::entryCopy(bool cut) {
    if (!entry || !clipboard || !entry->text().hasSelection()) return;
    const std::string selected = text::encodeUtf8(entry->text().selectedText());
    if (!clipboard->offer(selected, lastEventTime)) return;
    if (cut && !entry->text().cut().empty()) entryChanged();
}

void KnobView::entryPaste() {
    if (!entry || !clipboard) return;
    const unsigned serial = entrySerial;
    clipboard->requestPaste(lastEventTime, [this, serial](std::string text) {
        // The answer may come after the box closed, or for an earlier box.
        if (!entry || serial != entrySerial) return;
        if (entry->text().paste(text::decodeUtf8(text))) entryChanged();
    });
}

void KnobView::entryEdit(const EntryEditCommand& command) {
    if (!entry) return;
    TextField& field = entry->text();
    bool changed = false;
    switch (command.edit) {
    case EntryEdit::selectAll: field.selectAll(); break;
    case EntryEdit::copy: entryCopy(false); break;
    case EntryEdit::cut: entryCopy(true); break;
    case EntryEdit::paste: entryPaste(); break;
    case EntryEdit::undo: changed = field.undo(); break;
    case EntryEdit::backspace: changed = field.backspace(); break;
    case EntryEdit::deleteForward: changed = field.deleteForward(); break;
    case EntryEdit::caretHome: field.move(TextField::Motion::home, command.extendSelection); break;
    case EntryEdit::caretEnd: field.move(TextField::Motion::end, command.extendSelection); break;
    case EntryEdit::caretLeft: field.move(TextField::Motion::left, command.extendSelection); break;
    case EntryEdit::caretRight: field.move(TextField::Motion::right, command.extendSelection); break;
    case EntryEdit::insertCharacter:
        if (command.character >= 32 && command.character != 127) {
            const char32_t typed[1] = {command.character};
            changed = field.type(std::u32string_view(typed, 1));
        }
        break;
    }
    if (!entry) return;
    entry->showCaret(nowSeconds());
    invalidate();
    if (changed) entryChanged();
}

void KnobView::entryKey(const KeyEvent& key) {
    // Tab, Enter and Escape belong to the logic (commit, cancel, focus moves).
    if (logic.valueEntry.keyDown(key) || !entry) return;
    if ((key.modifiers & (modifier::alt | modifier::system)) != 0) return;
    const bool control = key.control();
    const bool shift = key.shift();
    const char32_t letter = key.key == VirtualKey::character && key.character < 128
                                ? static_cast<char32_t>(std::tolower(static_cast<int>(key.character)))
                                : 0;
    EntryEditCommand command;
    command.extendSelection = shift;
    if (control) {
        if (letter == U'a')
            command.edit = EntryEdit::selectAll;
        else if (letter == U'c' || key.key == VirtualKey::insert)
            command.edit = EntryEdit::copy;
        else if (letter == U'x')
            command.edit = EntryEdit::cut;
        else if (letter == U'v')
            command.edit = EntryEdit::paste;
        else if (letter == U'z')
            command.edit = EntryEdit::undo;
        else
            return;
        entryEdit(command);
        return;
    }
    switch (key.key) {
    case VirtualKey::home: command.edit = EntryEdit::caretHome; break;
    case VirtualKey::end: command.edit = EntryEdit::caretEnd; break;
    case VirtualKey::left: command.edit = EntryEdit::caretLeft; break;
    case VirtualKey::right: command.edit = EntryEdit::caretRight; break;
    case VirtualKey::backspace: command.edit = EntryEdit::backspace; break;
    case VirtualKey::del: command.edit = shift ? EntryEdit::cut : EntryEdit::deleteForward; break;
    case VirtualKey::insert:
        if (!shift) return;
        command.edit = EntryEdit::paste;
        break;
    case VirtualKey::space:
    case VirtualKey::character:
        command.edit = EntryEdit::insertCharacter;
        command.character = key.character;
        break;
    default: return;
    }
    entryEdit(command);
}

//------------------------------------------------------------------------ events

void KnobView::pumpEvents() noexcept {
    const Turn turn(*this);
    try {
        // XPending also reads what the server sent meanwhile, so nothing waits for the next wake-up.
        while (display != nullptr && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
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
    if (window != None && event.type == ConfigureNotify && event.xconfigure.window == parentWindow) {
        parentResized(event.xconfigure.width, event.xconfigure.height);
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
        if (event.xclient.message_type == xembed && event.xclient.format == 32) {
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

    if (entry && entry->visible && entry->contains(event.x, event.y)) {
        // Clicks inside the box place the caret or select; they never reach the view.
        TextField& field = entry->text();
        if (isDouble) {
            field.selectAll();
        } else if (windowSurface != nullptr) {
            cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            const std::size_t at = entry->positionAt(scratch, event.x);
            cairo_surface_destroy(scratch);
            field.select((event.state & ShiftMask) ? field.anchor() : at, at);
            entry->selectingWithPointer = true;
        }
        entry->showCaret(nowSeconds());
        invalidate();
        return;
    }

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
    if (entry && entry->selectingWithPointer) {
        entry->selectingWithPointer = false;
        return;
    }
    PointerEvent pointerEvent{static_cast<double>(event.x), static_cast<double>(event.y), PointerButton::left, false,
                              modifiersFromState(event.state)};
    logic.pointer.pointerUp(pointerEvent);
}

void KnobView::pointerMotion(XEvent& event) {
    // Only the newest position of a burst matters.
    while (XCheckTypedWindowEvent(display, window, MotionNotify, &event)) {}
    const XMotionEvent& motion = event.xmotion;
    lastEventTime = motion.time;
    if (entry && entry->selectingWithPointer) {
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        const std::size_t at = entry->positionAt(scratch, motion.x);
        cairo_surface_destroy(scratch);
        entry->text().select(entry->text().anchor(), at);
        entry->showCaret(nowSeconds());
        invalidate();
        return;
    }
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
    if (entry && entry->focused) {
        entryKey(key);
        return;
    }
    logic.keys.keyDown(key);
}

void KnobView::keyRelease(XKeyEvent& event) {
    lastEventTime = event.time;
    // Auto-repeat arrives as release and press with one timestamp: only the presses count, as the
    // keyboard model expects repeats without releases.
    if (XEventsQueued(display, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == KeyPress && next.xkey.window == event.window && next.xkey.keycode == event.keycode &&
            next.xkey.time == event.time)
            return;
    }
    if (entry && entry->focused) return;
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
        if (!(entry && entry->focused)) setViewFocus(true);
        return;
    }
    windowFocused = false;
    if (entry && entry->focused) {
        entry->focused = false;
        logic.valueEntry.focusLost(); // leaving the box commits it
    }
    setViewFocus(false);
}

void KnobView::tick(TimerId id) noexcept {
    const Turn turn(*this);
    try {
        logic.timers.timer(id);
        if (id == TimerId::frame && entry && entry->focused) {
            const bool on = entry->caretOn(nowSeconds());
            if (on != caretShown) invalidate();
        }
        // Events Xlib already read from the socket do not make it readable again.
        pumpEvents();
    } catch (...) {}
}

//------------------------------------------------------------------------ painting

void KnobView::paint() noexcept {
    paintPending = false;
    if (window == None || windowSurface == nullptr || !painter) return;
    ViewPaintState state = logic.paintState();
    if (state.widthPx <= 0 || state.heightPx <= 0) return;
    state.windowWidthPx = windowSize.width;
    state.windowHeightPx = windowSize.height;
    const ViewSize size = paintedSize(state);
    if (backBuffer && (backBuffer->width() != size.width || backBuffer->height() != size.height)) backBuffer.reset();
    if (!backBuffer) backBuffer = painter->canvases().createBitmap(size.width, size.height);
    if (!backBuffer) return;
    painter->paint(*backBuffer, state);

    LockedPixels pixels;
    if (!backBuffer->lock(LockAccess::readWrite, PixelLayout::premultiplied, pixels)) return;
    cairo_surface_t* image = cairo_image_surface_create_for_data(pixels.scan0, CAIRO_FORMAT_ARGB32, pixels.width,
                                                                 pixels.height, static_cast<int>(pixels.strideBytes));
    if (entry && entry->visible) {
        const double now = nowSeconds();
        caretShown = entry->focused && entry->caretOn(now);
        entry->draw(image, now);
    }
    cairo_t* cr = cairo_create(windowSurface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(windowSurface);
    cairo_surface_destroy(image);
    backBuffer->unlock(pixels);
}

} // namespace tovin::x11
