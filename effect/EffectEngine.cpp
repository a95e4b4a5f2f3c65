#include "effect/EffectEngine.h"

namespace tovin {

bool EffectEngine::prepare(double, std::int32_t, std::int32_t) noexcept {
    // No signal path is linked in yet: refusing here keeps the host from running an effect that
    // would only pass audio through.
    isPrepared = false;
    isThreaded = false;
    return false;
}

void EffectEngine::reset() noexcept {}

bool EffectEngine::setThreaded(bool) noexcept { return false; }

void EffectEngine::processFloat(const FloatInputs&, const FloatOutputs&, std::int32_t, double, bool,
                                std::int64_t) noexcept {}

void EffectEngine::processDouble(const DoubleInputs&, const DoubleOutputs&, std::int32_t, double, bool,
                                 std::int64_t) noexcept {}

} // namespace tovin
