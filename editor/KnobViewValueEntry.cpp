// The value-entry model of KnobViewLogic: the box over the readout, pre-filled with the shown value
// and fully selected; Enter, Tab and focus loss commit, Escape cancels. The shell owns the text field
// itself; this side decides when it opens, what it shows and what a commit changes.

#include <algorithm>
#include <cmath>

#include "editor/KnobViewLogic.h"
#include "params/KnobClient.h"

namespace tovin {

namespace {

// Ctrl+letter arrives either as the letter or as its control character (A = 1 ... Z = 26).
char32_t controlLetter(char32_t c) noexcept {
    // Control characters count from 1, so Ctrl+V arriving as 22 gives 'a' + 21, which is 'v'. A
    // character outside both ranges passes through unchanged.
    if (c >= 1 && c <= 26) return U'a' + (c - 1);
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    return c;
}

} // namespace

// The flag stands only while the host call runs. A change notice arriving from inside that call
// returns early in valueEntryChanged, so text set by the program is not taken for typing.
void KnobViewLogic::setEntryText(std::string_view text) noexcept {
    entrySettingText = true;
    host.setValueEntryText(text);
    entrySettingText = false;
}

void KnobViewLogic::layoutValueEntry() noexcept {
    if (entryOpen) host.placeValueEntry(valueEntryLayout(viewSize));
}

void KnobViewLogic::openValueEntry() noexcept {
    if (!live()) return;
    // The generation is compared again after the calls below that hand control elsewhere; once it
    // differs, the opening is given up.
    const std::uint64_t gen = generationCount;
    // A box that is still open commits first, so the amount read below for the new box already
    // includes what was typed.
    closeValueEntry(true, false, false);
    endDrag();
    if (!unchanged(gen)) return;
    entryShownAmount = clampedAmount();
    entryLastText = formatAmount(entryShownAmount);
    target = FocusTarget::knob;
    focusFlag = false;
    if (!host.createValueEntry()) {
        repaint();
        return;
    }
    // Set before the next check because closeValueEntry does nothing while entryOpen is false, and
    // the box just created would then not be destroyed.
    entryOpen = true;
    entryUserTyped = false;
    if (!unchanged(gen)) {
        closeValueEntry(false, false, false);
        return;
    }
    layoutValueEntry();
    setEntryText(entryLastText.view());
    entryUserTyped = false;
    if (!unchanged(gen) || !entryOpen || !host.valueEntryAlive()) {
        closeValueEntry(false, false, false);
        return;
    }
    host.showValueEntry();
    repaint();
}

void KnobViewLogic::valueEntryChanged(std::string_view text) noexcept {
    if (!entryOpen || entrySettingText) return;
    // The flag stays set even when the user types the old text back, which keeps syncValueEntry
    // from overwriting the box. closeValueEntry compares the text again, so that case still
    // changes no amount.
    if (text.size() > valueEntryMaxLength || text != entryLastText.view()) entryUserTyped = true;
}

// Destroying the box or moving the focus may bring another close request; entryClosing turns it
// away until this one has finished. The text is read before the box is destroyed and applied only
// afterwards, when entryOpen is already false.
void KnobViewLogic::closeValueEntry(bool commit, bool refocus, bool boxDestroyed) noexcept {
    if (entryClosing || !entryOpen) return;
    entryClosing = true;
    const std::uint64_t gen = generationCount;
    // One more than the box holds, so an over-long text is recognised and not cut into a number.
    char text[valueEntryMaxLength + 2];
    std::size_t length = 0;
    bool changed = false;
    if (commit && entryUserTyped && !boxDestroyed && host.valueEntryAlive()) {
        length = host.valueEntryText(text, sizeof text);
        // An over-long text leaves changed false, so it is dropped like text that does not parse.
        if (length <= valueEntryMaxLength) changed = std::string_view(text, length) != entryLastText.view();
    }
    entryOpen = false;
    entryUserTyped = false;
    if (!boxDestroyed) host.destroyValueEntry();
    if (changed && unchanged(gen)) {
        double value = 0.0;
        // Text that is not an amount is dropped: the box closes and the amount stays.
        if (parseAmount(std::string_view(text, length), value) && value != clampedAmount()) changeAmountOnce(value);
    }
    if (refocus && unchanged(gen)) {
        focusFlag = true;
        host.takeFocus();
    }
    entryClosing = false;
    repaint();
}

void KnobViewLogic::syncValueEntry() noexcept {
    if (!host.valueEntryAlive()) {
        closeValueEntry(false, false, true);
        return;
    }
    if (entryUserTyped) return;
    const double value = clampedAmount();
    // The amount is compared first and its text second: a change too small to alter the text
    // leaves the box and its selection alone.
    if (value == entryShownAmount) return;
    entryShownAmount = value;
    const AmountText next = formatAmount(value);
    if (next.view() == entryLastText.view()) return;
    const TextSelection selection = host.valueEntrySelection();
    // The selection's ends may come in either order, so {4, 0} over a four-character text counts
    // as fully selected. This has to be worked out before entryLastText is replaced, since it
    // needs the old length.
    const bool allSelected = std::min(selection.start, selection.end) == 0 &&
                             std::max(selection.start, selection.end) >= entryLastText.length;
    entryLastText = next;
    setEntryText(next.view());
    host.setValueEntrySelection(allSelected ? TextSelection{0, next.length} : selection);
}

bool KnobViewLogic::valueEntryKeyDown(const KeyEvent& event) noexcept {
    if (!entryOpen) return false;
    switch (event.key) {
    case VirtualKey::tab: {
        const std::uint64_t gen = generationCount;
        // Closing gives the focus back to the view with the knob as target; only then does Tab
        // move the target on to the power switch.
        closeValueEntry(true, true, false);
        if (!unchanged(gen)) return true;
        target = FocusTarget::power;
        focusFlag = true;
        repaint();
        return true;
    }
    case VirtualKey::enter: closeValueEntry(true, true, false); return true;
    case VirtualKey::escape: closeValueEntry(false, true, false); return true;
    default: break;
    }
    if (event.control() && controlLetter(event.character) == U'a') {
        host.editValueEntry({EntryEdit::selectAll, false, 0});
        return true;
    }
    return false;
}

void KnobViewLogic::valueEntryFocusLost() noexcept { closeValueEntry(true, false, false); }

// With the box already gone, its text is not read and it is not destroyed a second time, so
// nothing is committed.
void KnobViewLogic::valueEntryDestroyed() noexcept { closeValueEntry(false, false, true); }

KeyResult KnobViewLogic::valueEntryHostKey(const KeyEvent& event) noexcept {
    if ((event.modifiers & (modifier::alt | modifier::system)) != 0) return KeyResult::notHandled;
    const bool shift = event.shift();
    const auto edit = [&](EntryEdit what, bool extend = false, char32_t c = 0) noexcept {
        host.editValueEntry({what, extend, c});
        return KeyResult::handled;
    };
    // Unlisted Ctrl combinations are refused here and do not reach the character insertion at the
    // end.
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
    case VirtualKey::escape: valueEntryKeyDown(event); return KeyResult::handled;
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
    // Control characters, DEL and a zero character are not text to insert.
    if (c < 32 || c == 127) return KeyResult::notHandled;
    return edit(EntryEdit::insertCharacter, false, c);
}

} // namespace tovin
