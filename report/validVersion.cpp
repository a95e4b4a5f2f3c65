/*
 * Scans a version text once, counting dots and remembering whether a digit came last, and swaps a
 * text that fails for a fixed word.
 */
#include "report/validVersion.h"

#include <cstddef>

namespace tovin {

bool validVersion(std::string_view version) noexcept {
    constexpr std::size_t maxLength = 20;
    if (version.empty() || version.size() > maxLength) return false;
    int dots = 0;
    bool afterDigit = false;
    for (const char c : version) {
        if (c >= '0' && c <= '9') {
            afterDigit = true;
        } else if (c == '.' && afterDigit) {
            ++dots;
            afterDigit = false;
        } else {
            return false;
        }
    }
    // The second test turns down "1.2.", which has two dots but ends without a digit.
    return dots == 2 && afterDigit;
}

std::string_view reportedVersion(std::string_view version) noexcept {
    return validVersion(version) ? version : std::string_view{"unknown"};
}

} // namespace tovin
