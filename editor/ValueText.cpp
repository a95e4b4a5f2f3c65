/*
 * Adapts AmountTextRules to the editor's text type, with length and ASCII checks before parsing.
 */
#include "editor/ValueText.h"

#include <cstring>

#include "params/AmountTextRules.h"

namespace tovin {

AmountText formatAmount(double normalized) noexcept {
    AmountText out;
    AmountTextRules::format(normalized, out.text);
    out.length = std::strlen(out.text);
    return out;
}

bool parseAmount(std::string_view text, double& normalized) noexcept {
    if (text.size() > valueEntryMaxLength) return false;
    // The cast matters where char is signed: byte 0xC3 would compare as negative and pass.
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return AmountTextRules::parse(text, normalized);
}

} // namespace tovin
