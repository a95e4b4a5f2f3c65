/*
 * Turns knob edits into paired begin and end calls on the client, with one history record per
 * gesture closed by end. begin stores the starting value, revision and window generation,
 * setInGesture applies values, and end records and closes. Drags add an armed state in front: arm
 * captures the mouse, and dragTo opens the gesture later. Calls to the client or host may re-enter
 * or change the window, so flags and generations are checked around them.
 */
#include "editor/AmountGesture.h"

#include <algorithm>
#include <cmath>

#include "editor/PowerSwitch.h"
#include "editor/UndoRedo.h"
#include "editor/ViewContext.h"
#include "params/KnobClient.h"

namespace tovin {

namespace {
constexpr double centre = 0.5;
constexpr double dragThreshold = 2.0; // panel units before a press becomes a drag
constexpr double dragRange = 180.0;   // panel units for the whole range (about 216 px)
constexpr double fineDragRange = 1800.0;
} // namespace

void AmountGesture::closeForDestruction() noexcept {
    if (gestureOpen) {
        gestureOpen = false;
        view.client.endAmountEdit();
    }
}

// Closes any older gesture first. After a false result a gesture may or may not be open, so
// callers follow up with end, which ignores a closed one.
bool AmountGesture::begin() noexcept {
    const std::uint64_t gen = view.generation;
    power.cancelPress();
    end();
    if (!view.unchanged(gen)) return false;
    const double value = view.clampedAmount();
    dragStartValue = value;
    gestureBeginValue = value;
    gestureGeneration = view.generation;
    gestureBeginRevision = view.client.revision(static_cast<std::uint8_t>(ValueKind::amount));
    gestureOpen = true;
    view.client.beginAmountEdit();
    return view.unchanged(gen);
}

void AmountGesture::setInGesture(double value) noexcept {
    if (!view.windowExists || !gestureOpen || !std::isfinite(value) || gestureGeneration != view.generation ||
        view.valueChangeRunning)
        return;
    // Blocks a nested call made while setAmount is running.
    view.valueChangeRunning = true;
    view.client.setAmount(std::clamp(value, 0.0, 1.0));
    view.valueChangeRunning = false;
    if (!view.windowExists) return;
    view.animate();
    view.repaint();
}

void AmountGesture::end() noexcept {
    if (!gestureOpen) return;
    // Cleared before the calls below, so a nested end does nothing.
    gestureOpen = false;
    dragState = -1;
    history.record(ValueKind::amount, gestureBeginValue, view.clampedAmount(), gestureBeginRevision);
    view.client.endAmountEdit();
}

void AmountGesture::changeOnce(double value) noexcept {
    if (begin()) setInGesture(value);
    end();
}

void AmountGesture::resetToCentre() noexcept {
    // Avoids an empty gesture when the amount is already centred.
    if (view.client.amount() == centre) return;
    changeOnce(centre);
}

void AmountGesture::arm(double panelY) noexcept {
    dragState = 0;
    lastY = panelY;
    view.host.captureMouse();
}

void AmountGesture::endDrag() noexcept {
    // Read before end, which also clears dragState.
    const bool wasArmed = dragState == 0;
    dragState = -1;
    end();
    if (wasArmed) view.host.releaseMouse();
}

void AmountGesture::cancelDrag() noexcept {
    const bool wasArmed = dragState == 0;
    dragState = -1;
    if (gestureOpen) {
        setInGesture(dragStartValue);
        // Closed without a record: a cancelled drag leaves no trace in the history.
        gestureOpen = false;
        view.client.endAmountEdit();
    }
    if (wasArmed) view.host.releaseMouse();
    view.repaint();
}

void AmountGesture::dragTo(double panelY, bool fine) noexcept {
    if (dragState != 0 || panelY == lastY) return;
    if (!gestureOpen) {
        // lastY stays at the press point here, so small moves add up to the threshold.
        if (std::fabs(panelY - lastY) < dragThreshold) return;
        if (!begin()) {
            end();
            return;
        }
        dragState = 0; // beginning closed any older gesture, which also clears the drag
    }
    // Upward movement raises the amount: 18 units add 0.1, or 0.01 in fine mode. Steps build on
    // the current amount, so switching fine mid-drag causes no jump.
    const double next = view.clampedAmount() + (lastY - panelY) / (fine ? fineDragRange : dragRange);
    setInGesture(next);
    lastY = panelY;
}

} // namespace tovin
