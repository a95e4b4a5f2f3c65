/*
 * Runs a table of host key reports, each a character, a key code and modifier bits, through
 * keyFromHost and compares the resulting key, character and modifiers. Named keys can arrive as a
 * code or as a control character, and number pad codes have to yield the character they type. The
 * rows are independent of one another, and a failure prints the row's label.
 */
#include "editor/InputEvent.h"

#include <gtest/gtest.h>

namespace tovin {
namespace {

// The first three fields are the arguments of keyFromHost in call order, and the next three are
// the expected event. Rows are filled by position, so reordering fields would silently mix up the
// integer columns.
struct HostKeyCase {
    char16_t character;
    std::int16_t code;
    std::int16_t modifiers;
    VirtualKey key;
    char32_t expectedCharacter;
    std::uint8_t expectedModifiers;
    const char* label;
};

// Modifiers change meaning on the way: the host's command bit becomes control, and its control bit
// becomes system. Number pad code numpad0 + 7 with character 0 gives U'7'. An unlisted code such
// as F1 gives `other`, while a report with neither code nor character gives `none`.
TEST(InputEventTest, HostKeysTranslate) {
    const HostKeyCase cases[] = {
        {0, hostkey::back, 0, VirtualKey::backspace, 0, 0, "back"},
        {0, hostkey::tab, hostmodifier::shift, VirtualKey::tab, 0, modifier::shift, "shift+tab"},
        {0, hostkey::returnKey, 0, VirtualKey::enter, 0, 0, "return"},
        {0, hostkey::enter, 0, VirtualKey::enter, 0, 0, "enter"},
        {0, hostkey::escape, 0, VirtualKey::escape, 0, 0, "escape"},
        {0, hostkey::space, 0, VirtualKey::space, U' ', 0, "space carries its character"},
        {0, hostkey::end, 0, VirtualKey::end, 0, 0, "end"},
        {0, hostkey::home, 0, VirtualKey::home, 0, 0, "home"},
        {0, hostkey::left, 0, VirtualKey::left, 0, 0, "left"},
        {0, hostkey::up, 0, VirtualKey::up, 0, 0, "up"},
        {0, hostkey::right, 0, VirtualKey::right, 0, 0, "right"},
        {0, hostkey::down, 0, VirtualKey::down, 0, 0, "down"},
        {0, hostkey::insert, hostmodifier::command, VirtualKey::insert, 0, modifier::control, "ctrl+insert"},
        {0, hostkey::del, 0, VirtualKey::del, 0, 0, "delete"},
        {0, hostkey::controlKey, hostmodifier::command, VirtualKey::control, 0, modifier::control, "control key"},
        {u'\t', 0, 0, VirtualKey::tab, U'\t', 0, "tab as a character"},
        {u'\r', 0, 0, VirtualKey::enter, U'\r', 0, "enter as a character"},
        {27, 0, 0, VirtualKey::escape, 27, 0, "escape as a character"},
        {u'5', 0, 0, VirtualKey::character, U'5', 0, "a digit"},
        {u'a', 0, hostmodifier::command, VirtualKey::character, U'a', modifier::control, "ctrl+a"},
        {1, 0, hostmodifier::command, VirtualKey::character, 1, modifier::control, "ctrl+a as a control code"},
        {0, hostkey::numpad0 + 7, 0, VirtualKey::character, U'7', 0, "number pad 7 without a character"},
        {0, hostkey::add, 0, VirtualKey::character, U'+', 0, "number pad add"},
        {0, hostkey::subtract, 0, VirtualKey::character, U'-', 0, "number pad subtract"},
        {0, hostkey::decimal, 0, VirtualKey::character, U'.', 0, "number pad decimal"},
        {0, hostkey::f1, 0, VirtualKey::other, 0, 0, "F1 is not a host key the editor uses"},
        {u'x', 0, hostmodifier::alternate | hostmodifier::control, VirtualKey::character, U'x',
         modifier::alt | modifier::system, "alt and the system key"},
        {0, 0, 0, VirtualKey::none, 0, 0, "nothing"},
    };
    for (const HostKeyCase& c : cases) {
        const KeyEvent e = keyFromHost(c.character, c.code, c.modifiers);
        EXPECT_EQ(e.key, c.key) << c.label;
        EXPECT_EQ(e.character, c.expectedCharacter) << c.label;
        // Compared whole rather than masked, so a stray extra modifier bit fails as well.
        EXPECT_EQ(e.modifiers, c.expectedModifiers) << c.label;
    }
}

} // namespace
} // namespace tovin
