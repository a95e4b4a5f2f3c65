/*
 * Turns Win32 key codes and mouse-message flags into the core's key events and modifier bits. A
 * key goes through one switch that names it, with letters and digits also given a character, and
 * the modifiers are then read from the keyboard state. Mouse messages carry Shift and Ctrl in
 * their own flags, so those are translated without asking the keyboard.
 */
#include "editor/platform/win32/KeyTranslation.h"

namespace tovin::win32 {

KeyEvent keyFromWindowMessage(WPARAM virtualKey) noexcept {
    KeyEvent event;
    switch (virtualKey) {
    case VK_BACK: event.key = VirtualKey::backspace; break;
    case VK_TAB: event.key = VirtualKey::tab; break;
    case VK_RETURN: event.key = VirtualKey::enter; break;
    case VK_ESCAPE: event.key = VirtualKey::escape; break;
    case VK_SPACE: event.key = VirtualKey::space; break;
    case VK_END: event.key = VirtualKey::end; break;
    case VK_HOME: event.key = VirtualKey::home; break;
    case VK_LEFT: event.key = VirtualKey::left; break;
    case VK_UP: event.key = VirtualKey::up; break;
    case VK_RIGHT: event.key = VirtualKey::right; break;
    case VK_DOWN: event.key = VirtualKey::down; break;
    case VK_INSERT: event.key = VirtualKey::insert; break;
    case VK_DELETE: event.key = VirtualKey::del; break;
    case VK_F1: event.key = VirtualKey::f1; break;
    case VK_SHIFT: event.key = VirtualKey::shift; break;
    case VK_CONTROL: event.key = VirtualKey::control; break;
    default:
        if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
            event.key = VirtualKey::character;
            // Letter key codes equal the ASCII capitals, so they are lowered: 'C' is 67, and 67 -
            // 65 + 97 = 99, 'c'. A digit such as '7' (55) lies below 'A' and passes unchanged.
            event.character = static_cast<char32_t>(virtualKey >= 'A' ? virtualKey - 'A' + 'a' : virtualKey);
        } else {
            event.key = VirtualKey::other;
        }
        break;
    }
    if (event.key == VirtualKey::space) event.character = U' ';
    // The high bit of the returned SHORT means the key is down, which makes the value negative.
    if (GetKeyState(VK_SHIFT) < 0) event.modifiers |= modifier::shift;
    if (GetKeyState(VK_CONTROL) < 0) event.modifiers |= modifier::control;
    if (GetKeyState(VK_MENU) < 0) event.modifiers |= modifier::alt;
    return event;
}

std::uint8_t modifiersFromMouseFlags(WPARAM flags) noexcept {
    std::uint8_t modifiers = 0;
    if ((flags & MK_SHIFT) != 0) modifiers |= modifier::shift;
    if ((flags & MK_CONTROL) != 0) modifiers |= modifier::control;
    return modifiers;
}

} // namespace tovin::win32
