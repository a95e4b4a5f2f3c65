/*
 * Turns X keysyms and modifier masks into the core's key events. keyFromKeysym looks in a table of
 * named keys first, then tries the keysym as a printable character, and otherwise reports a key
 * without text.
 */
#include "editor/platform/x11/KeyTranslation.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace tovin::x11 {

// Bits such as Caps Lock are dropped. X reports the state from just before the event, so the press
// of Shift itself arrives without the shift bit.
std::uint8_t modifiersFromState(unsigned state) noexcept {
    std::uint8_t bits = 0;
    if (state & ShiftMask) bits |= modifier::shift;
    if (state & ControlMask) bits |= modifier::control;
    if (state & Mod1Mask) bits |= modifier::alt;
    if (state & Mod4Mask) bits |= modifier::system;
    return bits;
}

namespace {

// One table row; a character of 0 means that the key produces no text.
struct Named {
    unsigned long keysym;
    VirtualKey key;
    char32_t character;
};

// Keys with a name of their own; the number pad's navigation keys (NumLock off) act like the others.
constexpr Named named[] = {
    {XK_BackSpace, VirtualKey::backspace, 8},
    {XK_Tab, VirtualKey::tab, 9},
    {XK_ISO_Left_Tab, VirtualKey::tab, 9}, // Shift+Tab on most layouts
    {XK_Return, VirtualKey::enter, 13},
    {XK_KP_Enter, VirtualKey::enter, 13},
    {XK_Escape, VirtualKey::escape, 27},
    {XK_space, VirtualKey::space, U' '},
    {XK_KP_Space, VirtualKey::space, U' '},
    {XK_End, VirtualKey::end, 0},
    {XK_KP_End, VirtualKey::end, 0},
    {XK_Home, VirtualKey::home, 0},
    {XK_KP_Home, VirtualKey::home, 0},
    {XK_Left, VirtualKey::left, 0},
    {XK_KP_Left, VirtualKey::left, 0},
    {XK_Up, VirtualKey::up, 0},
    {XK_KP_Up, VirtualKey::up, 0},
    {XK_Right, VirtualKey::right, 0},
    {XK_KP_Right, VirtualKey::right, 0},
    {XK_Down, VirtualKey::down, 0},
    {XK_KP_Down, VirtualKey::down, 0},
    {XK_Insert, VirtualKey::insert, 0},
    {XK_KP_Insert, VirtualKey::insert, 0},
    {XK_Delete, VirtualKey::del, 0},
    {XK_KP_Delete, VirtualKey::del, 0},
    {XK_F1, VirtualKey::f1, 0},
    {XK_Shift_L, VirtualKey::shift, 0},
    {XK_Shift_R, VirtualKey::shift, 0},
    {XK_Control_L, VirtualKey::control, 0},
    {XK_Control_R, VirtualKey::control, 0},
    {XK_KP_Add, VirtualKey::character, U'+'},
    {XK_KP_Subtract, VirtualKey::character, U'-'},
    {XK_KP_Decimal, VirtualKey::character, U'.'},
    {XK_KP_Separator, VirtualKey::character, U','},
    {XK_KP_Multiply, VirtualKey::character, U'*'},
    {XK_KP_Divide, VirtualKey::character, U'/'},
};

// Keysyms of printable characters: Latin-1 directly, everything else as 0x01000000 + code point.
char32_t characterOf(unsigned long keysym) noexcept {
    // Latin-1 keysyms equal their code points. The gap from 0x7f to 0x9f holds control characters
    // and is left out.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return static_cast<char32_t>(keysym);
    // The number pad's digits are consecutive keysyms, so XK_KP_7 gives '0' + 7 = '7'.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<char32_t>(U'0' + (keysym - XK_KP_0));
    // The top byte marks a Unicode keysym: 0x010020ac gives 0x20ac, the euro sign. Control codes
    // below 0x20 and values above 0x10ffff are refused.
    if ((keysym & 0xff000000ul) == 0x01000000ul) {
        const auto code = static_cast<char32_t>(keysym & 0x00fffffful);
        if (code >= 0x20 && code <= 0x10ffff && code != 0x7f) return code;
    }
    return 0;
}

} // namespace

KeyEvent keyFromKeysym(unsigned long keysym, unsigned state) noexcept {
    KeyEvent event;
    event.modifiers = modifiersFromState(state);
    // The table goes first because space would also pass as a printable character, yet it has a
    // key of its own.
    for (const Named& entry : named) {
        if (entry.keysym != keysym) continue;
        event.key = entry.key;
        event.character = entry.character;
        return event;
    }
    if (const char32_t c = characterOf(keysym); c != 0) {
        event.key = VirtualKey::character;
        event.character = c;
        return event;
    }
    // No keysym at all gives none, while a key without an entry here, such as F5, gives other. The
    // modifiers are set in both cases.
    event.key = keysym == NoSymbol ? VirtualKey::none : VirtualKey::other;
    return event;
}

} // namespace tovin::x11
