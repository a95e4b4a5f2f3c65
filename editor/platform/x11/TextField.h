#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovin::x11 {

// The editing model of a one-line text box: text, caret, selection and a one-step undo that undoes
// itself again, as single-line edit controls do. Text is kept as code points so the caret never
// lands inside a character; the owner draws it and moves text to and from the clipboard as UTF-8.
// Plain value type; no allocation beyond the text itself.
class TextField {
public:
    explicit TextField(std::size_t limit = 127) : limit(limit) {}

    enum class Motion { home, end, left, right };

    // Replaces the text as the program does (not an edit: clears the undo step); caret at the end.
    void setText(std::u32string_view value);
    const std::u32string& text() const noexcept { return value; }
    std::string utf8() const;

    std::size_t caret() const noexcept { return caretAt; }
    std::size_t anchor() const noexcept { return anchorAt; }
    std::size_t selectionStart() const noexcept { return caretAt < anchorAt ? caretAt : anchorAt; }
    std::size_t selectionEnd() const noexcept { return caretAt < anchorAt ? anchorAt : caretAt; }
    bool hasSelection() const noexcept { return caretAt != anchorAt; }
    std::u32string selectedText() const;

    // Positions are clamped to the text.
    void select(std::size_t anchor, std::size_t caret) noexcept;
    void selectAll() noexcept { select(0, value.size()); }
    // Without extend, Left and Right first collapse a selection to its start or end.
    void move(Motion motion, bool extend) noexcept;

    // Typed text replaces the selection; consecutive typing is one undo step. Text beyond the limit
    // is dropped. Returns whether the text changed.
    bool type(std::u32string_view typed);
    // Pasted text stops at its first line break, as a one-line box takes it.
    bool paste(std::u32string_view pasted);
    bool backspace();
    bool deleteForward();
    // Removes the selection and returns it (empty when nothing was selected).
    std::u32string cut();
    // Swaps the text with the state before the last edit, so a second undo redoes.
    bool undo();
    bool canUndo() const noexcept { return undoValid; }

private:
    struct Snapshot {
        std::u32string text;
        std::size_t caret = 0;
        std::size_t anchor = 0;
    };
    enum class Run { none, typing };

    void beginEdit(Run run);
    bool replaceSelection(std::u32string_view replacement, Run run);

    std::size_t limit;
    std::u32string value;
    std::size_t caretAt = 0;
    std::size_t anchorAt = 0;
    Snapshot before;
    bool undoValid = false;
    Run lastRun = Run::none;
};

} // namespace tovin::x11
