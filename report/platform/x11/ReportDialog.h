#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "editor/Canvas.h"
#include "report/ReportDialogModel.h"
#include "report/Shell.h"

namespace tovin::x11 {

class SelectionClipboard;

// The issue-report dialog as a small top-level X11 window over the editor, drawn with the editor's
// canvas: the private-form, public-tracker and e-mail buttons, the local preview, the consent box,
// Copy details, Close and the status line, in that tab order. It lives on the editor's connection and
// is driven by the editor's event handler, so the host's loop never stops while it is open; the
// window manager is asked to keep it above the host's window as a modal dialog. UI thread only.
class ReportDialog {
public:
    // Dialog size in dialog units and the pixels of one unit at scale 1 (9-point text at 96 dpi).
    static constexpr int widthUnits = 244;
    static constexpr int heightUnits = 180;
    static constexpr double unitX = 1.75;
    static constexpr double unitY = 1.875;

    enum class Control : std::uint8_t { privateForm, publicTracker, email, preview, consent, copy, close, count };

    // Creates and shows the dialog; null when the window cannot be made. `scale` is the editor's
    // content scale. The clipboard belongs to the editor's window, so copied details outlive the dialog.
    static std::unique_ptr<ReportDialog> open(Display* display, Window owner, CanvasFactory& canvases, Shell& shell,
                                              SelectionClipboard& clipboard, double scale) noexcept;
    ~ReportDialog();
    ReportDialog(const ReportDialog&) = delete;
    ReportDialog& operator=(const ReportDialog&) = delete;

    Window window() const noexcept { return dialogWindow; }
    // Events of the dialog's window; false for anything else.
    bool handle(const XEvent& event);
    // 0 while open; 1 after a link went to the shell; 2 after Close, Escape or the close box.
    int result() const noexcept { return outcome; }
    // Brings an open dialog to the front again (F1 or the menu while it is open).
    void raise() noexcept;
    // Draws when something changed since the last paint.
    void paintIfNeeded() noexcept;

    // For tests: the model's state and the control with the keyboard focus.
    const ReportDialogModel& model() const noexcept { return dialogModel; }
    Control focusedControl() const noexcept { return focus; }
    // Pixel rectangle of a control (its placement in dialog units, scaled).
    RectF controlRect(Control control) const noexcept;
    int widthPx() const noexcept { return pixelWidth; }
    int heightPx() const noexcept { return pixelHeight; }

private:
    ReportDialog(Display* display, CanvasFactory& canvases, Shell& shell, SelectionClipboard& clipboard, double scale);
    bool create(Window owner);
    void paint() noexcept;
    void drawButton(Canvas& canvas, Control control, std::string_view label, bool enabled);
    void drawLabel(Canvas& canvas, const RectF& box, std::string_view text, Argb color);
    RectF units(double x, double y, double w, double h) const noexcept;

    void activate(Control control);
    void moveFocus(bool backward);
    void setFocus(Control control);
    bool enabled(Control control) const noexcept;
    void keyPress(XKeyEvent& event);
    void keyRelease(XKeyEvent& event);
    void buttonPress(const XButtonEvent& event);
    void buttonRelease(const XButtonEvent& event);
    Control hitTest(double x, double y) const noexcept;

    Display* display;
    CanvasFactory& canvases;
    Shell& shell;
    SelectionClipboard& clipboard;
    double scale;
    int pixelWidth = 0;
    int pixelHeight = 0;
    Window dialogWindow = None;
    cairo_surface_t* windowSurface = nullptr;
    Atom deleteWindow = None;
    Atom protocols = None;
    Time lastTime = CurrentTime;

    ReportDialogModel dialogModel;
    Control focus = Control::privateForm;
    Control pressed = Control::count; // a button held down by pointer or key
    bool pressedInside = false;
    bool previewSelected = false;
    bool needsPaint = true;
    int outcome = 0;
    std::string family;
};

} // namespace tovin::x11
