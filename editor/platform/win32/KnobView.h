#pragma once

#include "editor/platform/win32/AccessibleBridge.h"
#include "editor/platform/win32/ValueEntryHost.h"
#include "report/platform/win32/Win32Shell.h"

#include <memory>

namespace tovin {
class KnobClient;
}

namespace tovin::win32 {

// The editor's view on Windows: the host's IPlugView over a child window of class
// TovinVarnelBroadcast040. Behaviour lives in KnobViewLogic; this class attaches the window and
// turns its messages into the core's events; the layers below implement what the core asks of the
// window system (ViewHost) and paint its state.
//
// Every window message that may reach host code runs under a Turn (KnobPlugView), so a host that
// releases the view from inside one of its own callbacks cannot delete it under the message.
class KnobView final : public ValueEntryHost {
public:
    // `updates` may be null (update checks then fail at once); `shell` opens web links, with the
    // view's window as the owner of anything it shows.
    KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> drawing, std::unique_ptr<OwnedUpdateCheck> updates,
             std::unique_ptr<Win32Shell> shell) noexcept;
    ~KnobView() override;
    KnobView(const KnobView&) = delete;
    KnobView& operator=(const KnobView&) = delete;

    //--- IPlugView
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;

    // The accessible objects handed out for this view's window register here, so that removal can
    // cut them off from other processes.
    void accessibleCreated(Accessible* object) noexcept { accessibles.created(object); }
    void accessibleDestroyed(Accessible* object) noexcept { accessibles.destroyed(object); }

private:
    //--- ViewHost
    bool openWebAddress(std::string_view address) noexcept override;
    void openReportDialog() noexcept override;

    //--- window
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void windowGone(HWND window) noexcept;

    std::unique_ptr<Win32Shell> shell;
    AccessibleBridge accessibles;
};

} // namespace tovin::win32
