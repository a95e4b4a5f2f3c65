/*
 * Passes the view's text entry requests to a native edit control and brings the control's messages
 * back. The overrides forward to the entry box, while entryNotification takes what the control
 * sends to its parent window and hands edited text to the logic. The box is made as a child of the
 * view's window, so creation fails until that window exists.
 */
#include "editor/platform/win32/ValueEntryHost.h"

#include <cstring>

namespace tovin::win32 {

ValueEntryHost::ValueEntryHost(KnobClient& client, std::unique_ptr<ViewDrawing> drawing,
                               std::unique_ptr<OwnedUpdateCheck> updates) noexcept
    : WindowHost(client, std::move(drawing), std::move(updates)), entry(*this) {}

bool ValueEntryHost::createValueEntry() noexcept { return childWindow != nullptr && entry.create(childWindow, module); }

bool ValueEntryHost::valueEntryAlive() noexcept { return entry.alive() && GetParent(entry.window()) == childWindow; }

void ValueEntryHost::placeValueEntry(const ValueEntryLayout& layout) noexcept { entry.place(layout); }

void ValueEntryHost::setValueEntryText(std::string_view text) noexcept { entry.setText(text); }

std::size_t ValueEntryHost::valueEntryText(char* buffer, std::size_t capacity) noexcept {
    return entry.text(buffer, capacity);
}

TextSelection ValueEntryHost::valueEntrySelection() noexcept { return entry.selection(); }

void ValueEntryHost::setValueEntrySelection(TextSelection selection) noexcept { entry.select(selection); }

void ValueEntryHost::showValueEntry() noexcept { entry.show(); }

bool ValueEntryHost::valueEntryHasFocus() noexcept { return entry.hasFocus(); }

void ValueEntryHost::editValueEntry(const EntryEditCommand& command) noexcept { entry.edit(command); }

void ValueEntryHost::destroyValueEntry() noexcept { entry.destroy(); }

bool ValueEntryHost::entryNotification(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_CTLCOLOREDIT) {
        // Before the box exists its handle is null and would equal a zero lParam, so the null test
        // keeps such a message unhandled.
        if (reinterpret_cast<HWND>(lParam) != entry.window() || entry.window() == nullptr) return false;
        result = ValueEntryBox::colours(reinterpret_cast<HDC>(wParam));
        return true;
    }
    // Changes reported while settingText() holds are not passed on to the logic.
    if (message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE || reinterpret_cast<HWND>(lParam) != entry.window() ||
        entry.window() == nullptr || entry.settingText())
        return false;
    char text[valueEntryMaxLength * 4 + 8];
    // The returned length can exceed the buffer; the zero-terminated part that fitted is then
    // measured with strlen.
    const std::size_t length = entry.text(text, sizeof text);
    // A text too long for the box reaches the logic as too long, so it counts as typed.
    logic.valueEntry.changed(length < sizeof text ? std::string_view(text, length)
                                                  : std::string_view(text, std::strlen(text)));
    result = 0;
    return true;
}

void ValueEntryHost::printValueEntry(HDC dc) noexcept {
    HWND box = entry.window();
    if (dc == nullptr || box == nullptr || childWindow == nullptr) return;
    RECT bounds{};
    GetWindowRect(box, &bounds);
    // A RECT is mapped as two points: a box at screen (510, 320) in a view whose client area
    // starts at (500, 300) lands at (10, 20).
    MapWindowPoints(HWND_DESKTOP, childWindow, reinterpret_cast<POINT*>(&bounds), 2);
    const int saved = SaveDC(dc);
    // The control draws from its own origin, so the viewport is shifted to its place in the view
    // until RestoreDC.
    SetViewportOrgEx(dc, bounds.left, bounds.top, nullptr);
    SendMessageW(box, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
    RestoreDC(dc, saved);
}

} // namespace tovin::win32
