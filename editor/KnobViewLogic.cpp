/*
 * Joins the editor's parts and handles what concerns several of them: the window's arrival and
 * loss, and the state gathered for a paint. The window can be lost through removed or
 * windowDestroyed, in either order, and windowExists keeps the second from repeating the timer and
 * update-check work. Both advance the generation, so an operation interrupted by host code can
 * tell that its window has gone.
 */
#include "editor/KnobViewLogic.h"

#include <algorithm>
#include <cmath>

#include "params/KnobClient.h"

namespace tovin {

// Parts are built in declaration order, so some receive references to siblings that do not exist
// yet, as gesture does with power and edits. Their constructors may store such a reference but
// must not call through it.
KnobViewLogic::KnobViewLogic(KnobClient& client, ViewHost& host, UpdateCheck* updates,
                             std::string_view productPage) noexcept
    : view(client, host), gesture(view, power, edits), power(view, gesture, edits),
      edits(view, valueEntry, power, gesture), valueEntry(view, gesture),
      menu(view, valueEntry, power, gesture, updates, productPage), keys(view, valueEntry, menu, power, edits, gesture),
      pointer(view, keys, valueEntry, menu, power, edits, gesture), sizing(view, valueEntry),
      timers(view, valueEntry, power, gesture, menu),
      accessibility(view, valueEntry, menu, power, edits, gesture, timers) {}

KnobViewLogic::~KnobViewLogic() { gesture.closeForDestruction(); }

// --- Window lifecycle ---

bool KnobViewLogic::finishAttach() noexcept {
    // Set before the timer starts, so that after a failed start removed still does its window
    // clean-up.
    view.windowExists = true;
    if (!timers.start()) return false;
    view.repaint();
    return true;
}

void KnobViewLogic::removed() noexcept {
    // Ending a drag can run host code that calls removed again; the nested call returns here.
    if (view.insideRemoved) return;
    view.insideRemoved = true;
    ++view.generation;
    view.animateUntil = 0.0;
    keys.forgetControl();
    valueEntry.close(false, false, false);
    power.cancelPress();
    gesture.endDrag();
    // Tested after the calls above, since host code run by them may already have brought about
    // windowDestroyed.
    if (view.windowExists) {
        menu.cancelUpdateCheck();
        view.windowExists = false;
        timers.stop();
    }
    view.insideRemoved = false;
}

void KnobViewLogic::windowDestroyed() noexcept {
    if (!view.windowExists) return;
    menu.cancelUpdateCheck();
    valueEntry.close(false, false, false);
    timers.stop();
    view.windowExists = false;
    ++view.generation;
    // Comes last, so host code run by the ending gesture already finds the window gone and the
    // generation advanced.
    gesture.endDrag();
}

// --- Painting ---

ViewPaintState KnobViewLogic::paintState() const noexcept {
    ViewPaintState state;
    state.widthPx = view.viewSize.width;
    state.heightPx = view.viewSize.height;
    state.contentScale = view.scale;
    const double value = view.client.amount();
    state.amount = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    state.lampOn = !view.client.bypassed();
    state.lampPressed = power.lampPressed();
    state.showValueText = !valueEntry.isOpen();
    const ProcessingMonitor& monitor = timers.processing();
    state.automaticAmount = monitor.automaticAmount();
    state.processingWarning = monitor.warning();
    // A single target holds the focus, so at most one ring is set. The knob's and the power
    // switch's also give way to an open entry box.
    if (view.focusFlag && !valueEntry.isOpen()) {
        if (view.target == FocusTarget::knob) state.panelFocusRing = ViewPaintState::PanelFocusRing::knob;
        if (view.target == FocusTarget::power) state.panelFocusRing = ViewPaintState::PanelFocusRing::power;
    }
    state.hoverCode = static_cast<std::int32_t>(menu.hover());
    state.pressedLookCode = static_cast<std::int32_t>(edits.pressedLook());
    if (view.focusFlag && view.target == FocusTarget::undo)
        state.focusRingCode = static_cast<std::int32_t>(HitCode::undo);
    if (view.focusFlag && view.target == FocusTarget::redo)
        state.focusRingCode = static_cast<std::int32_t>(HitCode::redo);
    state.undoAvailable = edits.history().undoAvailable();
    state.redoAvailable = edits.history().redoAvailable();
    state.menuOpen = menu.isOpen();
    state.updateStatus = menu.status();
    return state;
}

} // namespace tovin
