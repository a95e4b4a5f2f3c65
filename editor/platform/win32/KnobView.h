#pragma once

#include "editor/KnobPlugView.h"
#include "editor/ViewPainter.h"
#include "editor/platform/win32/ValueEntryBox.h"
#include "editor/platform/win32/ViewDrawing.h"
#include "editor/platform/win32/WindowClass.h"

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
// Every window message that may reach host code runs under a Turn (KnobPlugView), so a host that
// releases the view from inside one of its own callbacks cannot delete it under the message.
class Accessible;

class KnobView final : public KnobPlugView {
public:
    // `updates` may be null (update checks then fail at once).
    KnobView(KnobClient& client, std::unique_ptr<ViewDrawing> drawing,
             std::unique_ptr<OwnedUpdateCheck> updates) noexcept;
    ~KnobView() override;
    KnobView(const KnobView&) = delete;
    KnobView& operator=(const KnobView&) = delete;

    // False when the view could not get what it needs to draw (GDI+, its module, its artwork);
    // such a view refuses every attach.
    bool canAttach() const noexcept;

    //--- IPlugView
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;

    // The accessible objects handed out for this view's window register here, so that removal can
    // cut them off from other processes: a screen reader that keeps one would otherwise keep the
    // view, and calls into it, alive after the host has unloaded the plug-in.
    void accessibleCreated(Accessible* object) noexcept;
    void accessibleDestroyed(Accessible* object) noexcept;

    // For the accessible object and tests.
    HWND window() const noexcept { return childWindow; }
    HWND valueEntryWindow() const noexcept { return entry.window(); }

private:
    //--- ViewHost
    void invalidate() noexcept override;
    bool startTimer(TimerId id, unsigned periodMs) noexcept override;
    void stopTimer(TimerId id) noexcept override;
    double doubleClickIntervalSeconds() noexcept override;
    void setWindowSize(int width, int height) noexcept override;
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
    std::unique_ptr<ViewDrawing> drawing;
    HINSTANCE module = nullptr;
    wchar_t className[WindowClass::nameCapacity] = {};
    bool classHeld = false;

    ViewBackBuffer backBuffer; // made again at the next paint after a size change

    HWND childWindow = nullptr;
    HWND parentWindow = nullptr;
    ViewSize clientSize{0, 0}; // as the last WM_SIZE gave it; may exceed the view's
    ValueEntryBox entry;

    std::vector<Accessible*> accessibles; // not owned: each removes itself when it is destroyed
    bool releasingCapture = false;

    friend class ValueEntryBox;
};

} // namespace tovin::win32
