// The eight-lane runs of the resonance loops (AVX2 with FMA; nothing is contracted, as everywhere,
// so only the explicit fused multiply-adds use it). The loop bodies take and return 256-bit vectors by
// value; everything is inlined into the AVX2 functions below (flatten), so no such call crosses
// a function boundary and the ABI note GCC gives for them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/spectral/ResonanceLoops.h"

namespace tovin::resonanceLoops {
namespace {

template <class Body>
inline void runEight(std::size_t count, const Body& body) noexcept {
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) body(k, vmath::Float8{});
    for (; k + 4 <= count; k += 4) body(k, vmath::Float4{});
    for (; k < count; ++k) body(k, float{});
}

} // namespace

__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const SmoothAcross& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count,
                                                          const FlooredTimeSmoothing& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const Detector<true>& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const Detector<false>& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count,
                                                          const LinkedDetectors<true>& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count,
                                                          const LinkedDetectors<false>& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const FollowerStep<true>& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const FollowerStep<false>& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const WeightedLog& body) noexcept {
    runSkewed<vmath::Float8>(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const ScaledExp& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const OffsetPower& body) noexcept {
    runEight(count, body);
}
__attribute__((target("avx2,fma"), flatten)) void runAvx2(std::size_t count, const Power& body) noexcept {
    runEight(count, body);
}

} // namespace tovin::resonanceLoops
