#include "dsp/spectral/ZeroPhaseSmooth.h"
// The AVX2 sweeps pass 256-bit vectors only between functions inlined into one AVX2 function.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/spectral/CpuFeatures.h"
#include "dsp/spectral/VectorMath.h"

#include <algorithm>
#include <cstddef>

#include <immintrin.h>

namespace tovin {

void zeroPhaseSmooth(std::span<float> values, std::span<const SmoothingPair> pairs) noexcept {
    if (values.size() != pairs.size() || values.empty()) return;
    const std::size_t length = values.size();
    float* y = values.data();
    const SmoothingPair* c = pairs.data();
    float p = 0.0f;
    const auto step = [&](std::size_t m) noexcept {
        p = c[m].a * y[m] - c[m].b * p;
        y[m] = p;
    };
    for (std::size_t m = 0; m < length; ++m) step(m);
    // The last bin keeps its forward value; p carries y[m + 1].
    for (std::size_t m = length - 1; m-- > 0;) step(m);
}

void zeroPhaseSmooth2(std::span<float> first, std::span<float> second, std::span<const SmoothingPair> pairs) noexcept {
    if (first.size() != second.size()) {
        zeroPhaseSmooth(first, pairs);
        zeroPhaseSmooth(second, pairs);
        return;
    }
    if (first.size() != pairs.size() || first.empty()) return;
    // Each sweep is one long dependency chain; running two at once keeps the multiplier busy
    // while the other chain waits. The arithmetic per span is unchanged.
    const std::size_t length = first.size();
    float* y0 = first.data();
    float* y1 = second.data();
    const SmoothingPair* c = pairs.data();
    float p0 = 0.0f;
    float p1 = 0.0f;
    const auto step = [&](std::size_t m) noexcept {
        const float a = c[m].a;
        const float b = c[m].b;
        p0 = a * y0[m] - b * p0;
        p1 = a * y1[m] - b * p1;
        y0[m] = p0;
        y1[m] = p1;
    };
    for (std::size_t m = 0; m < length; ++m) step(m);
    for (std::size_t m = length - 1; m-- > 0;) step(m);
}

namespace {

using vmath::Float4;
using vmath::Float8;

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
    static Float4 broadcast(float v) noexcept { return reinterpret_cast<Float4>(_mm_set1_ps(v)); }
    static float lane(Float4 v, std::size_t, std::size_t i) noexcept { return v[i]; }
};

template <>
struct Packing<Float8> {
    static constexpr std::size_t spans = 2;
    __attribute__((target("avx2"))) static Float8 load(float* const* y, std::size_t at) noexcept {
        return reinterpret_cast<Float8>(_mm256_loadu2_m128(y[1] + at, y[0] + at));
    }
    __attribute__((target("avx2"))) static void store(float* const* y, std::size_t at, Float8 v) noexcept {
        _mm256_storeu2_m128(y[1] + at, y[0] + at, reinterpret_cast<__m256>(v));
    }
    __attribute__((target("avx2"))) static Float8 table(const float* four) noexcept {
        return reinterpret_cast<Float8>(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(four)));
    }
    __attribute__((target("avx2"))) static Float8 broadcast(float v) noexcept {
        return reinterpret_cast<Float8>(_mm256_set1_ps(v));
    }
    __attribute__((target("avx2"))) static Float8 spread(const float* perSpan) noexcept {
        return Float8{perSpan[0], perSpan[0], perSpan[0], perSpan[0], perSpan[1], perSpan[1], perSpan[1], perSpan[1]};
    }
    __attribute__((target("avx2"))) static float lane(Float8 v, std::size_t span, std::size_t i) noexcept {
        return v[blockBins * span + i];
    }
};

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
template <int Lanes, bool Backward>
__attribute__((target("avx2"))) inline Float8 shifted(Float8 v) noexcept {
    const __m256i bits = _mm256_castps_si256(reinterpret_cast<__m256>(v));
    if constexpr (Backward) {
        return reinterpret_cast<Float8>(_mm256_castsi256_ps(_mm256_srli_si256(bits, 4 * Lanes)));
    } else {
        return reinterpret_cast<Float8>(_mm256_castsi256_ps(_mm256_slli_si256(bits, 4 * Lanes)));
    }
}
// The block's last bin in sweep order, in every lane of the block.
template <bool Backward>
inline Float4 lastOfSweep(Float4 v) noexcept {
    if constexpr (Backward) {
        return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    } else {
        return __builtin_shufflevector(v, v, 3, 3, 3, 3);
    }
}
template <bool Backward>
__attribute__((target("avx2"))) inline Float8 shiftedOne(Float8 v) noexcept {
    if constexpr (Backward) {
        return __builtin_shufflevector(v, Float8{}, 1, 2, 3, 8, 5, 6, 7, 8);
    } else {
        return __builtin_shufflevector(v, Float8{}, 8, 0, 1, 2, 8, 4, 5, 6);
    }
}
template <bool Backward>
__attribute__((target("avx2"))) inline Float8 shiftedTwo(Float8 v) noexcept {
    if constexpr (Backward) {
        return __builtin_shufflevector(v, Float8{}, 2, 3, 8, 8, 6, 7, 8, 8);
    } else {
        return __builtin_shufflevector(v, Float8{}, 8, 8, 0, 1, 8, 8, 4, 5);
    }
}
template <bool Backward>
__attribute__((target("avx2"))) inline Float8 lastOfSweep(Float8 v) noexcept {
    if constexpr (Backward) {
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 4, 4, 4, 4);
    } else {
        return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
    }
}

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

} // namespace

void ZeroPhaseSmoother::prepare(std::size_t bins, bool allowAvx2) {
    std::vector<Block> newForward(bins / blockBins);
    std::vector<Block> newBackward(bins == 0 ? 0 : (bins - 1) / blockBins);
    std::vector<SmoothingPair> newPairs(bins);
    forwardBlocks = std::move(newForward);
    backwardBlocks = std::move(newBackward);
    pairs = std::move(newPairs);
    length = bins;
    ready = false;
    pairsSideBySide = allowAvx2 && cpu::hasAvx2();
}

bool ZeroPhaseSmoother::setPairs(std::span<const SmoothingPair> table) noexcept {
    if (table.size() != length) return false;
    const SmoothingPair* p = table.data();
    std::copy(table.begin(), table.end(), pairs.begin());
    // The recurrence p = a y + c p with c = -b, so every coefficient product below is >= 0.
    for (std::size_t j = 0; j < forwardBlocks.size(); ++j) {
        const SmoothingPair* q = p + blockBins * j;
        const float c0 = -q[0].b, c1 = -q[1].b, c2 = -q[2].b, c3 = -q[3].b;
        const float g1 = c0 * c1, g2 = g1 * c2;
        forwardBlocks[j] = {{q[0].a, q[1].a, q[2].a, q[3].a},
                            {0.0f, c1, c2, c3},
                            {0.0f, 0.0f, c2 * c1, c3 * c2},
                            {c0, g1, g2, g2 * c3}};
    }
    // Backwards the sweep starts at the last block lane: bins lo .. lo + 3, lane 3 first.
    for (std::size_t j = 0; j < backwardBlocks.size(); ++j) {
        const SmoothingPair* q = p + (length - 1 - blockBins * (j + 1));
        const float c0 = -q[0].b, c1 = -q[1].b, c2 = -q[2].b, c3 = -q[3].b;
        const float g2 = c3 * c2, g1 = g2 * c1;
        backwardBlocks[j] = {{q[0].a, q[1].a, q[2].a, q[3].a},
                             {c0, c1, c2, 0.0f},
                             {c0 * c1, c1 * c2, 0.0f, 0.0f},
                             {g1 * c0, g1, g2, c3}};
    }
    ready = true;
    return true;
}

// Both sweeps over Groups vectors of spans; the bins outside whole blocks step by step.
template <class F, std::size_t Groups>
inline void ZeroPhaseSmoother::run(float* const* y) const noexcept {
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

__attribute__((target("avx2"), flatten)) void ZeroPhaseSmoother::runPairAvx2(float* const* y) const noexcept {
    run<Float8, 1>(y);
}

void ZeroPhaseSmoother::smooth(std::span<float> values) const noexcept {
    if (!ready || values.size() != length || length == 0) return;
    float* const y[1] = {values.data()};
    run<Float4, 1>(y);
}

void ZeroPhaseSmoother::smooth(std::span<float> first, std::span<float> second) const noexcept {
    if (!ready || first.size() != length || second.size() != length || length == 0) return;
    float* const y[2] = {first.data(), second.data()};
    if (pairsSideBySide) {
        runPairAvx2(y);
    } else {
        run<Float4, 2>(y);
    }
}

} // namespace tovin
