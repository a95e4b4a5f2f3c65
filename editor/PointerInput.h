#pragma once
// The pointer and the wheel over the view: presses route to the header's buttons, the open help
// menu, the power switch or the knob (drag, Ctrl-click and double-click reset, double-click on the
// readout opens the value-entry box); moves track hover and held presses. User-interface thread only.

#include "editor/InputEvent.h"
#include "editor/ViewParts.h"

namespace tovin {

class PointerInput {
public:
    PointerInput(ViewContext& context, KeyInput& keys, ValueEntry& entry, HelpMenu& menu, PowerSwitch& power,
                 UndoRedo& history, AmountGesture& gesture) noexcept
        : view(context), keys(keys), entry(entry), menu(menu), power(power), history(history), gesture(gesture) {}

    void pointerDown(const PointerEvent& event) noexcept;
    void pointerDoubleClick(const PointerEvent& event) noexcept; // the second press of a double click
    void pointerMove(const PointerEvent& event) noexcept;
    void pointerUp(const PointerEvent& event) noexcept;
    bool wheel(const WheelEvent& event) noexcept;
    // The host's wheel call (IPlugView::onWheel): turns the focused knob.
    bool hostWheel(double distance) noexcept;
    void captureLost() noexcept;
    void cancelMode() noexcept;

private:
    void panelClick(const PointerEvent& event, bool doubleClick) noexcept;

    ViewContext& view;
    KeyInput& keys;
    ValueEntry& entry;
    HelpMenu& menu;
    PowerSwitch& power;
    UndoRedo& history;
    AmountGesture& gesture;
};

} // namespace tovin
