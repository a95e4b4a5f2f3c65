#include "effect/AmountParameter.h"

#include <string_view>

#include "engine/KnobAmount.h"
#include "params/AmountTextRules.h"
#include "params/ParameterId.h"
#include "pluginterfaces/base/ustring.h"

namespace tovin {

namespace {

constexpr Steinberg::Vst::TChar asciiMax = 0x7F;

} // namespace

// The engine and the text must agree on where "Auto" is.
static_assert(AmountTextRules::autoNormalized == autoAmount);

AmountParameter::AmountParameter(double initialNormalized)
    : RangeParameter(STR16("Varnel"), amountParameterId, STR16(""), AmountTextRules::minPlain,
                     AmountTextRules::maxPlain, 0.0, 0, Steinberg::Vst::ParameterInfo::kCanAutomate,
                     Steinberg::Vst::kRootUnitId, nullptr) {
    setNormalized(initialNormalized);
}

void AmountParameter::toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const {
    if (string == nullptr) return;
    char text[AmountTextRules::capacity];
    AmountTextRules::format(normalized, text);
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
    if (!AmountTextRules::parse(std::string_view(text, static_cast<std::size_t>(length)), parsed)) return false;
    normalized = parsed;
    return true;
}

} // namespace tovin
