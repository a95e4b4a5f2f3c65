/*
 * Holds the optional value-entry box and connects it to the core, the pointer, the keyboard and
 * the clipboard. Keys go first to the core, and what it leaves becomes a command for entryEdit,
 * which editValueEntry uses too. Edits that alter the text reach entryChanged, which hands the
 * full text to the core; text set through setValueEntryText is not reported back. The core may
 * close the box during such a call, so code that goes on using the box afterwards checks entry
 * again.
 */
#include "editor/platform/x11/ValueEntryHost.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "text/Utf8.h"
#include "toolkit/platform/x11/FontChoice.h"

namespace tovin::x11 {

bool ValueEntryHost::createValueEntry() noexcept {
    if (embedded.window() == None) return false;
    try {
        entry.emplace(interfaceFontFamily());
    } catch (...) {
        entry.reset();
        return false;
    }
    // Tells this box from earlier ones, so a paste requested for a previous box is dropped.
    ++entrySerial;
    return true;
}

void ValueEntryHost::placeValueEntry(const ValueEntryLayout& layout) noexcept {
    if (!entry) return;
    entry->place(layout);
    invalidate();
}

void ValueEntryHost::setValueEntryText(std::string_view text) noexcept {
    if (!entry) return;
    entry->text().setText(text::decodeUtf8(text));
    invalidate();
}

// Returns the full byte length even when the copy is cut short: 10 bytes into a capacity of 8
// copies 7 and a terminator and returns 10. A capacity of 0 writes nothing.
std::size_t ValueEntryHost::valueEntryText(char* buffer, std::size_t capacity) noexcept {
    if (!entry) {
        if (capacity > 0) buffer[0] = '\0';
        return 0;
    }
    const std::string text = entry->text().utf8();
    if (capacity > 0) {
        const std::size_t copied = std::min(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return text.size();
}

TextSelection ValueEntryHost::valueEntrySelection() noexcept {
    if (!entry) return {};
    // Anchor first, caret second, so start is the greater one after selecting backwards; passing
    // the pair to setValueEntrySelection puts the caret back on the same side. Positions count
    // code points, not bytes.
    return {entry->text().anchor(), entry->text().caret()};
}

void ValueEntryHost::setValueEntrySelection(TextSelection selection) noexcept {
    if (!entry) return;
    entry->text().select(selection.start, selection.end);
    invalidate();
}

void ValueEntryHost::showValueEntry() noexcept {
    if (!entry) return;
    entry->visible = true;
    entry->focused = true;
    // With everything selected, the first typed character replaces the old value.
    entry->text().selectAll();
    entry->showCaret(nowSeconds());
    if (embedded.isOpen() && !windowFocused) embedded.requestFocus();
    windowFocused = true;
    // The box is drawn by the view, but for the core it is a window of its own that took the focus.
    setViewFocus(false);
    invalidate();
}

void ValueEntryHost::editValueEntry(const EntryEditCommand& command) noexcept {
    // Edits allocate and may throw; an exception leaving a noexcept function would end the host
    // process.
    try {
        entryEdit(command);
    } catch (...) {}
}

void ValueEntryHost::destroyValueEntry() noexcept {
    entry.reset();
    invalidate();
}

void ValueEntryHost::paintOverlay(cairo_surface_t* frame) noexcept {
    if (!entry || !entry->visible) return;
    const double now = nowSeconds();
    // Remembers the caret state last painted, so that entryBlink asks for a repaint only when the
    // blink phase has changed.
    caretShown = entry->focused && entry->caretOn(now);
    entry->draw(frame, now);
}

void ValueEntryHost::innerFocusLost() noexcept {
    if (!boxFocused()) return;
    // Cleared before the call, since the core may close the box in response; nothing here touches
    // entry after it.
    entry->focused = false;
    logic.valueEntry.focusLost();
}

void ValueEntryHost::entryBlink() noexcept {
    if (!boxFocused()) return;
    const bool on = entry->caretOn(nowSeconds());
    if (on != caretShown) invalidate();
}

//------------------------------------------------------------------------ pointer

std::size_t ValueEntryHost::entryPositionAt(int x) {
    // Only font metrics are needed, so a one-pixel surface will do; nothing is drawn on it.
    // Callers must have checked that entry exists.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    const std::size_t at = entry->positionAt(scratch, x);
    cairo_surface_destroy(scratch);
    return at;
}

bool ValueEntryHost::entryPress(const XButtonEvent& event, bool isDouble) {
    if (!entry || !entry->visible || !entry->contains(event.x, event.y)) return false;
    TextField& field = entry->text();
    if (isDouble) {
        field.selectAll();
    } else if (embedded.surface() != nullptr) {
        const std::size_t at = entryPositionAt(event.x);
        // Shift keeps the anchor: with it at 2, a Shift click at 5 selects 2 to 5, while a plain
        // click puts both ends at 5.
        field.select((event.state & ShiftMask) ? field.anchor() : at, at);
        entry->selectingWithPointer = true;
    }
    entry->showCaret(nowSeconds());
    invalidate();
    return true;
}

bool ValueEntryHost::entryDrag(const XMotionEvent& motion) {
    if (!entry || !entry->selectingWithPointer) return false;
    // The pointer may have left the box by now. The nearest boundary can then lie in scrolled-out
    // text, which the next measure brings into view.
    const std::size_t at = entryPositionAt(motion.x);
    entry->text().select(entry->text().anchor(), at);
    entry->showCaret(nowSeconds());
    invalidate();
    return true;
}

bool ValueEntryHost::entryRelease() noexcept {
    if (!entry || !entry->selectingWithPointer) return false;
    entry->selectingWithPointer = false;
    return true;
}

//------------------------------------------------------------------------ editing

void ValueEntryHost::entryChanged() {
    if (!entry) return;
    entry->showCaret(nowSeconds());
    invalidate();
    logic.valueEntry.changed(entry->text().utf8());
}

void ValueEntryHost::entryCopy(bool cut) {
    if (!entry || !clipboard || !entry->text().hasSelection()) return;
    const std::string selected = text::encodeUtf8(entry->text().selectedText());
    // The text is removed only after the clipboard has accepted it, so a refused cut loses
    // nothing.
    if (!clipboard->offer(selected, lastEventTime)) return;
    if (cut && !entry->text().cut().empty()) entryChanged();
}

void ValueEntryHost::entryPaste() {
    if (!entry || !clipboard) return;
    const unsigned serial = entrySerial;
    clipboard->requestPaste(lastEventTime, [this, serial](std::string text) {
        // The answer may come after the box closed, or for an earlier box.
        if (!entry || serial != entrySerial) return;
        if (entry->text().paste(text::decodeUtf8(text))) entryChanged();
    });
}

void ValueEntryHost::entryEdit(const EntryEditCommand& command) {
    if (!entry) return;
    TextField& field = entry->text();
    // Stays false for cut and paste, which call entryChanged themselves; setting it too would
    // report one edit twice.
    bool changed = false;
    switch (command.edit) {
    case EntryEdit::selectAll: field.selectAll(); break;
    case EntryEdit::copy: entryCopy(false); break;
    case EntryEdit::cut: entryCopy(true); break;
    case EntryEdit::paste: entryPaste(); break;
    case EntryEdit::undo: changed = field.undo(); break;
    case EntryEdit::backspace: changed = field.backspace(); break;
    case EntryEdit::deleteForward: changed = field.deleteForward(); break;
    case EntryEdit::caretHome: field.move(TextField::Motion::home, command.extendSelection); break;
    case EntryEdit::caretEnd: field.move(TextField::Motion::end, command.extendSelection); break;
    case EntryEdit::caretLeft: field.move(TextField::Motion::left, command.extendSelection); break;
    case EntryEdit::caretRight: field.move(TextField::Motion::right, command.extendSelection); break;
    case EntryEdit::insertCharacter:
        // Control codes and DEL are dropped here, so typing cannot put them into the text.
        if (command.character >= 32 && command.character != 127) {
            const char32_t typed[1] = {command.character};
            changed = field.type(std::u32string_view(typed, 1));
        }
        break;
    }
    // A cut reports its change to the core, which may have closed the box; field would then refer
    // to a destroyed object.
    if (!entry) return;
    entry->showCaret(nowSeconds());
    invalidate();
    if (changed) entryChanged();
}

void ValueEntryHost::entryKey(const KeyEvent& key) {
    // Tab, Enter and Escape belong to the logic (commit, cancel, focus moves).
    if (logic.valueEntry.keyDown(key) || !entry) return;
    if ((key.modifiers & (modifier::alt | modifier::system)) != 0) return;
    const bool control = key.control();
    const bool shift = key.shift();
    // Lower case lets the shortcuts work with Shift or Caps Lock too. Characters from 128 up
    // become 0 and match no shortcut, which also keeps tolower within its valid range.
    const char32_t letter = key.key == VirtualKey::character && key.character < 128
                                ? static_cast<char32_t>(std::tolower(static_cast<int>(key.character)))
                                : 0;
    EntryEditCommand command;
    command.extendSelection = shift;
    if (control) {
        // A Ctrl combination not listed here is ignored, so Ctrl+Left does not move the caret.
        if (letter == U'a')
            command.edit = EntryEdit::selectAll;
        else if (letter == U'c' || key.key == VirtualKey::insert)
            command.edit = EntryEdit::copy;
        else if (letter == U'x')
            command.edit = EntryEdit::cut;
        else if (letter == U'v')
            command.edit = EntryEdit::paste;
        else if (letter == U'z')
            command.edit = EntryEdit::undo;
        else
            return;
        entryEdit(command);
        return;
    }
    switch (key.key) {
    case VirtualKey::home: command.edit = EntryEdit::caretHome; break;
    case VirtualKey::end: command.edit = EntryEdit::caretEnd; break;
    case VirtualKey::left: command.edit = EntryEdit::caretLeft; break;
    case VirtualKey::right: command.edit = EntryEdit::caretRight; break;
    case VirtualKey::backspace: command.edit = EntryEdit::backspace; break;
    case VirtualKey::del: command.edit = shift ? EntryEdit::cut : EntryEdit::deleteForward; break;
    case VirtualKey::insert:
        if (!shift) return;
        command.edit = EntryEdit::paste;
        break;
    case VirtualKey::space:
    case VirtualKey::character:
        command.edit = EntryEdit::insertCharacter;
        command.character = key.character;
        break;
    default: return;
    }
    entryEdit(command);
}

} // namespace tovin::x11
