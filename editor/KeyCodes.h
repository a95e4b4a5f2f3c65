#pragma once
// The keys that press a button (Enter, Space) as the codes a held press remembers.

#include "editor/InputEvent.h"

namespace tovin {

inline constexpr int enterKeyCode = 13;
inline constexpr int spaceKeyCode = 32;

// 0 for a key that presses nothing.
constexpr int pressKeyCode(VirtualKey key) noexcept {
    if (key == VirtualKey::enter) return enterKeyCode;
    if (key == VirtualKey::space) return spaceKeyCode;
    return 0;
}

// Host key-up events may carry only the character.
constexpr bool releasesKey(const KeyEvent& event, int code) noexcept {
    if (code == enterKeyCode) return event.key == VirtualKey::enter || event.character == U'\r';
    if (code == spaceKeyCode) return event.key == VirtualKey::space || event.character == U' ';
    return false;
}

} // namespace tovin
