/*
 * Typing, pasting and deleting all go through `replaceSelection`, which enforces the limit, has
 * `beginEdit` save the undo snapshot and puts the caret behind the new text. The delete methods
 * first select the neighbouring character, so they need no removal code of their own. `lastRun`
 * decides whether typed text joins the previous undo step; moving, selecting, undoing and
 * `setText` end the run. The UTF-8 conversions at the end stand apart and keep no state.
 */
#include "editor/platform/x11/TextField.h"

#include <algorithm>

namespace tovin::x11 {

void TextField::setText(std::u32string_view text) {
    value.assign(text.substr(0, std::min(text.size(), limit)));
    caretAt = anchorAt = value.size();
    undoValid = false;
    lastRun = Run::none;
}

std::string TextField::utf8() const { return encodeUtf8(value); }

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
        // A selection collapses without a further step: with anchor 1 and caret 3, Left puts both
        // at 1, not 2.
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
    // With `extend` the anchor stays behind, and the span between it and the caret is the
    // selection.
    if (!extend) anchorAt = target;
    lastRun = Run::none;
}

void TextField::beginEdit(Run run) {
    // A new step unless this continues a run of typing at the caret.
    if (run == Run::typing && lastRun == Run::typing && undoValid) return;
    // Typing a, b and c into an empty field saves only the empty state before the a, so one undo
    // removes all three.
    before = Snapshot{value, caretAt, anchorAt};
    undoValid = true;
}

bool TextField::replaceSelection(std::u32string_view replacement, Run run) {
    const std::size_t start = selectionStart();
    const std::size_t removed = selectionEnd() - start;
    // `value` never exceeds the limit, so this cannot wrap below zero. With limit 127, a full
    // field and 2 characters selected, the room is 127 - 125 = 2.
    const std::size_t room = limit - (value.size() - removed);
    replacement = replacement.substr(0, std::min(replacement.size(), room));
    // Leaving before `beginEdit` keeps the earlier undo step when nothing would change, as when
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
    // `Run::none` gives the paste its own undo step and keeps later typing from joining it. Text
    // that starts with a line break becomes empty here but still removes a selection.
    return replaceSelection(pasted, Run::none);
}

bool TextField::backspace() {
    if (!hasSelection()) {
        if (caretAt == 0) return false;
        // The snapshot is taken after this, so undo brings the character back selected.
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
    // The current state takes the snapshot's place and `undoValid` stays set, which is what lets
    // the next call redo.
    Snapshot now{value, caretAt, anchorAt};
    value = std::move(before.text);
    // The restored text comes back selected where it was changed, caret at its end.
    caretAt = before.caret;
    anchorAt = before.anchor;
    before = std::move(now);
    lastRun = Run::none;
    return true;
}

std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string out;
    // Each byte yields at most one code point, so this is enough for the whole result.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80)
            length = 1, code = lead;
        else if ((lead & 0xe0) == 0xc0)
            length = 2, code = lead & 0x1f;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, code = lead & 0x0f;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, code = lead & 0x07;
        // A length of 0 means the lead was a stray continuation byte or one from 0xf8 up. The
        // second test keeps the loop from reading past a sequence cut off at the end.
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xc0) != 0x80) valid = false;
            // Each continuation byte adds six bits: c3 a9 gives 0x03 shifted to 0xc0, plus 0x29,
            // which is U+00E9.
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point are not characters.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes c0 80 decode to 0, below the 0x80 that two bytes must reach, and are rejected.
        if (valid && (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))) valid = false;
        if (!valid) {
            out.push_back(U'\ufffd');
            // Only the lead byte is skipped, so a good character after it survives: c3 41 becomes
            // U+FFFD and then A.
            ++i;
            continue;
        }
        out.push_back(code);
        i += length;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Replacing these first means every value below has a valid encoding.
        if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = U'\ufffd';
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            // U+20AC, for example, splits into 2, 0x02 and 0x2c and is written as e2 82 ac.
            out.push_back(static_cast<char>(0xe0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

} // namespace tovin::x11
