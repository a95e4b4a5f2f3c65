#pragma once

#include "editor/InputEvent.h"

namespace tovin::x11 {

// An X key (its keysym after the keyboard's shift level, and the event's modifier mask) in the
// core's terms. Number-pad keys carry their character, as the number pad types them.
KeyEvent keyFromKeysym(unsigned long keysym, unsigned state) noexcept;

// The X modifier mask (Shift, Control, Mod1 = Alt, Mod4 = Super) as the core's modifier bits.
std::uint8_t modifiersFromState(unsigned state) noexcept;

} // namespace tovin::x11
