#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "editor/platform/x11/ClickCounter.h"
#include "editor/platform/x11/ValueEntryHost.h"
#include "report/Shell.h"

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
// host. The behaviour is the platform-free core's (KnobViewLogic); this class attaches the window,
// turns X events into the core's inputs and owns the report dialog; the layers below implement
// the core's ViewHost. Host UI thread only.
class KnobView final : public ValueEntryHost {
public:
    // `updates` may be null (update checks then fail at once); `shell` opens web links.
    KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> painter, std::unique_ptr<OwnedUpdateCheck> updates,
             std::unique_ptr<Shell> shell);
    ~KnobView() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;

    // For tests and tools: the child window (None when not attached).
    Window childWindow() const noexcept { return embedded.window(); }
    Window reportDialogWindow() const noexcept;
    // The value-entry box's text (UTF-8), empty while no box is open.
    std::string valueEntryContents() const { return entry ? entry->text().utf8() : std::string(); }

private:
    // The report dialog is modal to the editor.
    bool hostInputBlocked() const noexcept override { return dialog != nullptr; }

    // ViewHost
    bool openWebAddress(std::string_view address) noexcept override;
    void openReportDialog() noexcept override;

    // WindowHost
    void tick(TimerId id) noexcept override;

    bool refuseAttach() const noexcept;
    void windowGone() noexcept;
    void closeDialog() noexcept;

    void pumpEvents() noexcept;
    void dispatch(XEvent& event);
    void buttonPress(const XButtonEvent& event);
    void buttonRelease(const XButtonEvent& event);
    void pointerMotion(XEvent& event);
    void keyPress(XKeyEvent& event);
    void keyRelease(XKeyEvent& event);
    void focusChange(const XFocusChangeEvent& event);

    std::unique_ptr<Shell> shell;
    ClickCounter clicks;
    std::unique_ptr<ReportDialog> dialog;
};

} // namespace tovin::x11
