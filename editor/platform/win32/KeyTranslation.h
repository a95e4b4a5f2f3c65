#pragma once

#include "editor/InputEvent.h"

#include <windows.h>

namespace tovin::win32 {

// A window's key message (its virtual key) as the core's key event, with Shift and Ctrl taken from
// the keyboard state at the time of the message.
KeyEvent keyFromWindowMessage(WPARAM virtualKey) noexcept;

// The Shift and Ctrl bits of a mouse message's key flags.
std::uint8_t modifiersFromMouseFlags(WPARAM flags) noexcept;

} // namespace tovin::win32
