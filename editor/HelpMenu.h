#pragma once
// The help menu and the update status it shows: opened by the Help button, the header or an
// accessibility tool; its rows open the user guide and the report dialog, start an update check
// (polled on the 75 ms timer) and open the download page when a new version is available. While
// open it takes every key. User-interface thread only.

#include <cstdint>
#include <string_view>

#include "editor/HitCode.h"
#include "editor/InputEvent.h"
#include "editor/ViewParts.h"
#include "update/UpdateStatus.h"

namespace tovin {

class UpdateCheck;

class HelpMenu {
public:
    enum class Action : std::uint8_t {
        help = 1, // the menu was opened or closed
        userGuide = 2,
        reportIssue = 3,
        checkUpdates = 6,
        download = 7,
        status = 8
    };

    // `updates` may be null: update checks then fail at once. `productPage` is the maker's product
    // page ("<site>/#/plugins/varnel"); the user guide and Download open it.
    HelpMenu(ViewContext& context, ValueEntry& entry, PowerSwitch& power, AmountGesture& gesture, UpdateCheck* updates,
             std::string_view productPage) noexcept
        : view(context), entry(entry), power(power), gesture(gesture), updateCheck(updates),
          productPageAddress(productPage) {}

    bool isOpen() const noexcept { return menuIsOpen; }
    // The row the keyboard is on (an accessible child number).
    int keyboardRow() const noexcept { return menuRow; }
    HitCode hover() const noexcept { return hovered; }
    updates::UpdateStatus status() const noexcept { return shownStatus; }

    void run(Action action) noexcept;
    // The Help button was clicked.
    void pressHelp() noexcept;
    // The Help button's default action (accessibility).
    void toggle() noexcept;
    // A click over the open menu.
    void pressInside(HitCode code) noexcept;
    // The pointer moved over `code`; true when the hover changed.
    bool setHover(HitCode code) noexcept;
    void selectRow(int row) noexcept { menuRow = row; }
    // A key while the menu is open (always taken).
    bool key(const KeyEvent& event) noexcept;
    // F1: the report dialog, wherever the focus is.
    void pressF1() noexcept;
    void close() noexcept;
    void cancelUpdateCheck() noexcept;
    // The update poll timer fired.
    void pollTick() noexcept;

private:
    void requestUpdateCheck() noexcept;
    void moveRow(int step) noexcept;
    void escape() noexcept;

    ViewContext& view;
    ValueEntry& entry;
    PowerSwitch& power;
    AmountGesture& gesture;
    UpdateCheck* updateCheck;
    std::string_view productPageAddress;

    bool menuIsOpen = false;
    HitCode hovered = HitCode::unset;
    int menuRow = 6;
    updates::UpdateStatus shownStatus = updates::UpdateStatus::idle;
    bool pollTimerRunning = false;
};

} // namespace tovin
