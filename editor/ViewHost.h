#pragma once
// What the editor's core asks of the window system. Each shell (Win32, X11) implements it for its
// window; tests implement it with a recording fake. Every call happens on the user-interface
// thread, from inside KnobViewLogic.
//
// Calls that may run host or system code (focus, capture, resize, dialogs, links, the value-entry
// box) may destroy the window before they return: the shell then reports that through
// KnobViewLogic::windowDestroyed() from inside the call, and the core abandons what it was doing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/Geometry.h"
#include "editor/InputEvent.h"

namespace tovin {

enum class AccessibleEventKind : std::uint8_t {
    focus,       // a child took the accessible focus
    stateChange, // a child's state flags changed
    reorder,     // the set of children or their names changed (menu, update status)
};

// The answer of the host's frame to a resize request (setContentScaleFactor).
enum class ResizeAnswer : std::uint8_t {
    noFrame,  // no frame to ask: the core applies the size itself
    accepted, // the frame said yes (and normally called onSize from inside the request)
    refused,
};

// Selection of the value-entry box in characters; start may be after end when the caret is at the
// start of a selection made backwards.
struct TextSelection {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// An editing step the core routes to the value-entry box for keys the host delivers through
// IPlugView::onKeyDown while the box is open; the box's own key messages need none of this.
enum class EntryEdit : std::uint8_t {
    selectAll,
    copy,
    cut,
    paste,
    undo,          // the box's last edit
    backspace,     // as the Backspace character
    deleteForward, // as a Delete key press
    caretHome,     // these four move the caret; with extendSelection they extend the selection
    caretEnd,      // from its anchor (the end opposite the caret); without it Left and Right
    caretLeft,     // first collapse a selection to its start or end; the caret is then
    caretRight,    // scrolled into view
    insertCharacter,
};
struct EntryEditCommand {
    EntryEdit edit = EntryEdit::insertCharacter;
    bool extendSelection = false;
    char32_t character = 0; // insertCharacter only
};

class ViewHost {
public:
    // Repaint the whole window (no background erase).
    virtual void invalidate() noexcept = 0;
    // Periodic timers delivered back as ViewTimers::timer(id). False when it cannot be started.
    virtual bool startTimer(TimerId id, unsigned periodMs) noexcept = 0;
    virtual void stopTimer(TimerId id) noexcept = 0;
    // Monotonic clock in seconds (nanosecond resolution where available).
    virtual double nowSeconds() noexcept = 0;
    // The system's double-click interval; shells without double-click messages use it to pair clicks.
    virtual double doubleClickIntervalSeconds() noexcept = 0;

    // Move and size the view's window to (0, 0, width, height), without activating it; the size has
    // changed, so the off-screen frame is to be dropped.
    virtual void setWindowSize(int width, int height) noexcept = 0;
    // Ask the host's frame to resize the view; the host normally calls onSize from inside.
    virtual ResizeAnswer requestResize(int width, int height) noexcept = 0;

    virtual void captureMouse() noexcept = 0;
    virtual void releaseMouse() noexcept = 0;
    // Keyboard focus to the view's window.
    virtual void takeFocus() noexcept = 0;
    // Whether the view's window (not the value-entry box) has the keyboard focus.
    virtual bool viewHasFocus() noexcept = 0;
    // Current key state of the keyboard (not of the event being handled).
    virtual bool shiftHeld() noexcept = 0;
    virtual bool controlHeld() noexcept = 0;

    // Opens an address with the system's browser ("open" verb); false when the system refused.
    virtual bool openWebAddress(std::string_view address) noexcept = 0;
    // The issue-report dialog, modal over the editor window; returns when it closes.
    virtual void openReportDialog() noexcept = 0;

    // The value-entry box: a single-line text field over the readout, bold, centred text, light text
    // on black, at most 127 characters, accessible name "Varnel". Created hidden.
    virtual bool createValueEntry() noexcept = 0;
    // True while the box exists and still belongs to this view.
    virtual bool valueEntryAlive() noexcept = 0;
    virtual void placeValueEntry(const ValueEntryLayout& layout) noexcept = 0;
    // Replaces the text. A change notification the box sends meanwhile is ignored by the core.
    virtual void setValueEntryText(std::string_view text) noexcept = 0;
    // Copies up to capacity - 1 bytes of the text (UTF-8) with a terminating zero and returns the
    // whole text's length in bytes.
    virtual std::size_t valueEntryText(char* buffer, std::size_t capacity) noexcept = 0;
    virtual TextSelection valueEntrySelection() noexcept = 0;
    virtual void setValueEntrySelection(TextSelection selection) noexcept = 0;
    // Shows the box, gives it the keyboard focus and selects all its text.
    virtual void showValueEntry() noexcept = 0;
    virtual bool valueEntryHasFocus() noexcept = 0;
    virtual void editValueEntry(const EntryEditCommand& command) noexcept = 0;
    // Destroys the box (never called for a box the shell reported as destroyed).
    virtual void destroyValueEntry() noexcept = 0;

    // Accessibility event for the view's client object; child 0 is the object itself.
    virtual void raiseAccessibleEvent(AccessibleEventKind kind, int child) noexcept = 0;

protected:
    ~ViewHost() = default;
};

} // namespace tovin
