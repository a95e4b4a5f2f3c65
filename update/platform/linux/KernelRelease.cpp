/*
 * Parses a kernel release text from the front, each step cutting what it has read off the view,
 * and ignores whatever follows the third number.
 */
#include "update/platform/linux/KernelRelease.h"

#include <limits>

namespace tovin::updates {
namespace {

// Reads the decimal number at the front of `text`, consuming it.
std::optional<std::uint32_t> takeNumber(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        // Checked after each digit, so `value` fits 32 bits before every multiplication and cannot
        // wrap: 4294967295 passes, 4294967296 is refused.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<VersionTriple> parseKernelRelease(std::string_view release) noexcept {
    VersionTriple triple{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (release.empty() || release.front() != '.') {
                if (i == 2) break; // "5.10-rc1": no patch number
                return std::nullopt;
            }
            release.remove_prefix(1);
        }
        // A dot must be followed by a digit, so "5.10." fails although "5.10" gives 5, 10, 0.
        auto number = takeNumber(release);
        if (!number) return std::nullopt;
        triple[i] = *number;
    }
    return triple;
}

} // namespace tovin::updates
