// Saved state from anywhere (a project file, a preset, another version): whatever bytes a host hands
// to setState or setComponentState, the effect refuses them or takes them whole, and what it then
// saves loads back to the same values.

#include "tests/fuzz/FuzzInput.h"

#include "effect/Effect.h"
#include "params/ParameterId.h"

#include "public.sdk/source/common/memorystream.h"

#include <cmath>
#include <vector>

using namespace Steinberg;

namespace {

tovin::Effect* makeEffect() {
    auto* effect = static_cast<tovin::Effect*>(static_cast<Vst::IComponent*>(tovin::Effect::createInstance(nullptr)));
    tovin::fuzz::check(effect != nullptr && effect->initialize(nullptr) == kResultOk, "effect starts");
    return effect;
}

std::vector<char> saved(tovin::Effect& effect) {
    MemoryStream stream;
    tovin::fuzz::check(effect.getState(&stream) == kResultOk, "a loaded effect saves");
    return {stream.getData(), stream.getData() + stream.getSize()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tovin::Effect* const effect = makeEffect();
    const std::vector<char> before = saved(*effect);
    const bool viaController = size > 0 && (data[0] & 0x80u) != 0;
    MemoryStream stream(const_cast<std::uint8_t*>(data), static_cast<TSize>(size));
    const tresult result = viaController ? effect->setComponentState(&stream) : effect->setState(&stream);

    for (const Vst::ParamID id : {tovin::amountParameterId, tovin::bypassParameterId}) {
        const double value = effect->getParamNormalized(id);
        tovin::fuzz::check(std::isfinite(value) && value >= 0.0 && value <= 1.0, "parameter stays in range");
    }
    const std::vector<char> after = saved(*effect);
    if (result != kResultOk) {
        tovin::fuzz::check(after == before, "a refused record changes nothing");
        return 0;
    }
    // What was taken saves as a record that loads back to itself.
    MemoryStream again(const_cast<char*>(after.data()), static_cast<TSize>(after.size()));
    tovin::fuzz::check(effect->setState(&again) == kResultOk, "a saved record loads");
    tovin::fuzz::check(saved(*effect) == after, "a saved record round-trips");
    return 0;
}
