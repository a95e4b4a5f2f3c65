// X keys in the editor core's terms: named keys, the number pad with and without NumLock, printable
// characters and the modifier bits.

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "editor/platform/x11/KeyTranslation.h"

namespace tovin::x11 {
namespace {

// Checks keyFromKeysym against a table, with the modifier state held at 0. Tab, Enter, Escape,
// Backspace and space carry a character beside their named key, while the navigation keys, Shift,
// Control and F1 carry 0. The pad's keys arrive as separate keysyms, XK_KP_Home or XK_KP_5, so the
// answer rests on the keysym alone.
TEST(KeyTranslation, MapsKeysymsOntoTheCoresKeys) {
    struct Case {
        unsigned long keysym;
        VirtualKey key;
        char32_t character;
    };
    // A Unicode keysym is 0x1000000 plus the code point: 0x10020ac gives 0x20ac. A real key
    // without a name in the core gives other, and only NoSymbol gives none.
    const Case cases[] = {
        {XK_Tab, VirtualKey::tab, 9},
        {XK_ISO_Left_Tab, VirtualKey::tab, 9},
        {XK_Return, VirtualKey::enter, 13},
        {XK_KP_Enter, VirtualKey::enter, 13},
        {XK_Escape, VirtualKey::escape, 27},
        {XK_BackSpace, VirtualKey::backspace, 8},
        {XK_space, VirtualKey::space, U' '},
        {XK_Home, VirtualKey::home, 0},
        {XK_KP_Home, VirtualKey::home, 0},
        {XK_End, VirtualKey::end, 0},
        {XK_Left, VirtualKey::left, 0},
        {XK_KP_Up, VirtualKey::up, 0},
        {XK_Right, VirtualKey::right, 0},
        {XK_Down, VirtualKey::down, 0},
        {XK_Insert, VirtualKey::insert, 0},
        {XK_Delete, VirtualKey::del, 0},
        {XK_KP_Delete, VirtualKey::del, 0},
        {XK_F1, VirtualKey::f1, 0},
        {XK_Shift_R, VirtualKey::shift, 0},
        {XK_Control_L, VirtualKey::control, 0},
        {XK_5, VirtualKey::character, U'5'},
        {XK_KP_5, VirtualKey::character, U'5'},
        {XK_KP_Add, VirtualKey::character, U'+'},
        {XK_KP_Subtract, VirtualKey::character, U'-'},
        {XK_KP_Decimal, VirtualKey::character, U'.'},
        {XK_percent, VirtualKey::character, U'%'},
        {XK_A, VirtualKey::character, U'A'},
        {XK_eacute, VirtualKey::character, U'\u00e9'},
        {0x10020ac, VirtualKey::character, U'\u20ac'}, // a Unicode keysym
        {XK_F5, VirtualKey::other, 0},
        {XK_Page_Up, VirtualKey::other, 0},
        {NoSymbol, VirtualKey::none, 0},
    };
    for (const Case& c : cases) {
        const KeyEvent event = keyFromKeysym(c.keysym, 0);
        EXPECT_EQ(event.key, c.key) << std::hex << c.keysym;
        EXPECT_EQ(event.character, c.character) << std::hex << c.keysym;
    }
}

TEST(KeyTranslation, CarriesShiftControlAltAndSuper) {
    struct Case {
        unsigned state;
        std::uint8_t modifiers;
    };
    // X puts locks and held pointer buttons into the same state word as Shift and Control, so
    // those bits have to be masked out: Button1Mask with ShiftMask leaves shift alone.
    const Case cases[] = {
        {0, 0},
        {ShiftMask, modifier::shift},
        {ControlMask, modifier::control},
        {ShiftMask | ControlMask, modifier::shift | modifier::control},
        {Mod1Mask, modifier::alt},
        {Mod4Mask, modifier::system},
        {LockMask | Mod2Mask, 0}, // Caps Lock and NumLock are no modifiers for the editor
        {Button1Mask | ShiftMask, modifier::shift},
    };
    // Each state goes through both entry points, so that key events and modifiersFromState cannot
    // drift apart.
    for (const Case& c : cases) {
        EXPECT_EQ(keyFromKeysym(XK_a, c.state).modifiers, c.modifiers) << std::hex << c.state;
        EXPECT_EQ(modifiersFromState(c.state), c.modifiers);
    }
}

} // namespace
} // namespace tovin::x11
