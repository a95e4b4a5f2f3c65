// The eight-lane runs of the resonance loops (compiled for AVX2 with FMA, as every *Avx2.cpp;
// nothing is contracted, so only the explicit fused multiply-adds use it). The bodies are
// inlined into each run (flatten), so no out-of-line copy of a shared inline function is made
// with AVX2 instructions.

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

__attribute__((flatten)) void runAvx2(std::size_t count, const SmoothAcross& body) noexcept { runEight(count, body); }
__attribute__((flatten)) void runAvx2(std::size_t count, const FlooredTimeSmoothing& body) noexcept {
    runEight(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const Detector<true>& body) noexcept { runEight(count, body); }
__attribute__((flatten)) void runAvx2(std::size_t count, const Detector<false>& body) noexcept {
    runEight(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const LinkedDetectors<true>& body) noexcept {
    runEight(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const LinkedDetectors<false>& body) noexcept {
    runEight(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const LinkedDetectorsSweep<true>& body) noexcept {
    runWithSweep<vmath::Float8>(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const LinkedDetectorsSweep<false>& body) noexcept {
    runWithSweep<vmath::Float8>(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const FollowerStep<true>& body) noexcept {
    runEight(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const FollowerStep<false>& body) noexcept {
    runEight(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const WeightedLog& body) noexcept {
    runSkewed<vmath::Float8>(count, body);
}
__attribute__((flatten)) void runAvx2(std::size_t count, const ScaledExp& body) noexcept { runEight(count, body); }
__attribute__((flatten)) void runAvx2(std::size_t count, const OffsetPower& body) noexcept { runEight(count, body); }
__attribute__((flatten)) void runAvx2(std::size_t count, const Power& body) noexcept { runEight(count, body); }

} // namespace tovin::resonanceLoops
