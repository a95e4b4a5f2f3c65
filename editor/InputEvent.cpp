/*
 * Translates one host key call into the core's key event. Modifiers are mapped first, then a known
 * key code settles the key at once. What remains is named by its character, which is filled in
 * beforehand for number-pad keys that came without one.
 */
#include "editor/InputEvent.h"

namespace tovin {

KeyEvent keyFromHost(char16_t key, std::int16_t keyCode, std::int16_t modifiers) noexcept {
    KeyEvent event;
    // The two sets number their bits differently: the host's command is 4, the core's control is
    // 2. Each bit is therefore mapped singly, and unknown bits are dropped.
    if (modifiers & hostmodifier::shift) event.modifiers |= modifier::shift;
    if (modifiers & hostmodifier::command) event.modifiers |= modifier::control;
    if (modifiers & hostmodifier::alternate) event.modifiers |= modifier::alt;
    if (modifiers & hostmodifier::control) event.modifiers |= modifier::system;
    event.character = key;
    switch (keyCode) {
    case hostkey::back: event.key = VirtualKey::backspace; return event;
    case hostkey::tab: event.key = VirtualKey::tab; return event;
    case hostkey::returnKey:
    case hostkey::enter: event.key = VirtualKey::enter; return event;
    case hostkey::escape: event.key = VirtualKey::escape; return event;
    case hostkey::space:
        event.key = VirtualKey::space;
        // Set here so that Space carries its blank even when the host sent no character.
        event.character = u' ';
        return event;
    case hostkey::end: event.key = VirtualKey::end; return event;
    case hostkey::home: event.key = VirtualKey::home; return event;
    case hostkey::left: event.key = VirtualKey::left; return event;
    case hostkey::up: event.key = VirtualKey::up; return event;
    case hostkey::right: event.key = VirtualKey::right; return event;
    case hostkey::down: event.key = VirtualKey::down; return event;
    case hostkey::insert: event.key = VirtualKey::insert; return event;
    case hostkey::del: event.key = VirtualKey::del; return event;
    case hostkey::shiftKey: event.key = VirtualKey::shift; return event;
    case hostkey::controlKey: event.key = VirtualKey::control; return event;
    default: break;
    }
    // Number-pad keys often come without a character; the value-entry box still types them.
    if (key == 0) {
        // Code 27 gives '0' + (27 - 24) = '3'.
        if (keyCode >= hostkey::numpad0 && keyCode <= hostkey::numpad9)
            event.character = U'0' + static_cast<char32_t>(keyCode - hostkey::numpad0);
        else if (keyCode == hostkey::add)
            event.character = U'+';
        else if (keyCode == hostkey::subtract)
            event.character = U'-';
        else if (keyCode == hostkey::decimal)
            event.character = U'.';
    }
    // Must follow the number-pad step, or those keys would end as `other` instead of `character`.
    // Control characters besides these three, such as 1 for Ctrl+A, also become `character`.
    switch (event.character) {
    case 9: event.key = VirtualKey::tab; break;
    case 13: event.key = VirtualKey::enter; break;
    case 27: event.key = VirtualKey::escape; break;
    case 0: event.key = keyCode != 0 ? VirtualKey::other : VirtualKey::none; break;
    default: event.key = VirtualKey::character; break;
    }
    return event;
}

} // namespace tovin
