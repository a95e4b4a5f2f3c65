#pragma once

#include "editor/platform/win32/ValueEntryBox.h"
#include "editor/platform/win32/WindowHost.h"

namespace tovin::win32 {

// The value-entry box's host side on Windows: the EDIT control over the readout, its colours and
// change notifications (which reach the view's window), and its picture in a printed view.
class ValueEntryHost : public WindowHost {
public:
    // For the accessible object and tests.
    HWND valueEntryWindow() const noexcept { return entry.window(); }

protected:
    ValueEntryHost(KnobClient& client, std::unique_ptr<ViewDrawing> drawing,
                   std::unique_ptr<OwnedUpdateCheck> updates) noexcept;

    //--- ViewHost
    bool createValueEntry() noexcept override;
    bool valueEntryAlive() noexcept override;
    void placeValueEntry(const ValueEntryLayout& layout) noexcept override;
    void setValueEntryText(std::string_view text) noexcept override;
    std::size_t valueEntryText(char* buffer, std::size_t capacity) noexcept override;
    TextSelection valueEntrySelection() noexcept override;
    void setValueEntrySelection(TextSelection selection) noexcept override;
    void showValueEntry() noexcept override;
    bool valueEntryHasFocus() noexcept override;
    void editValueEntry(const EntryEditCommand& command) noexcept override;
    void destroyValueEntry() noexcept override;

    // The box's messages to the view's window (control colours, change notifications); true when
    // answered with `result`.
    bool entryNotification(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Draws the box into a printed picture of the view.
    void printValueEntry(HDC dc) noexcept;

    ValueEntryBox entry;
};

} // namespace tovin::win32
