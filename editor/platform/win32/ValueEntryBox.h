#pragma once

#include "editor/Geometry.h"
#include "editor/ViewHost.h"

#include <windows.h>

#include <oleacc.h>

#include <string_view>

namespace tovin {
class KnobPlugView;
}

namespace tovin::win32 {

// The standard EDIT control that opens over the readout for typing a value, subclassed so the
// editor sees its Tab, Enter and Escape, its focus loss and its destruction. It carries the
// accessible name "Varnel" through the accessibility property service, white-on-black colours
// (answered by the view's control-colour message) and its own bold font.
class ValueEntryBox {
public:
    explicit ValueEntryBox(KnobPlugView& view) noexcept : view(view) {}
    ~ValueEntryBox() { destroy(); }
    ValueEntryBox(const ValueEntryBox&) = delete;
    ValueEntryBox& operator=(const ValueEntryBox&) = delete;

    // A hidden box parented to `parent`; false (and nothing left behind) when it cannot be made.
    bool create(HWND parent, HINSTANCE module) noexcept;
    // True while the box exists and is still the one this view subclassed.
    bool alive() const noexcept;
    HWND window() const noexcept { return box; }

    void place(const ValueEntryLayout& layout) noexcept;
    // Replaces the text; the change notification it causes is not passed on.
    void setText(std::string_view utf8) noexcept;
    std::size_t text(char* buffer, std::size_t capacity) const noexcept;
    TextSelection selection() const noexcept;
    void select(TextSelection selection) noexcept;
    void show() noexcept;
    bool hasFocus() const noexcept { return box != nullptr && GetFocus() == box; }
    void edit(const EntryEditCommand& command) noexcept;
    // Restores the control's own procedure and destroys it, unless it is already being destroyed.
    void destroy() noexcept;

    // The view's control-colour answer for the box.
    static LRESULT colours(HDC dc) noexcept;
    // Whether a change notification should reach the logic.
    bool settingText() const noexcept { return setting; }

private:
    static LRESULT CALLBACK subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Forgets the box after the control destroyed itself; the logic is told by the caller.
    void forget(bool boxIsDying) noexcept;
    void nameForAccessibility() noexcept;
    // The caret's character index, found from the caret's position.
    std::size_t caretIndex() const noexcept;
    std::size_t length() const noexcept;

    KnobPlugView& view;
    HWND box = nullptr;
    WNDPROC controlProcedure = nullptr;
    HFONT font = nullptr;
    IAccPropServices* properties = nullptr;
    bool comInitialized = false;
    bool setting = false;
    bool destroyingBox = false;
};

} // namespace tovin::win32
