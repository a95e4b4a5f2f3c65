// Text a user types or a host passes for a parameter value: any UTF-16 string is refused or becomes
// a value inside the range, and the effect's own text for that value reads back to the same value.

#include "tests/fuzz/FuzzInput.h"

#include "effect/Effect.h"
#include "params/ParameterId.h"

#include <cmath>

using namespace Steinberg;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tovin::Effect* const effect = [] {
        auto* created =
            static_cast<tovin::Effect*>(static_cast<Vst::IComponent*>(tovin::Effect::createInstance(nullptr)));
        tovin::fuzz::check(created != nullptr && created->initialize(nullptr) == kResultOk, "effect starts");
        return created;
    }();
    tovin::fuzz::FuzzInput input(data, size);
    const Vst::ParamID id = input.takeBool() ? tovin::bypassParameterId : tovin::amountParameterId;
    Vst::String128 text{};
    std::size_t length = 0;
    while (!input.empty() && length < 127) text[length++] = static_cast<Vst::TChar>(input.take<std::uint16_t>());
    text[length] = 0;

    Vst::ParamValue value = -1.0;
    if (effect->getParamValueByString(id, text, value) != kResultOk) return 0;
    tovin::fuzz::check(std::isfinite(value) && value >= 0.0 && value <= 1.0, "a read value lies in 0..1");

    Vst::String128 shown{};
    tovin::fuzz::check(effect->getParamStringByValue(id, value, shown) == kResultOk, "every value has a text");
    Vst::ParamValue again = -1.0;
    tovin::fuzz::check(effect->getParamValueByString(id, shown, again) == kResultOk, "the effect reads its own text");
    // The text rounds the amount to a tenth of a unit: 0.05 of 200 units is 0.00025 normalised.
    tovin::fuzz::check(std::abs(again - value) <= 0.00026, "its own text reads back to the value");
    return 0;
}
