/*
 * Shows the report dialog as a window of its own on X11 and runs it from the events it is handed.
 * Opening either yields a mapped window or null. Each event for that window updates the focus, the
 * pressed control or the model and marks the picture stale; a later paintIfNeeded draws everything
 * into a bitmap and copies it to the window. Links go through the shell and copies through the
 * selection clipboard. The outcome starts the end of the dialog: it leaves 0 for 1 when a link was
 * followed, or for 2 when the dialog was closed, and painting stops from then on.
 */
#include "report/platform/x11/ReportDialog.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "toolkit/platform/x11/FontChoice.h"
#include "toolkit/platform/x11/SelectionClipboard.h"
#include "toolkit/platform/x11/TextMeasure.h"
#include "toolkit/platform/x11/WindowCopy.h"

namespace tovin::x11 {

namespace {

// Alpha is the top byte, so each of these is opaque; 0xff0078d7 is red 0x00, green 0x78, blue
// 0xd7.
constexpr Argb faceColor = 0xfff0f0f0;
constexpr Argb textColor = 0xff000000;
constexpr Argb disabledTextColor = 0xffa0a0a0;
constexpr Argb buttonFill = 0xffe1e1e1;
constexpr Argb buttonPressedFill = 0xffcce4f7;
constexpr Argb buttonBorder = 0xffadadad;
constexpr Argb defaultBorder = 0xff0078d7;
constexpr Argb disabledFill = 0xffcccccc;
constexpr Argb disabledBorder = 0xffbfbfbf;
constexpr Argb fieldBorder = 0xff7a7a7a;
constexpr Argb fieldFill = 0xffffffff;
constexpr Argb highlightFill = 0xff0078d7;
constexpr Argb highlightText = 0xffffffff;
constexpr Argb focusDots = 0xff000000;

constexpr double fontPx = 12.0; // 9 points at 96 dpi

// Placement in dialog units: x, y, width, height (the dialog template's).
struct Placement {
    double x, y, w, h;
};
// Indexed by the numeric value of Control, as the labels below are, so a new or moved control
// needs its entry at the same position in both tables. The rectangles must not overlap, because
// hitTest returns the first match.
constexpr Placement placements[] = {
    {10, 25, 147, 15},  // Open private form
    {164, 25, 70, 15},  // Public on GitHub
    {10, 48, 83, 15},   // Open email
    {10, 96, 224, 39},  // preview
    {10, 139, 110, 13}, // consent check box
    {126, 138, 57, 14}, // Copy details
    {187, 138, 47, 14}, // Close
};
constexpr Placement privateFormNote{10, 9, 226, 16};
constexpr Placement previewNote{10, 81, 224, 14};
constexpr Placement statusLine{10, 158, 224, 14};

// The preview's entry is empty because its text comes from the model; the entry only keeps the
// later labels at their index.
constexpr std::string_view labels[] = {"Open private form",           "Public on GitHub", "Open email", "",
                                       "Allow copying these details", "Copy details",     "Close"};

// Climbs from the given window to the ancestor that is a direct child of the root, so that its
// position can be read as screen coordinates. Under a window manager that reparents, this is the
// frame around the host's window. A failed query gives the last window reached.
Window topLevelOf(Display* display, Window window) {
    Window current = window;
    // Each step is a round trip to the server; the bound keeps the climb finite whatever the tree
    // looks like.
    for (int depth = 0; depth < 64; ++depth) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) return current;
        // XQueryTree allocates the child list even though only the parent is wanted here.
        if (children != nullptr) XFree(children);
        if (parent == root || parent == None) return current;
        current = parent;
    }
    return current;
}

// Lets the model copy through its own clipboard interface while the X11 side gets the time of the
// input that asked for it. Taking a selection needs such a time so that the server can order rival
// claims. It holds a reference, so it must not outlive the clipboard; activate makes one on the
// stack for a single copy.
class ClipboardAdapter final : public ReportClipboard {
public:
    ClipboardAdapter(SelectionClipboard& clipboard, Time time) : clipboard(clipboard), time(time) {}
    bool placeText(std::string_view text) noexcept override {
        try {
            return clipboard.offer(std::string(text), time);
        } catch (...) {
            // placeText is noexcept, so a failed string copy or offer has to become a plain false.
            return false;
        }
    }

private:
    SelectionClipboard& clipboard;
    Time time;
};

} // namespace

ReportDialog::ReportDialog(Display* display, CanvasFactory& canvases, Shell& shell, SelectionClipboard& clipboard,
                           double scale)
    : display(display), canvases(canvases), shell(shell), clipboard(clipboard), scale(scale),
      family(interfaceFontFamily()) {
    // Whole pixels, fixed for the dialog's life: the window, its cairo surface and the bitmap
    // painted each time all use these two numbers and so stay the same size.
    pixelWidth = static_cast<int>(std::lround(widthUnits * unitX * scale));
    pixelHeight = static_cast<int>(std::lround(heightUnits * unitY * scale));
}

std::unique_ptr<ReportDialog> ReportDialog::open(Display* display, Window owner, CanvasFactory& canvases, Shell& shell,
                                                 SelectionClipboard& clipboard, double scale) noexcept {
    // The finite test also catches NaN, which would pass the comparison with zero and then reach
    // lround, whose result is unspecified for it.
    if (display == nullptr || !std::isfinite(scale) || scale <= 0.0) return nullptr;
    try {
        std::unique_ptr<ReportDialog> dialog(new ReportDialog(display, canvases, shell, clipboard, scale));
        // A half-made dialog is released by its destructor, which skips whatever was not created
        // yet.
        if (!dialog->create(owner)) return nullptr;
        return dialog;
    } catch (...) {
        return nullptr;
    }
}

bool ReportDialog::create(Window owner) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window ownerTop = owner != None ? topLevelOf(display, owner) : None;

    // Centred over the host's window where it can be found, else on the screen.
    int x = (DisplayWidth(display, screen) - pixelWidth) / 2;
    int y = (DisplayHeight(display, screen) - pixelHeight) / 2;
    XWindowAttributes ownerAttributes;
    // The owner's position is relative to the root. An owner at 200, 100 of 1000 by 800 and a
    // dialog of 400 by 300 give x = 200 + 300 = 500 and y = 100 + 250 = 350.
    if (ownerTop != None && XGetWindowAttributes(display, ownerTop, &ownerAttributes)) {
        x = ownerAttributes.x + (ownerAttributes.width - pixelWidth) / 2;
        y = ownerAttributes.y + (ownerAttributes.height - pixelHeight) / 2;
    }

    XSetWindowAttributes attributes{};
    // StructureNotifyMask brings the MapNotify and DestroyNotify that handle relies on, and the
    // release masks are needed because buttons act on release. The close request is a client
    // message and needs no mask.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    // Without a background the server does not clear exposed areas first, so the old picture stays
    // until the new one is copied over it and nothing flickers.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    dialogWindow = XCreateWindow(display, root, x, y, static_cast<unsigned>(pixelWidth),
                                 static_cast<unsigned>(pixelHeight), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWEventMask | CWBackPixmap | CWBorderPixel, &attributes);
    if (dialogWindow == None) return false;

    const char* title = "Report an issue";
    XStoreName(display, dialogWindow, title);
    // XStoreName serves older window managers; the property below is the UTF-8 title that newer
    // ones prefer. Its length leaves out the terminator, as properties carry their own size.
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, dialogWindow, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    if (ownerTop != None) XSetTransientForHint(display, dialogWindow, ownerTop);
    const Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Format 32 data is read by Xlib as an array of long, whatever the width of long; Atom is an
    // unsigned long, so its address can be passed directly.
    XChangeProperty(display, dialogWindow, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dialogType), 1);
    // The state is written as a property because the window is not mapped yet; once it is, changes
    // have to be requested from the window manager by message. This must therefore stay ahead of
    // XMapRaised.
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(display, dialogWindow, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
    // A fixed-size frame, placed where it was asked.
    XSizeHints* hints = XAllocSizeHints();
    // The allocation gives null when memory is short; the dialog then opens without these hints.
    if (hints != nullptr) {
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        // Equal minimum and maximum sizes are how a window manager is told not to offer resizing.
        hints->min_width = hints->max_width = pixelWidth;
        hints->min_height = hints->max_height = pixelHeight;
        XSetWMNormalHints(display, dialogWindow, hints);
        XFree(hints);
    }
    // With this protocol the close box sends a message that handle turns into outcome 2. Without
    // it a window manager may cut the client's whole connection to the server instead.
    protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, dialogWindow, &deleteWindow, 1);

    // The window was made with its parent's visual, here the root's, so the default visual is the
    // matching one for the surface.
    windowSurface =
        cairo_xlib_surface_create(display, dialogWindow, DefaultVisual(display, screen), pixelWidth, pixelHeight);
    // Cairo reports failure through the surface's status and not through a null pointer;
    // destroying such a surface later is still correct.
    if (cairo_surface_status(windowSurface) != CAIRO_STATUS_SUCCESS) return false;
    XMapRaised(display, dialogWindow);
    XFlush(display);
    return true;
}

ReportDialog::~ReportDialog() {
    // The surface draws on the window, so it goes first. After a DestroyNotify the window is
    // already None and is not destroyed a second time.
    if (windowSurface != nullptr) cairo_surface_destroy(windowSurface);
    if (dialogWindow != None) XDestroyWindow(display, dialogWindow);
    XFlush(display);
}

void ReportDialog::raise() noexcept {
    XMapRaised(display, dialogWindow);
    XSetInputFocus(display, dialogWindow, RevertToParent, CurrentTime);
    XFlush(display);
}

// Turns dialog units into whole pixels. Position and size are rounded separately: at 1.5 pixels
// per unit across, x = 187 becomes 281 and a width of 47 becomes 71. Painting and hit testing both
// come through here, so what is drawn is what can be clicked.
RectF ReportDialog::units(double x, double y, double w, double h) const noexcept {
    const double sx = unitX * scale, sy = unitY * scale;
    return {std::round(x * sx), std::round(y * sy), std::round(w * sx), std::round(h * sy)};
}

RectF ReportDialog::controlRect(Control control) const noexcept {
    const Placement& p = placements[static_cast<std::size_t>(control)];
    return units(p.x, p.y, p.w, p.h);
}

bool ReportDialog::enabled(Control control) const noexcept {
    return control != Control::copy || dialogModel.copyEnabled();
}

//------------------------------------------------------------------------ behaviour

void ReportDialog::activate(Control control) {
    // Set for whichever control was used, since the status line, the tick or the copy button may
    // look different afterwards.
    needsPaint = true;
    switch (control) {
    case Control::privateForm:
    case Control::publicTracker:
    case Control::email: {
        const ReportLink link = control == Control::privateForm     ? ReportLink::privateForm
                                : control == Control::publicTracker ? ReportLink::publicTracker
                                                                    : ReportLink::email;
        // A link that was not opened leaves the outcome at 0, so the dialog stays up and the user
        // can try another way.
        if (dialogModel.follow(link, shell)) outcome = 1;
        break;
    }
    case Control::consent: dialogModel.setConsent(!dialogModel.consentGiven()); break;
    case Control::copy: {
        // The handlers store the time of the key or button event before they get here, so lastTime
        // belongs to the input that caused this copy.
        ClipboardAdapter adapter(clipboard, lastTime);
        dialogModel.copyDetails(adapter);
        break;
    }
    case Control::close: outcome = 2; break;
    case Control::preview:
    case Control::count: break;
    }
}

void ReportDialog::setFocus(Control control) {
    // Control::count stands for no control. Refusing a disabled control here keeps both the mouse
    // and the Tab key from focusing it.
    if (control == Control::count || !enabled(control)) return;
    focus = control;
    needsPaint = true;
}

void ReportDialog::moveFocus(bool backward) {
    constexpr int count = static_cast<int>(Control::count);
    int at = static_cast<int>(focus);
    for (int step = 0; step < count; ++step) {
        // Going back adds count - 1 so that the sum never turns negative: with seven controls,
        // back from 0 gives (0 + 6) % 7 = 6. After count steps the search is at its start again,
        // so it ends even if nothing else is enabled.
        at = (at + (backward ? count - 1 : 1)) % count;
        if (enabled(static_cast<Control>(at))) break;
    }
    setFocus(static_cast<Control>(at));
}

ReportDialog::Control ReportDialog::hitTest(double x, double y) const noexcept {
    for (int i = 0; i < static_cast<int>(Control::count); ++i) {
        const RectF r = controlRect(static_cast<Control>(i));
        // The right and lower edges are outside: a control at x = 15 that is 71 wide covers 15 to
        // 85. Control::count is returned when no control is hit.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return static_cast<Control>(i);
    }
    return Control::count;
}

bool ReportDialog::handle(const XEvent& event) {
    // False tells the caller that the event belongs to some other window. For this window the
    // answer is true even when the event changed nothing.
    if (event.xany.window != dialogWindow) return false;
    // The Xlib key lookups take a pointer to a non-const event, so the key handlers get a copy.
    XEvent copy = event;
    switch (event.type) {
    case Expose: needsPaint = true; break;
    // Focus is asked for only now because the server answers with an error when the window is not
    // viewable yet.
    case MapNotify: XSetInputFocus(display, dialogWindow, RevertToParent, CurrentTime); break;
    case KeyPress: keyPress(copy.xkey); break;
    case KeyRelease: keyRelease(copy.xkey); break;
    case ButtonPress: buttonPress(event.xbutton); break;
    case ButtonRelease: buttonRelease(event.xbutton); break;
    case MotionNotify:
        if (pressed != Control::count) {
            const bool inside = hitTest(event.xmotion.x, event.xmotion.y) == pressed;
            // Only a change between inside and outside needs a new picture; moving about within
            // the pressed button does not.
            if (inside != pressedInside) pressedInside = inside, needsPaint = true;
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == protocols && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            outcome = 2;
        break;
    case DestroyNotify:
        // The server's window is gone, so the id must not be used again by paint or the
        // destructor. An outcome already set is kept: a followed link still reads 1, while an open
        // dialog becomes 2.
        dialogWindow = None;
        outcome = outcome == 0 ? 2 : outcome;
        break;
    default: break;
    }
    return true;
}

void ReportDialog::keyPress(XKeyEvent& event) {
    lastTime = event.time;
    char text[16];
    KeySym keysym = NoSymbol;
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    const bool control = (event.state & ControlMask) != 0;
    switch (keysym) {
    case XK_Tab:
    // Shift with Tab usually arrives as its own keysym, but some layouts send plain Tab with the
    // shift bit, so both mean backward.
    case XK_ISO_Left_Tab: moveFocus(keysym == XK_ISO_Left_Tab || (event.state & ShiftMask)); return;
    case XK_Escape: outcome = 2; return;
    case XK_Return:
    case XK_KP_Enter:
        // Enter presses the focused button, and the default button (the private form) elsewhere.
        if (focus == Control::publicTracker || focus == Control::email || focus == Control::copy ||
            focus == Control::close)
            activate(focus);
        else
            activate(Control::privateForm);
        return;
    case XK_space:
        // Space only arms the control here; keyRelease activates it. The preview is left out as it
        // has nothing to press.
        if (focus != Control::preview) {
            pressed = focus;
            pressedInside = true;
            needsPaint = true;
        }
        return;
    default: break;
    }
    // Both cases of the letter are accepted because Shift or Caps Lock changes the keysym.
    // Selection is all or nothing: one flag covers the whole preview.
    if (focus == Control::preview && control && (keysym == XK_a || keysym == XK_A)) {
        previewSelected = true;
        needsPaint = true;
    } else if (focus == Control::preview && control && (keysym == XK_c || keysym == XK_C || keysym == XK_Insert)) {
        // The preview is the user's own to copy from, as any read-only field.
        if (previewSelected) clipboard.offer(dialogModel.preview(), lastTime);
    }
}

void ReportDialog::keyRelease(XKeyEvent& event) {
    lastTime = event.time;
    // Index 0 is the key without modifiers, so the release is recognised even if Shift went down
    // in the meantime.
    const KeySym keysym = XLookupKeysym(&event, 0);
    if (keysym != XK_space || pressed == Control::count) return;
    const Control released = pressed;
    pressed = Control::count;
    needsPaint = true;
    // Moving the focus with Tab while space is held therefore cancels the press.
    if (released == focus) activate(released);
}

void ReportDialog::buttonPress(const XButtonEvent& event) {
    lastTime = event.time;
    if (event.button != Button1) return;
    const Control hit = hitTest(event.x, event.y);
    if (hit == Control::count || !enabled(hit)) return;
    setFocus(hit);
    if (hit == Control::preview) {
        // A click in the preview drops the selection and arms nothing, so the matching release is
        // ignored.
        previewSelected = false;
        return;
    }
    pressed = hit;
    pressedInside = true;
    needsPaint = true;
}

void ReportDialog::buttonRelease(const XButtonEvent& event) {
    lastTime = event.time;
    if (event.button != Button1 || pressed == Control::count) return;
    const Control released = pressed;
    // Cleared before activating, so the button is no longer drawn as down in the next picture,
    // whether or not the release counts.
    pressed = Control::count;
    needsPaint = true;
    // Releasing elsewhere cancels; sliding off the button and back before the release still
    // counts.
    if (hitTest(event.x, event.y) == released) activate(released);
}

//------------------------------------------------------------------------ drawing

void ReportDialog::paintIfNeeded() noexcept {
    // Once an outcome is set the dialog is about to go, and drawing it again would be wasted.
    if (needsPaint && outcome == 0) paint();
}

void ReportDialog::drawLabel(Canvas& canvas, const RectF& box, std::string_view text, Argb color) {
    TextStyle style;
    style.family = family;
    style.sizePx = fontPx * scale;
    style.color = color;
    canvas.drawText(text, box, style);
}

void ReportDialog::drawButton(Canvas& canvas, Control control, std::string_view label, bool isEnabled) {
    const RectF r = controlRect(control);
    const bool down = pressed == control && pressedInside;
    // The default button looks so unless another push button has the focus, which then looks so.
    const bool buttonFocused =
        focus == Control::publicTracker || focus == Control::email || focus == Control::copy || focus == Control::close;
    const bool isDefault = control == Control::privateForm && !buttonFocused;
    canvas.fillRect(r, !isEnabled ? disabledFill : down ? buttonPressedFill : buttonFill);
    Pen border;
    border.width = (isDefault || focus == control) && isEnabled ? 2.0 * scale : 1.0 * scale;
    border.color = !isEnabled ? disabledBorder : (isDefault || focus == control) ? defaultBorder : buttonBorder;
    // A stroke is centred on its path, so half its width is taken off each side to keep it within
    // the control. At scale 1.5 the default border is 3 wide and its path lies 1.5 inside.
    const double inset = border.width / 2.0;
    canvas.strokeRect({r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset}, border);
    const double width = textWidth(label, family, fontPx * scale, false);
    // The label is centred by measuring it with the same family and size that drawLabel uses; a 60
    // wide label in a 100 wide button starts 20 in. The extra 2 leaves slack for rounding in the
    // measured width.
    drawLabel(canvas, {r.x + (r.width - width) / 2.0, r.y, width + 2.0, r.height}, label,
              isEnabled ? textColor : disabledTextColor);
    if (focus == control && isEnabled) {
        Pen dots;
        dots.color = focusDots;
        dots.width = 1.0;
        dots.dash = DashStyle::dot;
        const double d = 3.0 * scale;
        // The half pixel puts a one-pixel line on pixel centres. At scale 1 a 100 wide button gets
        // its path from 3.5 to 96.5, which leaves 3 pixels free on both sides.
        canvas.strokeRect({r.x + d + 0.5, r.y + d + 0.5, r.width - 2 * d - 1, r.height - 2 * d - 1}, dots);
    }
}

void ReportDialog::paint() noexcept {
    // Cleared ahead of the early returns, so a paint that gets no bitmap waits for the next change
    // or Expose and is not repeated on each call.
    needsPaint = false;
    if (dialogWindow == None || windowSurface == nullptr) return;
    std::unique_ptr<Bitmap> target = canvases.createBitmap(pixelWidth, pixelHeight);
    if (!target) return;
    {
        // The inner scope destroys the canvas, and so ends all drawing, before the bitmap's pixels
        // are locked for reading.
        std::unique_ptr<Canvas> canvas = canvases.createCanvas(*target);
        if (!canvas) return;
        canvas->clear(faceColor);
        const double line = std::round(16.0 * scale); // one text line, as the dialog font sets it
        // Cuts a box to one text line from its upper edge, so spare height in the placement plays
        // no part in setting the text.
        auto top = [&](const Placement& p) {
            const RectF r = units(p.x, p.y, p.w, p.h);
            return RectF{r.x, r.y, r.width, std::min(r.height, line)};
        };
        drawLabel(*canvas, top(privateFormNote), "Private form: no login needed. Nothing is sent automatically.",
                  textColor);
        drawButton(*canvas, Control::privateForm, labels[0], true);
        drawButton(*canvas, Control::publicTracker, labels[1], true);
        drawButton(*canvas, Control::email, labels[2], true);
        drawLabel(*canvas, top(previewNote), "Local preview. Copy only if you want to share these details.", textColor);

        // The preview: a bordered read-only field, one line of details per text line.
        const RectF field = controlRect(Control::preview);
        canvas->fillRect(field, fieldFill);
        Pen frame;
        frame.color = focus == Control::preview ? defaultBorder : fieldBorder;
        frame.width = 1.0;
        canvas->strokeRect({field.x + 0.5, field.y + 0.5, field.width - 1, field.height - 1}, frame);
        const std::string& details = dialogModel.preview();
        double y = field.y + 2.0 * scale;
        // Splits at each "\r\n" without copying. For "a\r\nb" the lines are 0 to 1 and 3 to 4,
        // then start becomes 6 and passes the size of 4. The "<=" lets empty details, or a
        // trailing break, give one empty line.
        for (std::size_t start = 0; start <= details.size();) {
            std::size_t end = details.find("\r\n", start);
            if (end == std::string::npos) end = details.size();
            const std::string_view text(details.data() + start, end - start);
            const RectF box{field.x + 4.0 * scale, y, field.width - 8.0 * scale, line};
            // The highlight shows only while the preview has the focus, though the selection
            // itself is remembered when the focus moves away.
            if (previewSelected && focus == Control::preview) {
                canvas->fillRect({box.x, box.y, textWidth(text, family, fontPx * scale, false), line}, highlightFill);
                drawLabel(*canvas, box, text, highlightText);
            } else {
                drawLabel(*canvas, box, text, textColor);
            }
            y += line;
            start = end + 2;
        }

        // The consent box: a square with a tick, the label to its right.
        const RectF consent = controlRect(Control::consent);
        const double side = std::round(13.0 * scale);
        const RectF square{consent.x, consent.y + std::round((consent.height - side) / 2.0), side, side};
        canvas->fillRect(square, fieldFill);
        Pen squareFrame;
        squareFrame.color = 0xff333333;
        squareFrame.width = 1.0;
        canvas->strokeRect({square.x + 0.5, square.y + 0.5, square.width - 1, square.height - 1}, squareFrame);
        if (dialogModel.consentGiven()) {
            Path tick;
            // The points are fractions of the side, so the tick scales with the box; for a side of
            // 13 the stroke runs from about 2.9 to 5.5 to 10.4 across.
            tick.moveTo(square.x + side * 0.22, square.y + side * 0.52);
            tick.lineTo(square.x + side * 0.42, square.y + side * 0.72);
            tick.lineTo(square.x + side * 0.80, square.y + side * 0.28);
            Pen tickPen;
            tickPen.color = textColor;
            tickPen.width = 1.6 * scale;
            canvas->stroke(tick, tickPen);
        }
        const double labelX = square.x + side + 4.0 * scale;
        drawLabel(*canvas, {labelX, consent.y, consent.x + consent.width - labelX, consent.height}, labels[4],
                  textColor);
        if (focus == Control::consent) {
            Pen dots;
            dots.color = focusDots;
            dots.width = 1.0;
            dots.dash = DashStyle::dot;
            const double width = textWidth(labels[4], family, fontPx * scale, false);
            canvas->strokeRect({labelX - 1.5, consent.y + 0.5, width + 3.0, consent.height - 1.0}, dots);
        }

        // Asked again at each paint, so the button follows the model without any notice from it.
        drawButton(*canvas, Control::copy, labels[5], dialogModel.copyEnabled());
        drawButton(*canvas, Control::close, labels[6], true);
        drawLabel(*canvas, top(statusLine), dialogModel.status(), textColor);
    }

    LockedPixels pixels;
    // Premultiplied is the layout cairo's ARGB32 format expects, so the pixels can be handed over
    // as they are.
    if (!target->lock(LockAccess::read, PixelLayout::premultiplied, pixels)) return;
    cairo_surface_t* image = cairo_image_surface_create_for_data(pixels.scan0, CAIRO_FORMAT_ARGB32, pixels.width,
                                                                 pixels.height, static_cast<int>(pixels.strideBytes));
    copyToWindow(windowSurface, image);
    // The image only wraps the locked memory and does not own it, so it has to be destroyed before
    // the unlock and after the copy.
    cairo_surface_destroy(image);
    target->unlock(pixels);
    XFlush(display);
}

} // namespace tovin::x11
