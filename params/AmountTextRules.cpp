/*
 * Converts the amount between its normalized value and its text through the header's linear
 * mapping, so 0.75 becomes "+50" and "+50" reads back as 0.75. Format rounds to one decimal, so
 * finer differences are lost on the way back.
 */
#include "params/AmountTextRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/AsciiText.h"

namespace tovin {

void AmountTextRules::format(double normalized, char (&text)[capacity]) noexcept {
    if (!std::isfinite(normalized)) normalized = autoNormalized;
    normalized = std::clamp(normalized, 0.0, 1.0);
    if (normalized == autoNormalized) {
        std::snprintf(text, sizeof text, "Auto");
        return;
    }
    // One decimal is all the knob resolves; std::round takes halves away from zero.
    double plain = std::round(toPlainValue(normalized) * 10.0) / 10.0;
    // For example, 0.4998 maps to about -0.04 and rounds to negative zero.
    if (plain == 0.0) plain = 0.0; // "-0" would read as a different setting from "+0"
    if (plain == std::trunc(plain))
        std::snprintf(text, sizeof text, "%+.0f", plain);
    else
        std::snprintf(text, sizeof text, "%+.1f", plain);
}

bool AmountTextRules::parse(std::string_view text, double& normalized) noexcept {
    text = text::trimmed(text);
    if (text::equalsIgnoringCase(text, "auto")) {
        normalized = autoNormalized;
        return true;
    }
    if (!text.empty() && text.back() == '%') text.remove_suffix(1);
    // Trims again for a blank before the percent sign, as in "50 %".
    text = text::trimmed(text);
    if (text.empty()) return false;
    if (text.front() == '+') {
        text.remove_prefix(1);
        // std::from_chars takes a minus but no plus; without this check "+-5" would read as -5.
        if (text.empty() || text.front() == '-') return false;
    }
    double plain = 0.0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, plain, std::chars_format::general);
    // Rejects leftover characters, and the "inf" and "nan" that from_chars accepts.
    if (error != std::errc{} || stop != end || !std::isfinite(plain)) return false;
    normalized = std::clamp(toNormalizedValue(plain), 0.0, 1.0);
    return true;
}

} // namespace tovin
