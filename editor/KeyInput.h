#pragma once
// The keyboard and the keyboard focus: keys from the view's window and from the host (IPlugView),
// Tab moving the focus over knob, power, Undo and Redo, the focused control's keys, and the window
// and host focus changes. The open help menu and the value-entry box take their keys first.
// User-interface thread only.

#include "editor/InputEvent.h"
#include "editor/ValueEntry.h"
#include "editor/ViewParts.h"

namespace tovin {

class KeyInput {
public:
    KeyInput(ViewContext& context, ValueEntry& entry, HelpMenu& menu, PowerSwitch& power, UndoRedo& history,
             AmountGesture& gesture) noexcept
        : view(context), entry(entry), menu(menu), power(power), history(history), gesture(gesture) {}

    // Key messages of the view's window; Shift in the event is the keyboard's state.
    bool keyDown(const KeyEvent& event) noexcept;
    bool keyUp(const KeyEvent& event) noexcept;
    // Keys through the host; translate with keyFromHost first.
    KeyResult hostKeyDown(const KeyEvent& event) noexcept;
    KeyResult hostKeyUp(const KeyEvent& event) noexcept;

    void focusGained() noexcept;
    void focusLost() noexcept;
    void hostFocus(bool focused) noexcept;

    // Ctrl as the host's last key call had it: hosts that keep the keys may still tell of Ctrl.
    bool controlRecorded() const noexcept { return recordedCtrl; }
    void forgetControl() noexcept { recordedCtrl = false; }

private:
    bool viewKeyDown(const KeyEvent& event) noexcept;
    void tabFocus(bool backward) noexcept;

    ViewContext& view;
    ValueEntry& entry;
    HelpMenu& menu;
    PowerSwitch& power;
    UndoRedo& history;
    AmountGesture& gesture;

    bool recordedCtrl = false;
};

} // namespace tovin
