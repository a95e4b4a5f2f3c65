#pragma once
// The editor's input as the core sees it: pointer, wheel, key and timer events in client pixels and
// the core's own key names. Each shell maps its window system's messages onto these; the host's
// IPlugView key calls are translated here (keyFromHost) because every shell receives them alike.

#include <cstdint>

namespace tovin {

// The keys the editor reacts to. Everything else arrives as `character` (with its code point) or
// `other`; the core never needs a platform key code.
enum class VirtualKey : std::uint8_t {
    none = 0,
    backspace,
    tab,
    enter,
    escape,
    space,
    end,
    home,
    left,
    up,
    right,
    down,
    insert,
    del,
    f1,
    shift,
    control,
    character, // a printable key: see KeyEvent::character
    other,     // a key the editor has no use for
};

// Modifier bits of KeyEvent, PointerEvent and WheelEvent.
namespace modifier {
inline constexpr std::uint8_t shift = 1;
inline constexpr std::uint8_t control = 2; // the command key: Ctrl on Windows and Linux
inline constexpr std::uint8_t alt = 4;
inline constexpr std::uint8_t system = 8; // the Windows or Super key
} // namespace modifier

struct KeyEvent {
    VirtualKey key = VirtualKey::none;
    // The character the key produces, 0 when none; control characters (Ctrl+A = 1 ...) are kept as
    // the system delivered them.
    char32_t character = 0;
    std::uint8_t modifiers = 0;

    bool shift() const noexcept { return (modifiers & modifier::shift) != 0; }
    bool control() const noexcept { return (modifiers & modifier::control) != 0; }
};

enum class PointerButton : std::uint8_t { none = 0, left, middle, right };

// Pointer position in client pixels of the view's window (fractions allowed).
struct PointerEvent {
    double x = 0.0;
    double y = 0.0;
    PointerButton button = PointerButton::none; // the button that went down or up; none for moves
    bool leftButtonDown = false;                // the left button's state during a move
    std::uint8_t modifiers = 0;
};

// One notch of a wheel is 120 units, as Windows counts them; X11 buttons 4 and 5 are +120 and -120.
struct WheelEvent {
    double x = 0.0; // client pixels
    double y = 0.0;
    double delta = 0.0; // positive = away from the user
    std::uint8_t modifiers = 0;
};
inline constexpr double wheelNotch = 120.0;

enum class TimerId : std::uint8_t {
    frame = 1,      // 40 ms while the window exists: value refresh and animation
    updatePoll = 2, // 75 ms while an update check runs
};
inline constexpr unsigned frameTimerMs = 40;
inline constexpr unsigned updatePollTimerMs = 75;

// Modifier bits of the host's IPlugView key calls.
namespace hostmodifier {
inline constexpr std::int16_t shift = 1 << 0;
inline constexpr std::int16_t alternate = 1 << 1;
inline constexpr std::int16_t command = 1 << 2; // Ctrl on Windows and Linux
inline constexpr std::int16_t control = 1 << 3; // the Windows or Super key there
} // namespace hostmodifier

// The host's virtual key codes (IPlugView::onKeyDown's keyCode) the editor tells apart.
namespace hostkey {
inline constexpr std::int16_t back = 1;
inline constexpr std::int16_t tab = 2;
inline constexpr std::int16_t returnKey = 4;
inline constexpr std::int16_t escape = 6;
inline constexpr std::int16_t space = 7;
inline constexpr std::int16_t end = 9;
inline constexpr std::int16_t home = 10;
inline constexpr std::int16_t left = 11;
inline constexpr std::int16_t up = 12;
inline constexpr std::int16_t right = 13;
inline constexpr std::int16_t down = 14;
inline constexpr std::int16_t enter = 19;
inline constexpr std::int16_t insert = 21;
inline constexpr std::int16_t del = 22;
inline constexpr std::int16_t numpad0 = 24; // to numpad9 = 33
inline constexpr std::int16_t numpad9 = 33;
inline constexpr std::int16_t add = 35;
inline constexpr std::int16_t subtract = 37;
inline constexpr std::int16_t decimal = 38;
inline constexpr std::int16_t f1 = 40;
inline constexpr std::int16_t shiftKey = 54;
inline constexpr std::int16_t controlKey = 55;
} // namespace hostkey

// Translates IPlugView::onKeyDown/onKeyUp arguments. Keys without a code of their own fall back to
// the character for Tab, Enter and Escape; number-pad digits, add, subtract and decimal carry their
// character so a value-entry box can type them.
KeyEvent keyFromHost(char16_t key, std::int16_t keyCode, std::int16_t modifiers) noexcept;

} // namespace tovin
