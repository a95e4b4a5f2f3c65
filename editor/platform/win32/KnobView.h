#pragma once

#include "editor/KnobRenderer.h"
#include "editor/KnobViewLogic.h"
#include "editor/SessionUpdateCheck.h"
#include "editor/ViewPainter.h"
#include "editor/ViewHost.h"
#include "editor/platform/win32/GdiplusCanvas.h"
#include "editor/platform/win32/ValueEntryBox.h"
#include "editor/platform/win32/WindowClass.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

#include <memory>
#include <vector>

namespace tovin {
class KnobClient;
}

namespace tovin::win32 {

// The editor's view on Windows: the host's IPlugView over a child window of class
// TovinVarnelBroadcast040. Behaviour lives in KnobViewLogic; this class turns window messages into
// its events, implements what it asks of the window system (ViewHost) and paints its state through
// an off-screen premultiplied bitmap with GDI+.
//
// Reference counted through the SDK's object model; every window message that may reach host code
// holds a reference on the view while it runs, so a host that releases the view from inside one of
// its own callbacks cannot delete it under the message.
class Accessible;

class KnobView final : public Steinberg::CPluginView, public Steinberg::IPlugViewContentScaleSupport, public ViewHost {
public:
    explicit KnobView(KnobClient& client) noexcept;
    ~KnobView() override;
    KnobView(const KnobView&) = delete;
    KnobView& operator=(const KnobView&) = delete;

    // False when the view could not get what it needs to draw (GDI+, its module, its artwork);
    // such a view refuses every attach.
    bool canAttach() const noexcept;

    //--- IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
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
    Steinberg::uint32 PLUGIN_API addRef() override { return CPluginView::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return CPluginView::release(); }

    // Holds a reference on the view while a message that may run host code is handled. Nothing is
    // held once destruction has begun: the count is already zero then.
    class Hold {
    public:
        explicit Hold(KnobView& view) noexcept : held(view.destroying ? nullptr : &view) {
            if (held != nullptr) held->addRef();
        }
        ~Hold() {
            if (held != nullptr) held->release();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        KnobView* held;
    };

    // The accessible objects handed out for this view's window register here, so that removal can
    // cut them off from other processes: a screen reader that keeps one would otherwise keep the
    // view, and calls into it, alive after the host has unloaded the plug-in.
    void accessibleCreated(Accessible* object) noexcept;
    void accessibleDestroyed(Accessible* object) noexcept;

    // For the accessible object and tests.
    KnobViewLogic& logic() noexcept { return viewLogic; }
    HWND window() const noexcept { return childWindow; }
    HWND valueEntryWindow() const noexcept { return entry.window(); }

private:
    //--- ViewHost
    void invalidate() noexcept override;
    bool startTimer(TimerId id, unsigned periodMs) noexcept override;
    void stopTimer(TimerId id) noexcept override;
    double nowSeconds() noexcept override;
    double doubleClickIntervalSeconds() noexcept override;
    void setWindowSize(int width, int height) noexcept override;
    ResizeAnswer requestResize(int width, int height) noexcept override;
    void captureMouse() noexcept override;
    void releaseMouse() noexcept override;
    void takeFocus() noexcept override;
    bool viewHasFocus() noexcept override;
    bool shiftHeld() noexcept override;
    bool controlHeld() noexcept override;
    bool openWebAddress(std::string_view address) noexcept override;
    void openReportDialog() noexcept override;
    bool createValueEntry() noexcept override;
    bool valueEntryAlive() noexcept override;
    void placeValueEntry(const ValueEntryLayout& layout) noexcept override;
    void setValueEntryText(std::string_view text) noexcept override;
    std::size_t valueEntryText(char* buffer, std::size_t capacity) noexcept override;
    TextSelection valueEntrySelection() noexcept override;
    void setValueEntrySelection(TextSelection selection) noexcept override;
    void showValueEntry() noexcept override;
    bool valueEntryHasFocus() noexcept override;
    void editValueEntry(const EntryEditCommand& command) noexcept override;
    void destroyValueEntry() noexcept override;
    void raiseAccessibleEvent(AccessibleEventKind kind, int child) noexcept override;

    //--- window
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paintInto(HDC dc) noexcept;
    void printValueEntry(HDC dc) noexcept;
    void windowGone(HWND window) noexcept;
    void releaseClass() noexcept;
    void disconnectAccessibles() noexcept;
    LRESULT accessibleObject(WPARAM wParam, LPARAM lParam) noexcept;
    // After host code ran: keep the SDK's rectangle in step with the logic's size.
    void syncRect() noexcept;

    // Before the logic, which holds it for its lifetime.
    SessionUpdateCheck updateCheck;
    KnobViewLogic viewLogic;
    GdiplusSession gdiplus;
    HINSTANCE module = nullptr;
    wchar_t className[WindowClass::nameCapacity] = {};
    bool classHeld = false;

    std::unique_ptr<GdiplusCanvasFactory> canvases;
    std::unique_ptr<KnobRenderer> renderer;
    ViewBackBuffer backBuffer; // made again at the next paint after a size change

    HWND childWindow = nullptr;
    HWND parentWindow = nullptr;
    ViewSize clientSize{0, 0}; // as the last WM_SIZE gave it; may exceed the view's
    ValueEntryBox entry;
    LARGE_INTEGER clockFrequency{};

    std::vector<Accessible*> accessibles; // not owned: each removes itself when it is destroyed
    bool destroying = false;
    bool insideAttached = false;
    bool insideRemoved = false;
    bool releasingCapture = false;

    friend class ValueEntryBox;
};

} // namespace tovin::win32
