#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string_view>

#include "editor/platform/x11/ValueEntryBox.h"
#include "editor/platform/x11/WindowHost.h"

namespace tovin::x11 {

// The value-entry box's host side on Linux: the box is drawn by the view over its frame and edited
// here, but for the core it is a window of its own that takes the focus. Clipboard requests carry
// the time of the last user event, as the selection protocol asks.
class ValueEntryHost : public WindowHost {
protected:
    using WindowHost::WindowHost;

    //--- ViewHost
    bool createValueEntry() noexcept override;
    bool valueEntryAlive() noexcept override { return entry.has_value(); }
    void placeValueEntry(const ValueEntryLayout& layout) noexcept override;
    void setValueEntryText(std::string_view text) noexcept override;
    std::size_t valueEntryText(char* buffer, std::size_t capacity) noexcept override;
    TextSelection valueEntrySelection() noexcept override;
    void setValueEntrySelection(TextSelection selection) noexcept override;
    void showValueEntry() noexcept override;
    bool valueEntryHasFocus() noexcept override { return boxFocused(); }
    void editValueEntry(const EntryEditCommand& command) noexcept override;
    void destroyValueEntry() noexcept override;

    //--- WindowHost
    void paintOverlay(cairo_surface_t* frame) noexcept override;
    void innerFocusLost() noexcept override;

    bool boxFocused() const noexcept { return entry && entry->focused; }
    // A key while the box has the focus.
    void entryKey(const KeyEvent& key);
    // Pointer input the box takes (true) before the view sees it: clicks inside place the caret or
    // select, a drag that began there extends the selection.
    bool entryPress(const XButtonEvent& event, bool isDouble);
    bool entryDrag(const XMotionEvent& motion);
    bool entryRelease() noexcept;
    // The frame timer: the caret blinks.
    void entryBlink() noexcept;

    std::optional<ValueEntryBox> entry;
    Time lastEventTime = CurrentTime;

private:
    void entryEdit(const EntryEditCommand& command);
    void entryCopy(bool cut);
    void entryPaste();
    void entryChanged();
    // The caret's character index under the window's x.
    std::size_t entryPositionAt(int x);

    unsigned entrySerial = 0; // tells a paste answer which box asked
    bool caretShown = false;
};

} // namespace tovin::x11
