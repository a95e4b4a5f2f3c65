#pragma once
// The editor's behaviour without a window system: sizing and scaling, pointer, wheel and keyboard
// handling, the help menu and the update-status state, the undo history, the value-entry model and
// the accessibility tree. It drives the effect only through KnobClient, every change inside a host
// edit gesture, one history record per closed gesture. A shell owns one of these per view, feeds it
// events and implements ViewHost; paintState() is all the painter needs.
//
// Host code may run inside any KnobClient or ViewHost call and may destroy the window meanwhile;
// the logic therefore records `generation` and the window before such calls and abandons the rest
// of an operation when either changed. User-interface thread only. A frame tick with nothing to do
// allocates nothing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/Accessibility.h"
#include "editor/EditHistory.h"
#include "editor/Geometry.h"
#include "editor/HitCode.h"
#include "editor/InputEvent.h"
#include "editor/ProcessingMonitor.h"
#include "editor/ValueText.h"
#include "editor/ViewHost.h"
#include "editor/ViewPaintState.h"
#include "update/UpdateStatus.h"

namespace tovin {

class Bitmap;
class Canvas;
class CanvasFactory;
class KnobClient;
class KnobRenderer;
class ViewBackBuffer;
class UpdateCheck;

// Answer of the sizing calls, as the host's tresult: kResultOk, kInvalidArgument, kResultFalse.
enum class SizeResult : std::uint8_t { ok, invalidArgument, refused };

// What the logic did with a key the host delivered.
enum class KeyResult : std::uint8_t { notHandled, handled };

class KnobViewLogic {
public:
    // `updates` may be null: update checks then fail at once. `productPage` is the maker's product
    // page ("<site>/#/plugins/varnel"); the user guide and Download open it.
    KnobViewLogic(KnobClient& client, ViewHost& host, UpdateCheck* updates, std::string_view productPage) noexcept;
    // Closes a gesture still open (a shell that never ran removed), so the host's edit ends.
    ~KnobViewLogic();
    KnobViewLogic(const KnobViewLogic&) = delete;
    KnobViewLogic& operator=(const KnobViewLogic&) = delete;

    // --- Window lifecycle (the shell's attached / removed / window destruction) ---
    // Counts attaches, removals and outside window destruction.
    std::uint64_t generation() const noexcept { return generationCount; }
    bool hasWindow() const noexcept { return windowExists; }
    // First step of attached: advances generation and returns it. The shell then creates its
    // window and, if generation is unchanged, calls finishAttach.
    std::uint64_t beginAttach() noexcept;
    // The window exists: starts the frame timer, caches the power state, repaints. False when the
    // timer could not start (the shell then runs removed and refuses the attach).
    bool finishAttach() noexcept;
    // Removal: closes a value-entry box without committing, cancels a power press, ends a drag,
    // stops both timers and cancels an update check. The shell destroys its window afterwards.
    void removed() noexcept;
    // The window went away underneath the view (its final destroy message).
    void windowDestroyed() noexcept;
    // Set before the final removal when the view itself is being destroyed; refuses new work.
    void beginDestroy() noexcept { destroying = true; }

    // --- Size and content scale ---
    SizeResult onSize(int width, int height) noexcept;
    // The only size the view accepts at the current scale.
    PixelRect checkSizeConstraint(const PixelRect& proposed) const noexcept;
    SizeResult setContentScaleFactor(double factor) noexcept;
    ViewSize size() const noexcept { return viewSize; }
    double contentScale() const noexcept { return scale; }

    // --- Input from the view's window ---
    void pointerDown(const PointerEvent& event) noexcept;
    void pointerDoubleClick(const PointerEvent& event) noexcept; // the second press of a double click
    void pointerMove(const PointerEvent& event) noexcept;
    void pointerUp(const PointerEvent& event) noexcept;
    bool wheel(const WheelEvent& event) noexcept;
    void captureLost() noexcept;
    void cancelMode() noexcept;
    void focusGained() noexcept;
    void focusLost() noexcept;
    // Key messages of the view's window; Shift in the event is the keyboard's state.
    bool keyDown(const KeyEvent& event) noexcept;
    bool keyUp(const KeyEvent& event) noexcept;
    void timer(TimerId id) noexcept;

    // --- Input through the host (IPlugView) ---
    bool hostWheel(double distance) noexcept;
    // Translate with keyFromHost first.
    KeyResult hostKeyDown(const KeyEvent& event) noexcept;
    KeyResult hostKeyUp(const KeyEvent& event) noexcept;
    void hostFocus(bool focused) noexcept;

    // --- The value-entry box's own notifications ---
    bool valueEntryOpen() const noexcept { return entryOpen; }
    void openValueEntry() noexcept;
    // The box's text changed (change notification).
    void valueEntryChanged(std::string_view text) noexcept;
    // Key down inside the box: Tab, Enter and Escape are the logic's; false for everything else.
    bool valueEntryKeyDown(const KeyEvent& event) noexcept;
    // After the box has handled its own focus loss: commit.
    void valueEntryFocusLost() noexcept;
    // The box's window is being destroyed: close without committing and without destroying it.
    void valueEntryDestroyed() noexcept;

    // --- Painting ---
    // Everything one paint reads, as plain values.
    ViewPaintState paintState() const noexcept;
    // One whole frame into the view's off-screen bitmap, returned for the shell to copy to the
    // window at (0, 0); null when it cannot be made. The shell drops the buffer on every size change.
    Bitmap* paintFrame(ViewBackBuffer& buffer, CanvasFactory& factory, KnobRenderer& renderer) const noexcept;
    // One whole frame onto a canvas covering the view's pixels (print requests, tests).
    void paint(Canvas& canvas, KnobRenderer& renderer) const noexcept;

    // --- Accessibility ---
    int accessibleChildCount() const noexcept;
    bool accessibleChildValid(int child) const noexcept { return child >= 0 && child <= accessibleChildCount(); }
    // Name, role, value and default action of a valid child; empty views mean "none".
    std::string_view accessibleName(int child) const noexcept;
    AccessibleRole accessibleRole(int child) const noexcept;
    AmountText accessibleValue(int child) const noexcept;
    // The editor's own description: what went wrong on the audio path lately; empty when nothing did.
    ProcessingMonitor::Text accessibleDescription(int child) const noexcept;
    std::string_view accessibleDefaultAction(int child) const noexcept;
    std::uint32_t accessibleState(int child) noexcept;
    AccessibleFocus accessibleFocus() noexcept;
    AccessibleResult accessibleSelect(int child, bool takeFocus) noexcept;
    // Client pixels (the shell maps them to the screen); false when there is nothing to report.
    bool accessibleLocation(int child, PixelRect& out) const noexcept;
    // The child reached, or -1 for nothing.
    int accessibleNavigate(int start, NavigateDirection direction) const noexcept;
    // Client pixel point to a child; -1 for nothing.
    int accessibleHitTest(Point pixel) const noexcept;
    AccessibleResult accessibleDoDefaultAction(int child) noexcept;
    AccessibleResult accessibleSetValue(int child, const char* text) noexcept;

    // --- State for shells and tests ---
    const EditHistory& history() const noexcept { return editHistory; }
    const ProcessingMonitor& processing() const noexcept { return monitor; }
    updates::UpdateStatus updateStatus() const noexcept { return status; }
    FocusTarget focusTarget() const noexcept { return target; }
    bool hasFocusFlag() const noexcept { return focusFlag; }
    bool menuOpen() const noexcept { return menuIsOpen; }
    int menuKeyboardRow() const noexcept { return menuRow; }
    HitCode hoverCode() const noexcept { return hover; }
    bool dragArmed() const noexcept { return dragState == 0; }
    bool gestureOpen() const noexcept { return amountGestureOpen; }
    bool lampPressed() const noexcept;
    double animateUntil() const noexcept { return animateUntilTime; }

    // History operations (Undo and Redo buttons, keys, accessibility).
    void undo() noexcept { runHistory(true); }
    void redo() noexcept { runHistory(false); }

private:
    enum class Action : std::uint8_t {
        help = 1,
        userGuide = 2,
        reportIssue = 3,
        checkUpdates = 6,
        download = 7,
        status = 8
    };

    bool live() const noexcept { return windowExists && !destroying && !insideRemoved; }
    bool unchanged(std::uint64_t gen) const noexcept { return windowExists && gen == generationCount; }
    double clampedAmount() noexcept;
    void repaint() noexcept;
    void raise(AccessibleEventKind kind, int child) noexcept;
    void animate() noexcept;

    // Amount gestures.
    bool beginAmountGesture() noexcept;
    void setAmountInGesture(double value) noexcept;
    void endAmountGesture() noexcept;
    void changeAmountOnce(double value) noexcept;
    void resetToCentre() noexcept;
    void endDrag() noexcept;
    void cancelDrag() noexcept;
    void dragTo(double panelY, bool fine) noexcept;

    // Power.
    void pressPowerByMouse() noexcept;
    void cancelPowerPress() noexcept;
    void togglePower() noexcept;
    void refreshPowerState() noexcept;

    // Buttons, menu, actions, keyboard.
    void endButtonPress() noexcept;
    void panelClick(const PointerEvent& event, bool doubleClick) noexcept;
    void runAction(Action action) noexcept;
    void toggleMenu() noexcept;
    void closeMenu() noexcept;
    void cancelUpdateCheck() noexcept;
    void requestUpdateCheck() noexcept;
    void updateTimerTick() noexcept;
    void setStatus(updates::UpdateStatus newStatus) noexcept;
    bool menuKey(const KeyEvent& event) noexcept;
    void moveMenuRow(int step) noexcept;
    bool viewKeyDown(const KeyEvent& event) noexcept;
    bool releasePowerKey(const KeyEvent& event) noexcept;
    void tabFocus(bool backward) noexcept;
    void openReport() noexcept;
    void openUserGuide() noexcept;
    void pressF1() noexcept;
    bool escapeMenu() noexcept;

    // History.
    void recordEdit(ValueKind kind, double before, double after, std::uint64_t revisionAtBegin) noexcept;
    void runHistory(bool undoing) noexcept;

    // Value entry.
    void closeValueEntry(bool commit, bool refocus, bool boxDestroyed) noexcept;
    void syncValueEntry() noexcept;
    void layoutValueEntry() noexcept;
    void setEntryText(std::string_view text) noexcept;
    KeyResult valueEntryHostKey(const KeyEvent& event) noexcept;

    void frameTick() noexcept;

    KnobClient& client;
    ViewHost& host;
    UpdateCheck* updateCheck;
    std::string_view productPageAddress;

    // Window and guards.
    std::uint64_t generationCount = 0;
    bool windowExists = false;
    bool destroying = false;
    bool insideRemoved = false;
    bool insideScale = false;

    // Size.
    ViewSize viewSize{};
    double scale = 1.0;

    // Painting and animation.
    double lastAmountDrawn = -1.0;
    double animateUntilTime = 0.0;
    bool cachedBypass = false;

    // Focus.
    FocusTarget target = FocusTarget::none;
    bool focusFlag = false;
    bool recordedCtrl = false;

    // Knob drag and amount gesture.
    int dragState = -1;
    double lastY = 0.0;
    bool amountGestureOpen = false;
    std::uint64_t gestureGeneration = 0;
    double gestureBeginValue = 0.5;
    std::uint64_t gestureBeginRevision = 0;
    double dragStartValue = 0.5;
    bool valueChangeRunning = false;

    // Power press.
    bool powerPressedByMouse = false;
    bool powerPointerInside = false;
    int powerKey = 0; // 0, 13 (Enter) or 32 (Space)
    bool toggleRunning = false;

    // Undo / Redo button press.
    HitCode pressedButton = HitCode::none;
    bool buttonPointerInside = false;
    int buttonKey = 0;
    HitCode pressedLook = HitCode::none;

    // Help menu and update status.
    bool menuIsOpen = false;
    HitCode hover = HitCode::unset;
    int menuRow = 6;
    updates::UpdateStatus status = updates::UpdateStatus::idle;
    bool pollTimerRunning = false;

    // The audio path's automatic amount and fall-backs.
    ProcessingMonitor monitor;

    // History.
    EditHistory editHistory;
    bool historyRunning = false;

    // Value entry.
    bool entryOpen = false;
    bool entryUserTyped = false;
    bool entrySettingText = false;
    bool entryClosing = false;
    AmountText entryLastText{};
    double entryShownAmount = 0.5;
};

} // namespace tovin
