#pragma once
// The host's side of the editor view, the same on every platform: the IPlugView calls that only
// feed the logic (wheel, keys, size, focus, content scale), the resize request to the host's frame
// and the guard every entry from the host or the window system runs under. A shell derives from
// it, adds attached/removed and its window, and implements the rest of ViewHost.
//
// Reference counted through the SDK's object model; a Turn holds a reference on the view while host
// code may run, so a host that releases the view from inside one of its own callbacks cannot delete
// it underneath. Host user-interface thread only.

#include <memory>

#include "editor/KnobViewLogic.h"
#include "editor/OwnedUpdateCheck.h"
#include "editor/ViewHost.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

namespace tovin {

class KnobClient;

class KnobPlugView : public Steinberg::CPluginView, public Steinberg::IPlugViewContentScaleSupport, protected ViewHost {
public:
    // One entry from the host or the window system. Holds a reference on the view (nothing once
    // destruction has begun: the count is already zero then); when the outermost entry ends the
    // shell finishes its turn (turnEnded).
    class Turn {
    public:
        explicit Turn(KnobPlugView& view) noexcept;
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        KnobPlugView& view;
        bool held;
    };

    //--- IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    //--- IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    //--- FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(Steinberg::CPluginView)

    // For the shell's helpers and tests: the behaviour behind the view.
    KnobViewLogic& logicState() noexcept { return logic; }
    const KnobViewLogic& logicState() const noexcept { return logic; }

protected:
    // `updates` may be null (update checks then fail at once); `platformType` is the one window
    // type the shell embeds in.
    KnobPlugView(KnobClient& client, std::unique_ptr<OwnedUpdateCheck> updates,
                 Steinberg::FIDString platformType) noexcept;
    ~KnobPlugView() override;

    // The view is being destroyed: refuse new work before the final removal.
    void beginDestroy() noexcept;
    // True while an entry is running (paints may then wait for its end).
    bool insideTurn() const noexcept { return turnDepth > 0; }
    // The outermost entry ended.
    virtual void turnEnded() noexcept {}
    // The host's input calls (wheel, keys) are refused, as while a modal dialog of the view's is open.
    virtual bool hostInputBlocked() const noexcept { return false; }

    //--- ViewHost
    ResizeAnswer requestResize(int width, int height) noexcept override;
    // The system's monotonic clock, as steady_clock reads it on every platform.
    double nowSeconds() noexcept override;

    std::unique_ptr<OwnedUpdateCheck> updates; // before the logic, which holds it for its lifetime
    KnobViewLogic logic;
    bool destroying = false;
    bool insideAttached = false;
    bool insideRemoved = false;

private:
    // After host code ran: keep the SDK's rectangle in step with the logic's size.
    void syncRect() noexcept;

    Steinberg::FIDString platform;
    int turnDepth = 0;
};

} // namespace tovin
