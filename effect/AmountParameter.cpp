#include "effect/AmountParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "effect/ParameterId.h"
#include "text/AsciiText.h"
#include "pluginterfaces/base/ustring.h"

namespace tovin {

namespace {

constexpr Steinberg::Vst::TChar asciiMax = 0x7F;

} // namespace

AmountParameter::AmountParameter(double initialNormalized)
    : RangeParameter(STR16("Varnel"), amountParameterId, STR16(""), minPlain, maxPlain, 0.0, 0,
                     Steinberg::Vst::ParameterInfo::kCanAutomate, Steinberg::Vst::kRootUnitId, nullptr) {
    setNormalized(initialNormalized);
}

void AmountParameter::formatText(double normalized, char (&text)[formattedCapacity]) noexcept {
    if (!std::isfinite(normalized)) normalized = autoNormalized;
    normalized = std::clamp(normalized, 0.0, 1.0);
    if (normalized == autoNormalized) {
        std::snprintf(text, sizeof text, "Auto");
        return;
    }
    // One decimal is all the knob resolves; std::round takes halves away from zero.
    double plain = std::round(toPlainValue(normalized) * 10.0) / 10.0;
    if (plain == 0.0) plain = 0.0; // "-0" would read as a different setting from "+0"
    if (plain == std::trunc(plain))
        std::snprintf(text, sizeof text, "%+.0f", plain);
    else
        std::snprintf(text, sizeof text, "%+.1f", plain);
}

bool AmountParameter::parseText(std::string_view text, double& normalized) noexcept {
    text = text::trimmed(text);
    if (text::equalsIgnoringCase(text, "auto")) {
        normalized = autoNormalized;
        return true;
    }
    if (!text.empty() && text.back() == '%') text.remove_suffix(1);
    text = text::trimmed(text);
    if (text.empty()) return false;
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return false;
    }
    double plain = 0.0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, plain, std::chars_format::general);
    if (error != std::errc{} || stop != end || !std::isfinite(plain)) return false;
    normalized = std::clamp(toNormalizedValue(plain), 0.0, 1.0);
    return true;
}

void AmountParameter::toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const {
    if (string == nullptr) return;
    char text[formattedCapacity];
    formatText(normalized, text);
    int i = 0;
    for (; text[i] != '\0'; ++i) string[i] = static_cast<Steinberg::Vst::TChar>(text[i]);
    string[i] = 0;
}

bool AmountParameter::fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& normalized) const {
    if (string == nullptr) return false;
    // Narrowed copy; the scan stops at the host buffer's size so an unterminated text cannot run on.
    char text[textCapacity];
    int length = 0;
    for (; length < textCapacity && string[length] != 0; ++length) {
        // Amounts are ASCII; anything wider cannot be one, and narrowing it could forge one.
        if (string[length] > asciiMax) return false;
        text[length] = static_cast<char>(string[length]);
    }
    if (length == textCapacity) return false;
    double parsed = 0.0;
    if (!parseText(std::string_view(text, static_cast<std::size_t>(length)), parsed)) return false;
    normalized = parsed;
    return true;
}

} // namespace tovin
