#pragma once
// The block sweeps of ZeroPhaseSmoother, written once over the lane type (private to
// dsp/spectral): ZeroPhaseSmooth.cpp runs them four lanes wide, ZeroPhaseSmoothAvx2.cpp two spans
// side by side in eight lanes; every lane does its span's arithmetic, so both give the same bits.

#include "dsp/simd/Lanes.h"
#include "dsp/spectral/VectorMath.h"
#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <cstddef>

#include <immintrin.h>

namespace tovin {
namespace zeroPhaseSweeps {

using simd::Float4;
using simd::Float8;

constexpr std::size_t blockBins = 4;

// How the blocks of the spans sit in a vector: a Float4 holds one span's block of four bins, a
// Float8 (AVX2 only) the same block of two spans side by side. Every lane does the arithmetic of
// its span's bin, so both give the same bits.
template <class F>
struct Packing;

template <>
struct Packing<Float4> {
    static constexpr std::size_t spans = 1;
    static Float4 load(float* const* y, std::size_t at) noexcept { return vmath::load<Float4>(y[0] + at); }
    static void store(float* const* y, std::size_t at, Float4 v) noexcept { vmath::store(y[0] + at, v); }
    static Float4 table(const float* four) noexcept { return vmath::load<Float4>(four); }
    static Float4 spread(const float* perSpan) noexcept { return broadcast(perSpan[0]); }
    static Float4 broadcast(float v) noexcept { return simd::splat<Float4>(v); }
    static float lane(Float4 v, std::size_t, std::size_t i) noexcept { return v[i]; }
};

#if defined(__AVX2__)
template <>
struct Packing<Float8> {
    static constexpr std::size_t spans = 2;
    static Float8 load(float* const* y, std::size_t at) noexcept {
        return reinterpret_cast<Float8>(_mm256_loadu2_m128(y[1] + at, y[0] + at));
    }
    static void store(float* const* y, std::size_t at, Float8 v) noexcept {
        _mm256_storeu2_m128(y[1] + at, y[0] + at, reinterpret_cast<__m256>(v));
    }
    static Float8 table(const float* four) noexcept {
        return reinterpret_cast<Float8>(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(four)));
    }
    static Float8 broadcast(float v) noexcept { return simd::splat<Float8>(v); }
    static Float8 spread(const float* perSpan) noexcept {
        return Float8{perSpan[0], perSpan[0], perSpan[0], perSpan[0], perSpan[1], perSpan[1], perSpan[1], perSpan[1]};
    }
    static float lane(Float8 v, std::size_t span, std::size_t i) noexcept { return v[blockBins * span + i]; }
};
#endif

// Lanes towards the later bins of the sweep within each block: up in memory forwards, down
// backwards (byte shifts within each 128-bit half). Zeros enter.
template <int Lanes, bool Backward>
inline Float4 shifted(Float4 v) noexcept {
    const __m128i bits = _mm_castps_si128(reinterpret_cast<__m128>(v));
    if constexpr (Backward) {
        return reinterpret_cast<Float4>(_mm_castsi128_ps(_mm_srli_si128(bits, 4 * Lanes)));
    } else {
        return reinterpret_cast<Float4>(_mm_castsi128_ps(_mm_slli_si128(bits, 4 * Lanes)));
    }
}
#if defined(__AVX2__)
template <int Lanes, bool Backward>
inline Float8 shifted(Float8 v) noexcept {
    const __m256i bits = _mm256_castps_si256(reinterpret_cast<__m256>(v));
    if constexpr (Backward) {
        return reinterpret_cast<Float8>(_mm256_castsi256_ps(_mm256_srli_si256(bits, 4 * Lanes)));
    } else {
        return reinterpret_cast<Float8>(_mm256_castsi256_ps(_mm256_slli_si256(bits, 4 * Lanes)));
    }
}
#endif
// The block's last bin in sweep order, in every lane of the block.
template <bool Backward>
inline Float4 lastOfSweep(Float4 v) noexcept {
    if constexpr (Backward) {
        return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    } else {
        return __builtin_shufflevector(v, v, 3, 3, 3, 3);
    }
}
#if defined(__AVX2__)
template <bool Backward>
inline Float8 lastOfSweep(Float8 v) noexcept {
    if constexpr (Backward) {
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 4, 4, 4, 4);
    } else {
        return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
    }
}
#endif

template <class F>
struct BlockCoefficients {
    F a, step1, step2, carry, lastCarry;
};

// One block. carry holds the value of the bin before the block (in sweep order) and leaves with
// the block's last value; only the final product and sum wait for it.
template <bool Backward, class F>
inline F sweepBlock(F y, const BlockCoefficients<F>& k, F& carry) noexcept {
    const F u = k.a * y;
    const F v = u + k.step1 * shifted<1, Backward>(u);
    const F w = v + k.step2 * shifted<2, Backward>(v);
    const F result = w + k.carry * carry;
    // The same product and sum as the block's last lane above, so the same bits.
    carry = lastOfSweep<Backward>(w) + k.lastCarry * carry;
    return result;
}

} // namespace zeroPhaseSweeps

// Both sweeps over Groups vectors of spans; the bins outside whole blocks step by step.
template <class F, std::size_t Groups>
inline void ZeroPhaseSmoother::run(float* const* y) const noexcept {
    using namespace zeroPhaseSweeps;
    using P = Packing<F>;
    constexpr std::size_t spans = Groups * P::spans;
    const auto coefficients = [](const Block& b, std::size_t lastLane) noexcept {
        return BlockCoefficients<F>{P::table(b.a), P::table(b.step1), P::table(b.step2), P::table(b.carry),
                                    P::broadcast(b.carry[lastLane])};
    };
    // Local copies: the stores through y could otherwise alias the members and the span pointers.
    const std::size_t n = length;
    const SmoothingPair* c = pairs.data();
    const Block* forward = forwardBlocks.data();
    const std::size_t forwardCount = forwardBlocks.size();
    const Block* backward = backwardBlocks.data();
    const std::size_t backwardCount = backwardBlocks.size();
    float* spanAt[spans];
    for (std::size_t s = 0; s < spans; ++s) spanAt[s] = y[s];
    F carry[Groups] = {};
    float edge[spans];

    const std::size_t forwardEnd = blockBins * forwardCount;
    for (std::size_t j = 0; j < forwardCount; ++j) {
        const BlockCoefficients<F> k = coefficients(forward[j], 3);
        const std::size_t at = blockBins * j;
        for (std::size_t g = 0; g < Groups; ++g) {
            float* const* group = spanAt + g * P::spans;
            P::store(group, at, sweepBlock<false>(P::load(group, at), k, carry[g]));
        }
    }
    for (std::size_t s = 0; s < spans; ++s) {
        float* v = spanAt[s];
        float p = P::lane(carry[s / P::spans], s % P::spans, 0);
        for (std::size_t m = forwardEnd; m < n; ++m) {
            p = c[m].a * v[m] - c[m].b * p;
            v[m] = p;
        }
        edge[s] = v[n - 1];
    }
    for (std::size_t g = 0; g < Groups; ++g) carry[g] = P::spread(edge + g * P::spans);

    for (std::size_t j = 0; j < backwardCount; ++j) {
        const BlockCoefficients<F> k = coefficients(backward[j], 0);
        const std::size_t at = n - 1 - blockBins * (j + 1);
        for (std::size_t g = 0; g < Groups; ++g) {
            float* const* group = spanAt + g * P::spans;
            P::store(group, at, sweepBlock<true>(P::load(group, at), k, carry[g]));
        }
    }
    const std::size_t backwardEnd = n - 1 - blockBins * backwardCount; // the first bins, step by step
    for (std::size_t s = 0; s < spans; ++s) {
        float* v = spanAt[s];
        float p = P::lane(carry[s / P::spans], s % P::spans, 0);
        for (std::size_t m = backwardEnd; m-- > 0;) {
            p = c[m].a * v[m] - c[m].b * p;
            v[m] = p;
        }
    }
}

} // namespace tovin
