/*
 * Moves edit records between the undo and redo stacks. record() adds a finished change; run() pops
 * a record, checks that the client still holds the value and revision it left, restores the other
 * value and pushes the record on the opposite stack, or prunes that kind's history when a check
 * fails. Pointer and key presses share one held-button state, and releasing the key runs the
 * action. The generation is compared again after calls that may replace the window.
 */
#include "editor/UndoRedo.h"

#include "editor/AmountGesture.h"
#include "editor/KeyCodes.h"
#include "editor/PowerSwitch.h"
#include "editor/ValueEntry.h"
#include "editor/ViewContext.h"
#include "params/KnobClient.h"

namespace tovin {

void UndoRedo::record(ValueKind kind, double before, double after, std::uint64_t revisionAtBegin) noexcept {
    if (before == after || running) return;
    // The host changed the value meanwhile: this change cannot be undone safely.
    if (view.client.revision(static_cast<std::uint8_t>(kind)) != revisionAtBegin) return;
    edits.record({kind, before, after, revisionAtBegin});
    view.repaint();
}

void UndoRedo::run(bool undoing) noexcept {
    if (running || view.valueChangeRunning || !view.live()) return;
    // While this is set, record() ignores changes and a nested run() returns, so a restore is not
    // recorded as a new edit.
    running = true;
    const std::uint64_t gen = view.generation;
    // Uncommitted text, a held press and a drag are dropped first, so that none of them lands on
    // top of the restored value.
    entry.close(false, false, false);
    power.cancelPress();
    gesture.cancelDrag();
    EditStack& from = undoing ? edits.undo : edits.redo;
    EditStack& to = undoing ? edits.redo : edits.undo;
    if (!view.unchanged(gen) || from.empty()) {
        running = false;
        return;
    }
    KnobClient& client = view.client;
    const EditRecord record = from.pop();
    const auto kind = static_cast<std::uint8_t>(record.kind);
    // One record serves both directions: for 0.4 changed to 0.6, undo expects 0.6 and applies 0.4,
    // while redo expects 0.4 and applies 0.6.
    const double expected = undoing ? record.after : record.before;
    const double apply = undoing ? record.before : record.after;
    const auto currentValue = [&]() noexcept {
        if (record.kind == ValueKind::amount) return client.amount();
        return client.bypassed() ? 1.0 : 0.0;
    };
    if (client.revision(kind) != record.revision || currentValue() != expected) {
        edits.prune(record.kind, client.revision(kind));
    } else {
        if (record.kind == ValueKind::amount)
            client.beginAmountEdit();
        else
            client.beginBypassEdit();
        bool restored = false;
        // Beginning the edit may have replaced the window, which skips the restore; the matching
        // end call below still runs, so the pair stays balanced.
        if (view.unchanged(gen)) {
            view.valueChangeRunning = true;
            restored = client.restore(kind, expected, record.revision, apply);
            view.valueChangeRunning = false;
        }
        if (record.kind == ValueKind::amount)
            client.endAmountEdit();
        else
            client.endBypassEdit();
        const std::uint64_t revisionNow = client.revision(kind);
        // The record keeps its revision, so it can serve the opposite direction only if the
        // restore left that revision and the applied value in place.
        if (!restored || !view.unchanged(gen) || view.destroying || view.insideRemoved ||
            revisionNow != record.revision || currentValue() != apply)
            edits.prune(record.kind, revisionNow);
        else
            to.push(record);
        if (restored && record.kind == ValueKind::amount && view.windowExists) view.animate();
    }
    if (view.windowExists) power.refreshState();
    running = false;
}

void UndoRedo::pressByPointer(HitCode button) noexcept {
    const bool undoing = button == HitCode::undo;
    if (undoing ? !edits.undoAvailable() : !edits.redoAvailable()) return;
    const std::uint64_t gen = view.generation;
    // Typed text is committed and a drag is ended here, whereas run() discards them.
    entry.close(true, false, false);
    power.cancelPress();
    gesture.endDrag();
    if (!view.unchanged(gen)) return;
    pressedButton = button;
    pointerInside = true;
    // Zero marks a press by the pointer: releaseKey() ignores it, and endPress() then releases the
    // mouse.
    buttonKey = 0;
    look = button;
    view.target = undoing ? FocusTarget::undo : FocusTarget::redo;
    view.focusFlag = false;
    view.repaint();
    view.host.takeFocus();
    if (!view.unchanged(gen)) return;
    view.host.captureMouse();
}

void UndoRedo::pointerMoved(HitCode code) noexcept {
    const bool inside = code == pressedButton;
    if (inside == pointerInside) return;
    pointerInside = inside;
    look = inside ? pressedButton : HitCode::none;
    view.repaint();
}

bool UndoRedo::pressByKey(bool undoing, VirtualKey key) noexcept {
    const int code = pressKeyCode(key);
    if (code == 0) return false;
    // The key counts as used even when there is nothing to undo or redo.
    if (undoing ? !edits.undoAvailable() : !edits.redoAvailable()) return true;
    pressedButton = undoing ? HitCode::undo : HitCode::redo;
    look = pressedButton;
    pointerInside = true;
    buttonKey = code;
    view.repaint();
    return true;
}

bool UndoRedo::releaseKey(const KeyEvent& event) noexcept {
    if (buttonKey == 0 || !releasesKey(event, buttonKey)) return false;
    // Copied because endPress() clears pressedButton before run() needs the direction.
    const HitCode pressed = pressedButton;
    endPress();
    run(pressed == HitCode::undo);
    return true;
}

void UndoRedo::endPress() noexcept {
    if (pressedButton == HitCode::none) return;
    const bool byMouse = buttonKey == 0;
    pressedButton = HitCode::none;
    pointerInside = false;
    buttonKey = 0;
    look = HitCode::none;
    if (byMouse) view.host.releaseMouse();
    view.repaint();
}

} // namespace tovin
