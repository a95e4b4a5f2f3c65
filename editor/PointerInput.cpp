/*
 * Turns presses, moves, releases and wheel steps into calls on the view's parts. A press is tested
 * in overlay coordinates first; with the menu closed, what lies below the header goes to
 * panelClick, which works in panel coordinates. Presses on Undo, Redo, the power switch and the
 * knob are held by their own parts, and pointerMove and pointerUp ask those parts in turn who
 * holds the pointer. Calls that may change the view are followed by a generation check before work
 * goes on.
 */
#include "editor/PointerInput.h"

#include <cmath>

#include "editor/AmountGesture.h"
#include "editor/HelpMenu.h"
#include "editor/KeyInput.h"
#include "editor/PowerSwitch.h"
#include "editor/UndoRedo.h"
#include "editor/ValueEntry.h"
#include "editor/ViewContext.h"

namespace tovin {

void PointerInput::pointerDown(const PointerEvent& event) noexcept {
    if (event.button != PointerButton::left || !view.live()) return;
    history.endPress();
    const Point overlay = pixelToOverlay({event.x, event.y}, view.viewSize);
    const HitCode code = hitTestOverlay(overlay, menu.isOpen(), menu.status());
    if (code == HitCode::undo || code == HitCode::redo) {
        history.pressByPointer(code);
        return;
    }
    if (code == HitCode::help) {
        menu.pressHelp();
        return;
    }
    // With the menu closed, a press on a bare part of the header runs the Help action too. With it
    // open, the press goes to the menu and the panel does not see it.
    if (!menu.isOpen()) {
        if (overlay.y < headerHeight)
            menu.run(HelpMenu::Action::help);
        else
            panelClick(event, false);
        return;
    }
    menu.pressInside(code);
}

void PointerInput::pointerDoubleClick(const PointerEvent& event) noexcept {
    if (event.button != PointerButton::left || !view.live() || menu.isOpen()) return;
    if (pixelToPanel({event.x, event.y}, view.viewSize).y < 0.0) return;
    panelClick(event, true);
}

void PointerInput::panelClick(const PointerEvent& event, bool doubleClick) noexcept {
    const Point panel = pixelToPanel({event.x, event.y}, view.viewSize);
    const bool ctrl = (event.modifiers & modifier::control) != 0 || keys.controlRecorded();
    const std::uint64_t gen = view.generation;
    // Text in an open box is committed before the click is judged, so even a click on an empty
    // part of the panel commits it.
    entry.close(true, false, false);
    gesture.endDrag();
    if (!view.unchanged(gen)) return;
    if (inPowerArea(panel)) {
        power.pressByPointer();
        return;
    }
    if (!inKnobArea(panel)) return;
    power.cancelPress();
    view.target = FocusTarget::knob;
    view.focusFlag = false;
    view.host.takeFocus();
    if (!view.unchanged(gen)) return;
    view.animate();
    // With Ctrl, a double click on the readout resets the knob instead of opening the box.
    if (doubleClick) {
        if (inReadout(panel) && !ctrl)
            entry.open();
        else
            gesture.resetToCentre();
    } else if (ctrl) {
        gesture.resetToCentre();
    } else {
        gesture.arm(panel.y);
    }
    view.repaint();
}

void PointerInput::pointerMove(const PointerEvent& event) noexcept {
    if (!view.windowExists) return;
    const Point pixel{event.x, event.y};
    const HitCode code = hitTestOverlay(pixelToOverlay(pixel, view.viewSize), menu.isOpen(), menu.status());
    // While a header button is held, moves go to it alone, so hover does not change elsewhere.
    if (history.heldButton() != HitCode::none) {
        history.pointerMoved(code);
        return;
    }
    if (menu.setHover(code)) view.repaint();
    if (menu.isOpen()) return;
    const Point panel = pixelToPanel(pixel, view.viewSize);
    if (power.heldByPointer()) power.pointerMoved(inPowerArea(panel));
    if (event.leftButtonDown && gesture.armed()) gesture.dragTo(panel.y, (event.modifiers & modifier::shift) != 0);
}

void PointerInput::pointerUp(const PointerEvent& event) noexcept {
    if (event.button != PointerButton::left || !view.windowExists) return;
    const Point pixel{event.x, event.y};
    // The held button is read before endPress lets go of it; only a release over the same button
    // acts.
    if (const HitCode pressed = history.heldButton(); pressed != HitCode::none) {
        history.endPress();
        if (hitTestOverlay(pixelToOverlay(pixel, view.viewSize), menu.isOpen(), menu.status()) == pressed) {
            if (pressed == HitCode::undo)
                history.undo();
            else
                history.redo();
        }
        return;
    }
    if (power.heldByPointer()) {
        const bool inside = inPowerArea(pixelToPanel(pixel, view.viewSize));
        // The press is ended first, so the toggle runs with the lamp released and the mouse given
        // back.
        power.cancelPress();
        if (inside) power.toggle();
        return;
    }
    gesture.endDrag();
    view.repaint();
}

bool PointerInput::wheel(const WheelEvent& event) noexcept {
    if (!view.live() || menu.isOpen() || !std::isfinite(event.delta)) return false;
    const Point panel = pixelToPanel({event.x, event.y}, view.viewSize);
    if (panel.y < 0.0) return false;
    // Over the readout of an open box the wheel is left unhandled and the box stays open.
    if (entry.isOpen() && inReadout(panel)) return false;
    const std::uint64_t gen = view.generation;
    entry.close(true, false, false);
    if (!view.unchanged(gen) || !inKnobArea(panel)) return false;
    // One full notch moves the amount by one step and half a notch by half a step; a negative
    // delta lowers it.
    const double step = (event.modifiers & modifier::shift) != 0 ? AmountGesture::fineKeyStep : AmountGesture::keyStep;
    gesture.changeOnce(view.clampedAmount() + event.delta / wheelNotch * step);
    return true;
}

bool PointerInput::hostWheel(double distance) noexcept {
    // This call carries no position, so focus decides in place of the pointer.
    if (!view.live() || entry.isOpen() || !view.focusFlag || !std::isfinite(distance) ||
        view.target != FocusTarget::knob)
        return false;
    gesture.changeOnce(view.clampedAmount() + distance * AmountGesture::keyStep);
    return true;
}

void PointerInput::captureLost() noexcept {
    history.endPress();
    power.cancelPress();
    gesture.endDrag();
}

// Unlike a click elsewhere, this drops the typed text.
void PointerInput::cancelMode() noexcept {
    captureLost();
    entry.close(false, false, false);
}

} // namespace tovin
