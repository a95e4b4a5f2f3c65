#pragma once
// The value-entry model: the box over the readout, pre-filled with the shown value and fully
// selected; Enter, Tab and focus loss commit, Escape cancels. The shell owns the text field itself;
// this side decides when it opens, what it shows and what a commit changes. User-interface thread only.

#include <string_view>

#include "editor/InputEvent.h"
#include "editor/ValueText.h"
#include "editor/ViewParts.h"

namespace tovin {

// What the logic did with a key the host delivered.
enum class KeyResult : std::uint8_t { notHandled, handled };

class ValueEntry {
public:
    ValueEntry(ViewContext& context, AmountGesture& gesture) noexcept : view(context), gesture(gesture) {}

    bool isOpen() const noexcept { return entryOpen; }
    void open() noexcept;
    // The box's text changed (change notification).
    void changed(std::string_view text) noexcept;
    // Key down inside the box: Tab, Enter and Escape are the logic's; false for everything else.
    bool keyDown(const KeyEvent& event) noexcept;
    // After the box has handled its own focus loss: commit.
    void focusLost() noexcept;
    // The box's window is being destroyed: close without committing and without destroying it.
    void destroyed() noexcept;

    // `commit` applies typed text; `refocus` gives the focus back to the view; `boxDestroyed`: the
    // box is already gone.
    void close(bool commit, bool refocus, bool boxDestroyed) noexcept;
    // Frame tick: follows amount changes made elsewhere while the user has typed nothing.
    void sync() noexcept;
    // The view's size changed.
    void layout() noexcept;
    // A key the host delivered while the box is open, routed to the box as an edit.
    KeyResult hostKey(const KeyEvent& event) noexcept;

private:
    void setText(std::string_view text) noexcept;

    ViewContext& view;
    AmountGesture& gesture;

    bool entryOpen = false;
    bool userTyped = false;
    bool settingText = false;
    bool closing = false;
    AmountText lastText{};
    double shownAmount = 0.5;
};

} // namespace tovin
