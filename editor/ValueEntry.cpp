/*
 * Runs the life of the value-entry box: open() creates, fills and shows it, sync() follows outside
 * changes until the user types, and every way out goes through close(). close() reads the text,
 * destroys the box, and only then hands a parsed, different amount to the gesture. The userTyped
 * flag separates the user's text from text written here. Host calls can re-enter this class or
 * destroy the window, so flags stop nested calls and the generation is compared before going on.
 */
#include "editor/ValueEntry.h"

#include <algorithm>
#include <cmath>

#include "editor/AmountGesture.h"
#include "editor/Geometry.h"
#include "editor/ViewContext.h"

namespace tovin {

namespace {

// Ctrl+letter arrives either as the letter or as its control character (A = 1 ... Z = 26).
char32_t controlLetter(char32_t c) noexcept {
    // Control character 1 becomes 'a' + 0 and 'C' becomes 'c', so callers compare with lowercase
    // letters only.
    if (c >= 1 && c <= 26) return U'a' + (c - 1);
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    return c;
}

} // namespace

void ValueEntry::setText(std::string_view text) noexcept {
    // Lets changed() ignore a notification the box sends while this text is being written.
    settingText = true;
    view.host.setValueEntryText(text);
    settingText = false;
}

void ValueEntry::layout() noexcept {
    if (entryOpen) view.host.placeValueEntry(valueEntryLayout(view.viewSize));
}

void ValueEntry::open() noexcept {
    if (!view.live()) return;
    const std::uint64_t gen = view.generation;
    close(true, false, false);
    gesture.endDrag();
    if (!view.unchanged(gen)) return;
    shownAmount = view.clampedAmount();
    lastText = formatAmount(shownAmount);
    view.target = FocusTarget::knob;
    view.focusFlag = false;
    if (!view.host.createValueEntry()) {
        view.repaint();
        return;
    }
    // Set before the checks below, because close() returns at once, without destroying the box,
    // while this is false.
    entryOpen = true;
    userTyped = false;
    if (!view.unchanged(gen)) {
        close(false, false, false);
        return;
    }
    layout();
    setText(lastText.view());
    userTyped = false;
    if (!view.unchanged(gen) || !entryOpen || !view.host.valueEntryAlive()) {
        close(false, false, false);
        return;
    }
    view.host.showValueEntry();
    view.repaint();
}

void ValueEntry::changed(std::string_view text) noexcept {
    if (!entryOpen || settingText) return;
    // Typing back to the text last written here leaves the flag set; close() compares the two
    // again before it commits.
    if (text.size() > valueEntryMaxLength || text != lastText.view()) userTyped = true;
}

void ValueEntry::close(bool commit, bool refocus, bool boxDestroyed) noexcept {
    if (closing || !entryOpen) return;
    // A focus loss reported while the box is being destroyed would call close() again; this flag
    // makes the nested call return.
    closing = true;
    const std::uint64_t gen = view.generation;
    // One more than the box holds, so an over-long text is recognised and not cut into a number.
    char text[valueEntryMaxLength + 2];
    std::size_t length = 0;
    bool edited = false;
    if (commit && userTyped && !boxDestroyed && view.host.valueEntryAlive()) {
        // The host returns the whole length even when it copied less: 200 typed bytes give 200,
        // which is above 127, so nothing is committed and no view reaches past the buffer.
        length = view.host.valueEntryText(text, sizeof text);
        if (length <= valueEntryMaxLength) edited = std::string_view(text, length) != lastText.view();
    }
    entryOpen = false;
    userTyped = false;
    if (!boxDestroyed) view.host.destroyValueEntry();
    // The amount changes only after the box is gone, and not at all if destroying it also replaced
    // the window.
    if (edited && view.unchanged(gen)) {
        double value = 0.0;
        // Text that is not an amount is dropped: the box closes and the amount stays.
        if (parseAmount(std::string_view(text, length), value) && value != view.clampedAmount())
            gesture.changeOnce(value);
    }
    if (refocus && view.unchanged(gen)) {
        view.focusFlag = true;
        view.host.takeFocus();
    }
    closing = false;
    view.repaint();
}

void ValueEntry::sync() noexcept {
    if (!view.host.valueEntryAlive()) {
        close(false, false, true);
        return;
    }
    // An outside change never overwrites what the user has typed.
    if (userTyped) return;
    const double value = view.clampedAmount();
    if (value == shownAmount) return;
    shownAmount = value;
    const AmountText next = formatAmount(value);
    // Amounts that differ but read alike leave the box untouched, which keeps its caret and
    // selection.
    if (next.view() == lastText.view()) return;
    const TextSelection selection = view.host.valueEntrySelection();
    // A selection can run backwards: 4 to 0 over "Auto" still counts as all, and a new "+12" is
    // then selected from 0 to 3.
    const bool allSelected =
        std::min(selection.start, selection.end) == 0 && std::max(selection.start, selection.end) >= lastText.length;
    lastText = next;
    setText(next.view());
    view.host.setValueEntrySelection(allSelected ? TextSelection{0, next.length} : selection);
}

bool ValueEntry::keyDown(const KeyEvent& event) noexcept {
    if (!entryOpen) return false;
    switch (event.key) {
    case VirtualKey::tab: {
        const std::uint64_t gen = view.generation;
        close(true, true, false);
        // The power switch becomes the focus target only if committing left the same window in
        // place.
        if (!view.unchanged(gen)) return true;
        view.target = FocusTarget::power;
        view.focusFlag = true;
        view.repaint();
        return true;
    }
    case VirtualKey::enter: close(true, true, false); return true;
    case VirtualKey::escape: close(false, true, false); return true;
    default: break;
    }
    if (event.control() && controlLetter(event.character) == U'a') {
        view.host.editValueEntry({EntryEdit::selectAll, false, 0});
        return true;
    }
    return false;
}

void ValueEntry::focusLost() noexcept { close(true, false, false); }

void ValueEntry::destroyed() noexcept { close(false, false, true); }

KeyResult ValueEntry::hostKey(const KeyEvent& event) noexcept {
    if ((event.modifiers & (modifier::alt | modifier::system)) != 0) return KeyResult::notHandled;
    const bool shift = event.shift();
    const auto edit = [&](EntryEdit what, bool extend = false, char32_t c = 0) noexcept {
        view.host.editValueEntry({what, extend, c});
        return KeyResult::handled;
    };
    // With Control held, nothing reaches the plain keys below: Control+Left goes back to the host
    // instead of moving the caret.
    if (event.control()) {
        if (event.key == VirtualKey::insert) return edit(EntryEdit::copy);
        switch (controlLetter(event.character)) {
        case U'a': return edit(EntryEdit::selectAll);
        case U'c': return edit(EntryEdit::copy);
        case U'x': return edit(EntryEdit::cut);
        case U'v': return edit(EntryEdit::paste);
        case U'z': return edit(EntryEdit::undo);
        default: return KeyResult::notHandled;
        }
    }
    switch (event.key) {
    case VirtualKey::tab:
    case VirtualKey::enter:
    case VirtualKey::escape: keyDown(event); return KeyResult::handled;
    case VirtualKey::backspace: return edit(EntryEdit::backspace);
    case VirtualKey::home: return edit(EntryEdit::caretHome, shift);
    case VirtualKey::end: return edit(EntryEdit::caretEnd, shift);
    case VirtualKey::left: return edit(EntryEdit::caretLeft, shift);
    case VirtualKey::right: return edit(EntryEdit::caretRight, shift);
    case VirtualKey::del: return edit(shift ? EntryEdit::cut : EntryEdit::deleteForward);
    case VirtualKey::insert:
        if (shift) return edit(EntryEdit::paste);
        return KeyResult::notHandled;
    default: break;
    }
    const char32_t c = event.character;
    // Control characters go back to the host and are never inserted.
    if (c < 32 || c == 127) return KeyResult::notHandled;
    return edit(EntryEdit::insertCharacter, false, c);
}

} // namespace tovin
