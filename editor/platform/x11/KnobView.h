#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

#include "editor/KnobPlugView.h"
#include "editor/platform/x11/OwnedUpdateCheck.h"
#include "editor/platform/x11/ClickCounter.h"
#include "editor/platform/x11/RunLoopLink.h"
#include "editor/platform/x11/ValueEntryBox.h"
#include "editor/platform/x11/ViewDrawing.h"
#include "editor/platform/x11/XErrorTrap.h"
#include "report/Shell.h"
#include "toolkit/platform/x11/SelectionClipboard.h"

namespace tovin {
class KnobClient;
}

namespace tovin::x11 {

class ReportDialog;

// The editor view on Linux: a child window of the host's X11 window ("X11EmbedWindowID"), painted
// from an off-screen cairo image and driven entirely by the host's run loop (the IRunLoop of the
// host's frame): the 40 ms and 75 ms timers and the X connection's descriptor are registered there
// while the view is attached and unregistered in `removed`. A host without a run loop gets a refusal
// from `attached`, as a window nobody would ever service would freeze.
//
// Each attach opens its own connection to the display, so the view never shares Xlib state with the
// host. The behaviour is the platform-free core's (KnobViewLogic); this class translates X events
// into its inputs and implements its ViewHost. Host UI thread only.
class KnobView final : public KnobPlugView {
public:
    // `updates` may be null (update checks then fail at once); `shell` opens web links.
    KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> painter, std::unique_ptr<OwnedUpdateCheck> updates,
             std::unique_ptr<Shell> shell);
    ~KnobView() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;

    // For tests and tools: the child window (None when not attached).
    Window childWindow() const noexcept { return window; }
    Window reportDialogWindow() const noexcept;
    // The value-entry box's text (UTF-8), empty while no box is open.
    std::string valueEntryContents() const { return entry ? entry->text().utf8() : std::string(); }

private:
    // KnobPlugView
    void turnEnded() noexcept override;
    // The report dialog is modal to the editor.
    bool hostInputBlocked() const noexcept override { return dialog != nullptr; }

    // ViewHost
    void invalidate() noexcept override;
    bool startTimer(TimerId id, unsigned periodMs) noexcept override;
    void stopTimer(TimerId id) noexcept override;
    double doubleClickIntervalSeconds() noexcept override;
    void setWindowSize(int width, int height) noexcept override;
    void captureMouse() noexcept override {}
    void releaseMouse() noexcept override {}
    void takeFocus() noexcept override;
    bool viewHasFocus() noexcept override;
    bool shiftHeld() noexcept override;
    bool controlHeld() noexcept override;
    bool openWebAddress(std::string_view address) noexcept override;
    void openReportDialog() noexcept override;
    bool createValueEntry() noexcept override;
    bool valueEntryAlive() noexcept override { return entry.has_value(); }
    void placeValueEntry(const ValueEntryLayout& layout) noexcept override;
    void setValueEntryText(std::string_view text) noexcept override;
    std::size_t valueEntryText(char* buffer, std::size_t capacity) noexcept override;
    TextSelection valueEntrySelection() noexcept override;
    void setValueEntrySelection(TextSelection selection) noexcept override;
    void showValueEntry() noexcept override;
    bool valueEntryHasFocus() noexcept override { return entry && entry->focused; }
    void editValueEntry(const EntryEditCommand& command) noexcept override;
    void destroyValueEntry() noexcept override;
    void raiseAccessibleEvent(AccessibleEventKind, int) noexcept override {}

    bool refuseAttach() const noexcept;
    bool createWindow(Window parentWindow) noexcept;
    void closeConnection() noexcept;
    void windowGone() noexcept;
    void closeDialog() noexcept;
    void setViewFocus(bool focused) noexcept;
    // The window's size as the server has it (the host may have made it larger than the view).
    void windowResized(int width, int height) noexcept;
    // The host's window changed size: the view's window keeps covering it.
    void parentResized(int width, int height) noexcept;
    // The size that covers both the view and the host's window.
    ViewSize covering(ViewSize view) const noexcept;

    void pumpEvents() noexcept;
    void dispatch(XEvent& event);
    void buttonPress(const XButtonEvent& event);
    void buttonRelease(const XButtonEvent& event);
    void pointerMotion(XEvent& event);
    void keyPress(XKeyEvent& event);
    void keyRelease(XKeyEvent& event);
    void focusChange(const XFocusChangeEvent& event);
    void tick(TimerId id) noexcept;
    void paint() noexcept;

    // Value-entry box editing; true when the text changed (the logic is told then).
    void entryKey(const KeyEvent& key);
    void entryEdit(const EntryEditCommand& command);
    void entryCopy(bool cut);
    void entryPaste();
    void entryChanged();

    std::unique_ptr<ViewDrawing> painter;
    std::unique_ptr<Shell> shell;

    // The connection and window of one attach.
    Display* display = nullptr;
    Window window = None;
    Window parentWindow = None;
    Visual* visual = nullptr;
    ViewSize windowSize{};
    ViewSize parentSize{0, 0};
    cairo_surface_t* windowSurface = nullptr;
    std::unique_ptr<XErrorTrap> errorTrap;
    std::unique_ptr<SelectionClipboard> clipboard;
    RunLoopLink runLoop;
    Atom xembedInfo = None;
    Atom xembed = None;
    Time lastEventTime = CurrentTime;
    ClickCounter clicks;
    PointerSettings pointer;
    bool windowFocused = false; // the X keyboard focus is in the view's window
    bool viewFocused = false;   // what the core was last told: the view, not the box, has the focus

    std::unique_ptr<Bitmap> backBuffer;
    bool paintPending = false;

    std::optional<ValueEntryBox> entry;
    unsigned entrySerial = 0; // tells a paste answer which box asked
    bool caretShown = false;

    std::unique_ptr<ReportDialog> dialog;
};

} // namespace tovin::x11
