/*
 * Routes key and focus events to whichever part of the editor should have them: the value-entry
 * box, the open menu, or the control that holds the keyboard target. Keys come in through
 * keyDown() or through the host's hostKeyDown(), and both end in viewKeyDown() when neither box
 * nor menu is open. The target and the focus flag live in the shared view context, so Tab, focus
 * changes and key handling all see the same state. Losing focus ends held presses and drags.
 */
#include "editor/KeyInput.h"

#include "editor/AmountGesture.h"
#include "editor/HelpMenu.h"
#include "editor/PowerSwitch.h"
#include "editor/UndoRedo.h"
#include "editor/ViewContext.h"

namespace tovin {

void KeyInput::tabFocus(bool backward) noexcept {
    history.endPress();
    if (power.heldByKey()) power.cancelPress();
    // No target is -1, which the formula below would send to (-1 + 3) % 4 = 2, Undo, on a backward
    // Tab. From a real target, adding 3 steps back by one: the knob, 0, goes to 3, Redo.
    if (view.target == FocusTarget::none)
        view.target = backward ? FocusTarget::redo : FocusTarget::knob;
    else
        view.target = static_cast<FocusTarget>((static_cast<int>(view.target) + (backward ? 3 : 1)) % 4);
    view.focusFlag = true;
    const std::uint64_t gen = view.generation;
    view.host.takeFocus();
    if (!view.unchanged(gen)) return;
    // Accessible children count from 1, so the knob is 1 and Redo is 4.
    view.raise(AccessibleEventKind::focus, static_cast<int>(view.target) + 1);
    view.repaint();
}

bool KeyInput::keyDown(const KeyEvent& event) noexcept {
    if (!view.live()) return false;
    if (event.key == VirtualKey::f1) {
        menu.pressF1();
        return true;
    }
    // Not taken here, so the key is left to the open box; hostKeyDown() passes it to the box
    // itself.
    if (entry.isOpen()) return false;
    if (menu.isOpen()) return menu.key(event);
    return viewKeyDown(event);
}

bool KeyInput::viewKeyDown(const KeyEvent& event) noexcept {
    if (event.key == VirtualKey::tab) {
        tabFocus(event.shift());
        return true;
    }
    switch (view.target) {
    case FocusTarget::power:
        if (power.pressByKey(event.key)) return true;
        if (event.key == VirtualKey::escape) {
            power.cancelPress();
            return true;
        }
        return false;
    case FocusTarget::undo:
    case FocusTarget::redo:
        if (history.pressByKey(view.target == FocusTarget::undo, event.key)) return true;
        if (event.key == VirtualKey::escape) {
            history.endPress();
            return true;
        }
        return false;
    case FocusTarget::knob:
    case FocusTarget::none: break;
    }
    if (event.key == VirtualKey::escape) {
        // Escape is taken only when there is a drag to cancel; otherwise the caller learns that it
        // was not used.
        if (!gesture.armed() && !gesture.open()) return false;
        gesture.cancelDrag();
        return true;
    }
    // Amount keys need both the knob as target and the focus flag; Escape above needs neither.
    if (view.target != FocusTarget::knob || !view.focusFlag) return false;
    const double step = event.shift() ? AmountGesture::fineKeyStep : AmountGesture::keyStep;
    switch (event.key) {
    case VirtualKey::enter: entry.open(); return true;
    case VirtualKey::home: gesture.changeOnce(0.0); return true;
    case VirtualKey::end: gesture.changeOnce(1.0); return true;
    case VirtualKey::up:
    case VirtualKey::right: gesture.changeOnce(view.clampedAmount() + step); return true;
    case VirtualKey::down:
    case VirtualKey::left: gesture.changeOnce(view.clampedAmount() - step); return true;
    default: return false;
    }
}

bool KeyInput::keyUp(const KeyEvent& event) noexcept {
    if (!view.windowExists) return false;
    if (power.releaseKey(event)) return true;
    return history.releaseKey(event);
}

KeyResult KeyInput::hostKeyDown(const KeyEvent& event) noexcept {
    // Recorded before the checks below, so it follows the latest key-down even when the key is not
    // handled.
    recordedCtrl = event.control();
    if (!view.live()) return KeyResult::notHandled;
    if (entry.isOpen()) return entry.hostKey(event);
    const bool handled = menu.isOpen() ? menu.key(event) : viewKeyDown(event);
    return handled ? KeyResult::handled : KeyResult::notHandled;
}

KeyResult KeyInput::hostKeyUp(const KeyEvent& event) noexcept {
    if (event.key != VirtualKey::control) recordedCtrl = false;
    if (!view.windowExists) return KeyResult::notHandled;
    if (power.releaseKey(event)) return KeyResult::handled;
    // A host that sends its keys only through the view completes an Undo or Redo key press here,
    // or the button would stay drawn pressed.
    return history.releaseKey(event) ? KeyResult::handled : KeyResult::notHandled;
}

void KeyInput::focusGained() noexcept {
    view.focusFlag = true;
    if (view.target == FocusTarget::none) view.target = FocusTarget::knob;
    view.repaint();
}

void KeyInput::focusLost() noexcept {
    view.focusFlag = false;
    recordedCtrl = false;
    // The matching key or button release may go to another window, so held presses and the drag
    // end now.
    history.endPress();
    power.cancelPress();
    gesture.endDrag();
    view.repaint();
}

void KeyInput::hostFocus(bool focused) noexcept {
    // Some hosts announce focus before every key they forward: with the box open the focus is
    // already inside the view, and pulling it to the view's window would commit the box unfinished.
    if (focused && entry.isOpen()) return;
    if (focused) {
        view.focusFlag = true;
        if (view.target == FocusTarget::none) view.target = FocusTarget::knob;
        // The flag and target are set even before the window exists; only taking the system focus
        // needs one.
        if (view.windowExists) view.host.takeFocus();
    } else {
        const std::uint64_t gen = view.generation;
        view.focusFlag = false;
        recordedCtrl = false;
        entry.close(true, false, false);
        // Closing the box can change the view, and the calls below must not act on a newer
        // generation.
        if (view.generation != gen) return;
        power.cancelPress();
        gesture.endDrag();
    }
    view.repaint();
}

} // namespace tovin
