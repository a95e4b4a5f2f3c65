#pragma once
// The editor's undo and redo: records the closed gestures into the history, runs a record back
// through the client (only while nothing else changed the value meanwhile), and the Undo and Redo
// buttons, pressed by the pointer (run on release inside) or by Enter or Space while focused (run
// on the key's release). User-interface thread only.

#include <cstdint>

#include "editor/EditHistory.h"
#include "editor/HitCode.h"
#include "editor/InputEvent.h"
#include "editor/ViewParts.h"

namespace tovin {

class UndoRedo {
public:
    UndoRedo(ViewContext& context, ValueEntry& entry, PowerSwitch& power, AmountGesture& gesture) noexcept
        : view(context), entry(entry), power(power), gesture(gesture) {}

    const EditHistory& history() const noexcept { return edits; }
    void undo() noexcept { run(true); }
    void redo() noexcept { run(false); }
    // A closed gesture's change, unless the host changed the value since `revisionAtBegin`.
    void record(ValueKind kind, double before, double after, std::uint64_t revisionAtBegin) noexcept;

    // The buttons: `button` is HitCode::undo or HitCode::redo.
    void pressByPointer(HitCode button) noexcept;
    // The held pointer moved over `code`.
    void pointerMoved(HitCode code) noexcept;
    // Enter or Space on a focused button; true when `key` is one of them.
    bool pressByKey(bool undoing, VirtualKey key) noexcept;
    // Runs the held button when the event releases its key.
    bool releaseKey(const KeyEvent& event) noexcept;
    void endPress() noexcept;
    // The button held by the pointer or a key, HitCode::none when none.
    HitCode heldButton() const noexcept { return pressedButton; }
    // The button drawn pressed, HitCode::none when none.
    HitCode pressedLook() const noexcept { return look; }

private:
    void run(bool undoing) noexcept;

    ViewContext& view;
    ValueEntry& entry;
    PowerSwitch& power;
    AmountGesture& gesture;

    EditHistory edits;
    bool running = false;

    HitCode pressedButton = HitCode::none;
    bool pointerInside = false;
    int buttonKey = 0;
    HitCode look = HitCode::none;
};

} // namespace tovin
