/*
 * Edits a bounded line of code points through one funnel: typing, pasting, deleting and cutting
 * all become a replacement of the selection, which enforces the limit and saves the undo snapshot
 * first. Deletion without a selection first stretches the selection over one neighbouring
 * character. Caret moves, selection changes and undo end a typing run, so the next typed text
 * opens a new undo step.
 */
#include "editor/platform/x11/TextField.h"

#include <algorithm>

#include "text/Utf8.h"

namespace tovin::x11 {

void TextField::setText(std::u32string_view text) {
    value.assign(text.substr(0, std::min(text.size(), limit)));
    caretAt = anchorAt = value.size();
    undoValid = false;
    lastRun = Run::none;
}

std::string TextField::utf8() const { return text::encodeUtf8(value); }

std::u32string TextField::selectedText() const {
    return value.substr(selectionStart(), selectionEnd() - selectionStart());
}

void TextField::select(std::size_t anchor, std::size_t caret) noexcept {
    anchorAt = std::min(anchor, value.size());
    caretAt = std::min(caret, value.size());
    lastRun = Run::none;
}

void TextField::move(Motion motion, bool extend) noexcept {
    std::size_t target = caretAt;
    switch (motion) {
    case Motion::home: target = 0; break;
    case Motion::end: target = value.size(); break;
    case Motion::left:
        if (!extend && hasSelection())
            target = selectionStart();
        else if (target > 0)
            --target;
        break;
    case Motion::right:
        if (!extend && hasSelection())
            target = selectionEnd();
        else if (target < value.size())
            ++target;
        break;
    }
    caretAt = target;
    if (!extend) anchorAt = target;
    lastRun = Run::none;
}

void TextField::beginEdit(Run run) {
    // A new step unless this continues a run of typing at the caret.
    if (run == Run::typing && lastRun == Run::typing && undoValid) return;
    // Holds the caret and anchor as they stood just before the replacement. Later typing in the
    // same run leaves this snapshot alone, so typing abc and undoing once removes all three
    // letters.
    before = Snapshot{value, caretAt, anchorAt};
    undoValid = true;
}

bool TextField::replaceSelection(std::u32string_view replacement, Run run) {
    const std::size_t start = selectionStart();
    const std::size_t removed = selectionEnd() - start;
    // Cannot wrap below zero, since the text never exceeds the limit. With a limit of 127, 125
    // characters and 3 of them selected, the room is 127 - 122 = 5.
    const std::size_t room = limit - (value.size() - removed);
    replacement = replacement.substr(0, std::min(replacement.size(), room));
    // Returning before beginEdit keeps the earlier undo step when nothing would change, as when
    // typing into a full field.
    if (removed == 0 && replacement.empty()) return false;
    beginEdit(run);
    value.replace(start, removed, replacement);
    caretAt = anchorAt = start + replacement.size();
    lastRun = run;
    return true;
}

bool TextField::type(std::u32string_view typed) { return replaceSelection(typed, Run::typing); }

bool TextField::paste(std::u32string_view pasted) {
    const std::size_t lineEnd = pasted.find_first_of(U"\r\n");
    if (lineEnd != std::u32string_view::npos) pasted = pasted.substr(0, lineEnd);
    return replaceSelection(pasted, Run::none);
}

bool TextField::backspace() {
    if (!hasSelection()) {
        if (caretAt == 0) return false;
        // Selects the character before the caret, so the snapshot taken in replaceSelection
        // records it and undo brings it back selected.
        anchorAt = caretAt - 1;
    }
    return replaceSelection({}, Run::none);
}

bool TextField::deleteForward() {
    if (!hasSelection()) {
        if (caretAt == value.size()) return false;
        anchorAt = caretAt + 1;
    }
    return replaceSelection({}, Run::none);
}

std::u32string TextField::cut() {
    std::u32string taken = selectedText();
    if (!taken.empty()) replaceSelection({}, Run::none);
    return taken;
}

bool TextField::undo() {
    if (!undoValid) return false;
    Snapshot now{value, caretAt, anchorAt};
    value = std::move(before.text);
    // The restored text comes back selected where it was changed, caret at its end.
    caretAt = before.caret;
    anchorAt = before.anchor;
    before = std::move(now);
    lastRun = Run::none;
    return true;
}

} // namespace tovin::x11
