#pragma once
// The amount as the editor writes and reads it: the readout, the value-entry box and accessibility
// all use the host parameter's own rule ("Auto" at the centre, else "%+.0f" or "%+.1f" of the plain
// value), so every place reads alike.

#include <cstddef>
#include <string_view>

namespace tovin {

// Enough for every text formatAmount writes, with its terminating zero.
inline constexpr std::size_t amountTextCapacity = 64;
// The value-entry box holds at most this many characters.
inline constexpr std::size_t valueEntryMaxLength = 127;

struct AmountText {
    char text[amountTextCapacity] = {};
    std::size_t length = 0;
    std::string_view view() const noexcept { return {text, length}; }
};

// Normalised amount (clamped; NaN reads as the centre) to its display text.
AmountText formatAmount(double normalized) noexcept;

// Typed text (UTF-8) to a normalised amount: ASCII only, at most 127 characters, blanks around,
// "auto" in any case, one trailing "%", a leading "+", one complete decimal number; clamped to 0..1.
bool parseAmount(std::string_view text, double& normalized) noexcept;

} // namespace tovin
