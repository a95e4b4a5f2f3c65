#pragma once

#include <cstddef>
#include <string_view>

namespace tovin {

// The amount's text both ways, one rule for the host's parameter text, the editor's readout, its
// value entry and its accessibility names: "Auto" at the centre, else the plain value (-100..+100)
// to one decimal with its sign. Both conversions are total: no input makes them throw, allocate or
// write past their buffer. Any thread.
class AmountTextRules {
public:
    static constexpr double minPlain = -100.0;
    static constexpr double maxPlain = 100.0;
    // The knob's centre, shown as "Auto".
    static constexpr double autoNormalized = 0.5;
    // Room for the longest text format can write ("-100.0") many times over.
    static constexpr std::size_t capacity = 64;

    static constexpr double toPlainValue(double normalized) noexcept {
        return minPlain + (maxPlain - minPlain) * normalized;
    }
    static constexpr double toNormalizedValue(double plain) noexcept {
        return (plain - minPlain) / (maxPlain - minPlain);
    }

    // A non-finite value reads as the centre; always zero-terminated.
    static void format(double normalized, char (&text)[capacity]) noexcept;
    // ASCII text: blanks around it, "auto" in any case, one trailing "%", an optional leading "+".
    // False, and `normalized` untouched, when it is not an amount; results are clamped to 0..1.
    static bool parse(std::string_view text, double& normalized) noexcept;
};

} // namespace tovin
