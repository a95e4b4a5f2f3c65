#pragma once
// The power switch: pressed by the pointer (toggles on release inside), by Enter or Space while it
// has the focus (toggles on the key's release) or by an accessibility tool; each toggle is one host
// bypass gesture and one history record. It also notices bypass changes made elsewhere, so that
// assistive tools hear of them. User-interface thread only.

#include <cstdint>

#include "editor/InputEvent.h"
#include "editor/ViewParts.h"

namespace tovin {

class PowerSwitch {
public:
    PowerSwitch(ViewContext& context, AmountGesture& gesture, UndoRedo& history) noexcept
        : view(context), gesture(gesture), history(history) {}

    // Drawn pressed: a key held, or the pointer held down inside the switch.
    bool lampPressed() const noexcept { return pressKey != 0 || (pressedByMouse && pointerInside); }
    bool heldByPointer() const noexcept { return pressedByMouse; }
    bool heldByKey() const noexcept { return pressKey != 0; }

    void pressByPointer() noexcept;
    // The held pointer moved in or out of the switch.
    void pointerMoved(bool inside) noexcept;
    // Enter or Space went down while the switch has the focus; true when `key` is one of them.
    bool pressByKey(VirtualKey key) noexcept;
    // The held key went up: toggles. False when the event releases no held key.
    bool releaseKey(const KeyEvent& event) noexcept;
    void cancelPress() noexcept;
    void toggle() noexcept;

    // Takes the bypass state as it is now (attach).
    void resetBypass() noexcept;
    // After an edit of the bypass: tells of a change and repaints.
    void refreshState() noexcept;
    // Frame tick: repaints and tells of a change made elsewhere.
    void pollBypass() noexcept;

private:
    ViewContext& view;
    AmountGesture& gesture;
    UndoRedo& history;

    bool pressedByMouse = false;
    bool pointerInside = false;
    int pressKey = 0; // 0, 13 (Enter) or 32 (Space)
    bool toggleRunning = false;
    bool cachedBypass = false;
};

} // namespace tovin
