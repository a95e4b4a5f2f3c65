/*
 * Converts between the normalised amount and its text through AmountParameter; parseAmount() first
 * refuses text over 127 bytes or with any non-ASCII byte, leaving normalized untouched.
 */
#include "editor/ValueText.h"

#include <cstring>

#include "effect/AmountParameter.h"

namespace tovin {

AmountText formatAmount(double normalized) noexcept {
    AmountText out;
    AmountParameter::formatText(normalized, out.text);
    out.length = std::strlen(out.text);
    return out;
}

bool parseAmount(std::string_view text, double& normalized) noexcept {
    if (text.size() > valueEntryMaxLength) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return AmountParameter::parseText(text, normalized);
}

} // namespace tovin
