/*
 * Keeps the answer in a function-local static, so concurrent first calls still check once.
 */
#include "dsp/spectral/CpuFeatures.h"

namespace tovin::cpu {

bool hasAvx2() noexcept {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return supported;
}

} // namespace tovin::cpu
