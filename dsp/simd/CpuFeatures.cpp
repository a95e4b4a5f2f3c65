/*
 * Joins a processor check made once with a switch that can change at run time.
 */
#include "dsp/simd/CpuFeatures.h"

#include <atomic>

namespace tovin::cpu {
namespace {

std::atomic<bool> baselineOnlyFlag{false};

bool processorHasAvx2() noexcept {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return supported;
}

} // namespace

// Reads the flag on each call; only the processor's answer is cached.
bool hasAvx2() noexcept { return processorHasAvx2() && !baselineOnlyFlag.load(std::memory_order_relaxed); }

void useBaselineOnly(bool baselineOnly) noexcept { baselineOnlyFlag.store(baselineOnly, std::memory_order_relaxed); }

} // namespace tovin::cpu
