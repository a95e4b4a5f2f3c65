/*
 * Runs the power switch from press to bypass change. A press is held by the mouse or by one key;
 * the key's release toggles here, while a pointer release is judged by the caller, which ends the
 * press with cancelPress and then calls toggle. cachedBypass holds the last state taken from the
 * client, so that a change is announced once.
 */
#include "editor/PowerSwitch.h"

#include "editor/Accessibility.h"
#include "editor/AmountGesture.h"
#include "editor/KeyCodes.h"
#include "editor/UndoRedo.h"
#include "editor/ViewContext.h"
#include "params/KnobClient.h"

namespace tovin {

void PowerSwitch::pressByPointer() noexcept {
    const std::uint64_t gen = view.generation;
    pressKey = 0;
    view.target = FocusTarget::power;
    view.focusFlag = false;
    view.host.takeFocus();
    if (!view.unchanged(gen)) return;
    // Both flags stand before captureMouse runs, so a cancelPress arriving during that call finds
    // a press to end.
    pressedByMouse = true;
    pointerInside = true;
    view.host.captureMouse();
    if (!view.unchanged(gen)) return;
    view.raise(AccessibleEventKind::focus, accessible::power);
    view.raise(AccessibleEventKind::stateChange, accessible::power);
    view.repaint();
}

void PowerSwitch::pointerMoved(bool inside) noexcept {
    if (inside == pointerInside) return;
    pointerInside = inside;
    view.repaint();
    view.raise(AccessibleEventKind::stateChange, accessible::power);
}

bool PowerSwitch::pressByKey(VirtualKey key) noexcept {
    const int code = pressKeyCode(key);
    if (code == 0) return false;
    // A repeat or a second key during a press is consumed without starting another.
    if (pressKey == 0 && !pressedByMouse) {
        pressKey = code;
        view.repaint();
        view.raise(AccessibleEventKind::stateChange, accessible::power);
    }
    return true;
}

bool PowerSwitch::releaseKey(const KeyEvent& event) noexcept {
    if (pressKey == 0 || !releasesKey(event, pressKey)) return false;
    pressKey = 0;
    view.repaint();
    view.raise(AccessibleEventKind::stateChange, accessible::power);
    toggle();
    return true;
}

void PowerSwitch::cancelPress() noexcept {
    if (!pressedByMouse && pressKey == 0) return;
    // Read before the flags are cleared; a pointer held outside the switch was not drawn pressed
    // and needs no repaint.
    const bool wasDrawnPressed = lampPressed();
    const bool byMouse = pressedByMouse;
    pressedByMouse = false;
    pointerInside = false;
    pressKey = 0;
    // The flags are already clear, so a capture-lost notice caused by this call ends at the first
    // test above.
    if (byMouse) view.host.releaseMouse();
    if (wasDrawnPressed) {
        view.repaint();
        view.raise(AccessibleEventKind::stateChange, accessible::power);
    }
}

void PowerSwitch::resetBypass() noexcept { cachedBypass = view.client.bypassed(); }

void PowerSwitch::refreshState() noexcept {
    const bool bypass = view.client.bypassed();
    if (bypass != cachedBypass) {
        cachedBypass = bypass;
        view.raise(AccessibleEventKind::stateChange, accessible::power);
    }
    view.repaint();
}

void PowerSwitch::pollBypass() noexcept {
    const bool bypass = view.client.bypassed();
    if (bypass != cachedBypass) {
        cachedBypass = bypass;
        view.repaint();
        view.raise(AccessibleEventKind::stateChange, accessible::power);
    }
}

void PowerSwitch::toggle() noexcept {
    if (toggleRunning || !view.windowExists) return;
    const std::uint64_t gen = view.generation;
    gesture.endDrag();
    if (!view.unchanged(gen)) return;
    toggleRunning = true;
    KnobClient& client = view.client;
    const bool before = client.bypassed();
    const std::uint64_t revision = client.revision(static_cast<std::uint8_t>(ValueKind::bypass));
    client.beginBypassEdit();
    // Only the change is skipped when the view has changed; the edit is ended either way, which
    // keeps begin and end paired.
    if (view.unchanged(gen)) client.setBypassed(!before);
    client.endBypassEdit();
    toggleRunning = false;
    if (!view.unchanged(gen)) return;
    // The new value is read back from the client, so the record holds what took effect.
    history.record(ValueKind::bypass, before ? 1.0 : 0.0, client.bypassed() ? 1.0 : 0.0, revision);
    refreshState();
}

} // namespace tovin
