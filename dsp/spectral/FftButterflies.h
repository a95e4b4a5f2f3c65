#pragma once
// The butterfly bodies behind SplitFft.h (private to dsp/spectral), written once over a lane type
// V: a float or a double, or a GCC vector of them. FftKernels.cpp runs them one value and 16
// bytes at a time, FftKernelsAvx2.cpp 32 bytes at a time; the arithmetic per value is the same.
//
// The first pass does the bit-reversed load together with the stages that fit inside one
// register width: viewing the source as L rows of N/L (L lanes), block b of the reversed order is
// column bitReverse[L b] read down the rows in reversed row order, so L consecutive columns are
// L vector loads, the first log2(L) stages run across those vectors and one transpose turns the
// columns into blocks. The later stages run two to a pass, each group of 4f values kept in
// registers across both; stages that stay inside one cache block run block by block.

#include "dsp/spectral/SplitFft.h"
#include "dsp/spectral/VectorMath.h"

#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace tovin::fft::butterflies {

using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Double2 = double __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));

template <class V>
struct Lane {
    using type = V; // a plain float or double
};
template <>
struct Lane<Float4> {
    using type = float;
};
template <>
struct Lane<Float8> {
    using type = float;
};
template <>
struct Lane<Double2> {
    using type = double;
};
template <>
struct Lane<Double4> {
    using type = double;
};
template <class V>
using LaneOf = typename Lane<V>::type;
template <class V>
inline constexpr std::size_t lanes = sizeof(V) / sizeof(LaneOf<V>);

template <class V>
inline V load(const LaneOf<V>* p) noexcept {
    V v;
    std::memcpy(&v, p, sizeof(V));
    return v;
}
template <class V>
inline void store(LaneOf<V>* p, V v) noexcept {
    std::memcpy(p, &v, sizeof(V));
}
// Every lane x, the sign of a zero included.
template <class V>
inline V splat(LaneOf<V> x) noexcept {
    if constexpr (lanes<V> == 1) {
        return x;
    } else {
        V v;
        for (std::size_t l = 0; l < lanes<V>; ++l) v[l] = x;
        return v;
    }
}

// a * b + c. In single precision rounded once, as one fused multiply-add: the processor's at 32
// bytes (AVX2 comes with FMA), an exact emulation at the narrower widths, so every width gives the
// same bits. In double precision the product rounds first, as the automatic amount's analysis
// was tuned with.
inline float mulAdd(float a, float b, float c) noexcept { return vmath::fusedMultiplyAdd(a, b, c); }
inline Float4 mulAdd(Float4 a, Float4 b, Float4 c) noexcept { return vmath::fusedMultiplyAdd(a, b, c); }
__attribute__((target("avx2,fma"))) inline Float8 mulAdd(Float8 a, Float8 b, Float8 c) noexcept {
    return reinterpret_cast<Float8>(
        _mm256_fmadd_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b), reinterpret_cast<__m256>(c)));
}
template <class V>
requires std::is_same_v < LaneOf<V>,
double > inline V mulAdd(V a, V b, V c) noexcept { return a * b + c; }

// x_m, x_n = x_m + x_n, x_m - x_n: half-span 1, twiddle 1.
template <class V>
inline void plain(V& rm, V& im, V& rn, V& in) noexcept {
    const V r = rm;
    const V i = im;
    rm = r + rn;
    im = i + in;
    rn = r - rn;
    in = i - in;
}

// Twiddle (c, s), conjugated for the inverse: t = w x_n, each part one product added to the
// other (rounded) product.
template <bool Inverse, class V>
inline void twiddled(V c, V s, V& rm, V& im, V& rn, V& in) noexcept {
    const V tr = Inverse ? mulAdd(c, rn, s * in) : mulAdd(c, rn, -(s * in));
    const V ti = Inverse ? mulAdd(c, in, -(s * rn)) : mulAdd(c, in, s * rn);
    const V r = rm;
    const V i = im;
    rm = r + tr;
    im = i + ti;
    rn = r - tr;
    in = i - ti;
}

// The butterfly of half-span f and twiddle k with the table's twiddle in every lane.
template <bool Inverse, class V, class T>
inline void butterfly(const TransformTables<T>& t, std::size_t f, std::size_t k, V& rm, V& im, V& rn, V& in) noexcept {
    if (f == 1) {
        plain(rm, im, rn, in);
    } else {
        twiddled<Inverse>(splat<V>(t.twiddleCos[f - 1 + k]), splat<V>(t.twiddleSin[f - 1 + k]), rm, im, rn, in);
    }
}

// v[l] lane j becomes v[j] lane l. log2(L) rounds of interleaving the first half of the rows with
// the second half.
template <class V>
inline void transpose(V (&v)[lanes<V>]) noexcept {
    constexpr std::size_t L = lanes<V>;
    if constexpr (L == 2) {
        const V a = v[0];
        v[0] = __builtin_shufflevector(a, v[1], 0, 2);
        v[1] = __builtin_shufflevector(a, v[1], 1, 3);
    } else if constexpr (L == 4) {
        for (int round = 0; round < 2; ++round) {
            const V a0 = v[0], a1 = v[1], a2 = v[2], a3 = v[3];
            v[0] = __builtin_shufflevector(a0, a2, 0, 4, 1, 5);
            v[1] = __builtin_shufflevector(a0, a2, 2, 6, 3, 7);
            v[2] = __builtin_shufflevector(a1, a3, 0, 4, 1, 5);
            v[3] = __builtin_shufflevector(a1, a3, 2, 6, 3, 7);
        }
    } else if constexpr (L == 8) {
        // Within 128-bit halves first (cheap shuffles), then across them.
        V t[8];
        for (std::size_t p = 0; p < 4; ++p) {
            t[2 * p] = __builtin_shufflevector(v[2 * p], v[2 * p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[2 * p + 1] = __builtin_shufflevector(v[2 * p], v[2 * p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        V s[8];
        for (std::size_t p = 0; p < 2; ++p) {
            for (std::size_t h = 0; h < 2; ++h) {
                const V a = t[4 * p + h];
                const V b = t[4 * p + h + 2];
                s[4 * p + 2 * h] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
                s[4 * p + 2 * h + 1] = __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
            }
        }
        for (std::size_t r = 0; r < 4; ++r) {
            v[r] = __builtin_shufflevector(s[r], s[r + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            v[r + 4] = __builtin_shufflevector(s[r], s[r + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
}

constexpr std::size_t reverseBits(std::size_t value, std::size_t count) noexcept {
    std::size_t r = 0;
    for (std::size_t b = 0; b < count; ++b) r |= ((value >> b) & 1u) << (count - 1 - b);
    return r;
}

constexpr std::size_t log2Of(std::size_t value) noexcept {
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < value) ++bits;
    return bits;
}

// The stages of half-span f .. L/2 across L vectors of one column block each.
template <bool Inverse, class V, std::size_t f>
inline void registerStages(const TransformTables<LaneOf<V>>& t, V (&r)[lanes<V>], V (&i)[lanes<V>]) noexcept {
    constexpr std::size_t L = lanes<V>;
    if constexpr (f < L) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < L / 2; ++j) {
            const std::size_t m = (j / f) * 2 * f + j % f;
            butterfly<Inverse>(t, f, j % f, r[m], i[m], r[m + f], i[m + f]);
        }
        registerStages<Inverse, V, 2 * f>(t, r, i);
    }
}

// Bit-reversed load plus the stages of half-span 1 .. L/2; size >= L * L.
template <bool Inverse, class V>
inline void firstPass(const TransformTables<LaneOf<V>>& t, const LaneOf<V>* sourceRe, const LaneOf<V>* sourceIm,
                      LaneOf<V>* re, LaneOf<V>* im) noexcept {
    constexpr std::size_t L = lanes<V>;
    const std::size_t columns = t.size / L;
    std::size_t rowOffset[L];
    for (std::size_t l = 0; l < L; ++l) rowOffset[l] = reverseBits(l, log2Of(L)) * columns;
    for (std::size_t c = 0; c < columns; c += L) {
        V r[L];
        V i[L];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < L; ++l) {
            r[l] = load<V>(sourceRe + rowOffset[l] + c);
            i[l] = sourceIm != nullptr ? load<V>(sourceIm + rowOffset[l] + c) : V{};
        }
        registerStages<Inverse, V, 1>(t, r, i);
        transpose(r);
        transpose(i);
#pragma GCC unroll 8
        for (std::size_t l = 0; l < L; ++l) {
            const std::size_t block = L * static_cast<std::size_t>(t.bitReverse[L * (c + l)]);
            store(re + block, r[l]);
            store(im + block, i[l]);
        }
    }
}

// Twiddles of half-span f for k .. k + L - 1.
template <class V>
struct Twiddles {
    V c;
    V s;
};
template <class V, class T>
inline Twiddles<V> twiddlesAt(const TransformTables<T>& t, std::size_t f, std::size_t k) noexcept {
    return {load<V>(t.twiddleCos + f - 1 + k), load<V>(t.twiddleSin + f - 1 + k)};
}

// One stage of half-span f >= L over `size` values, in place or (out set) into the caller's
// arrays, scaled.
template <bool Inverse, class V, bool ToOutput>
inline void stage(LaneOf<V>* re, LaneOf<V>* im, std::size_t size, std::size_t f, const TransformTables<LaneOf<V>>& t,
                  const TransformOutput<LaneOf<V>>* out) noexcept {
    constexpr std::size_t L = lanes<V>;
    const V scale = splat<V>(ToOutput ? out->scale : LaneOf<V>{1});
    LaneOf<V>* const outRe = ToOutput ? out->re : nullptr;
    LaneOf<V>* const outIm = ToOutput ? out->im : nullptr;
    for (std::size_t g = 0; g < size; g += 2 * f) {
        for (std::size_t k = 0; k < f; k += L) {
            const std::size_t m = g + k;
            const std::size_t n = m + f;
            V ar = load<V>(re + m);
            V ai = load<V>(im + m);
            V br = load<V>(re + n);
            V bi = load<V>(im + n);
            if (lanes<V> == 1 && f == 1) {
                plain(ar, ai, br, bi);
            } else {
                const Twiddles<V> w = twiddlesAt<V>(t, f, k);
                twiddled<Inverse>(w.c, w.s, ar, ai, br, bi);
            }
            if (ToOutput) {
                store(outRe + m, ar * scale);
                store(outIm + m, ai * scale);
                store(outRe + n, br * scale);
                store(outIm + n, bi * scale);
            } else {
                store(re + m, ar);
                store(im + m, ai);
                store(re + n, br);
                store(im + n, bi);
            }
        }
    }
}

// Half-spans f and 2f in one pass: every value sees the same butterflies in the same order as in
// two separate passes, so the same bits with half the memory traffic.
template <bool Inverse, class V, bool ToOutput>
inline void stagePair(LaneOf<V>* re, LaneOf<V>* im, std::size_t size, std::size_t f,
                      const TransformTables<LaneOf<V>>& t, const TransformOutput<LaneOf<V>>* out) noexcept {
    constexpr std::size_t L = lanes<V>;
    const V scale = splat<V>(ToOutput ? out->scale : LaneOf<V>{1});
    LaneOf<V>* const outRe = ToOutput ? out->re : nullptr;
    LaneOf<V>* const outIm = ToOutput ? out->im : nullptr;
    const LaneOf<V>* const twiddleCos = t.twiddleCos;
    const LaneOf<V>* const twiddleSin = t.twiddleSin;
    for (std::size_t g = 0; g < size; g += 4 * f) {
        LaneOf<V>* r = re + g;
        LaneOf<V>* i = im + g;
        for (std::size_t k = 0; k < f; k += L) {
            V r0 = load<V>(r + k), i0 = load<V>(i + k);
            V r1 = load<V>(r + f + k), i1 = load<V>(i + f + k);
            V r2 = load<V>(r + 2 * f + k), i2 = load<V>(i + 2 * f + k);
            V r3 = load<V>(r + 3 * f + k), i3 = load<V>(i + 3 * f + k);
            if (lanes<V> == 1 && f == 1) {
                plain(r0, i0, r1, i1);
                plain(r2, i2, r3, i3);
            } else {
                const V c = load<V>(twiddleCos + f - 1 + k);
                const V s = load<V>(twiddleSin + f - 1 + k);
                twiddled<Inverse>(c, s, r0, i0, r1, i1);
                twiddled<Inverse>(c, s, r2, i2, r3, i3);
            }
            twiddled<Inverse>(load<V>(twiddleCos + 2 * f - 1 + k), load<V>(twiddleSin + 2 * f - 1 + k), r0, i0, r2, i2);
            twiddled<Inverse>(load<V>(twiddleCos + 3 * f - 1 + k), load<V>(twiddleSin + 3 * f - 1 + k), r1, i1, r3, i3);
            if (ToOutput) {
                LaneOf<V>* oRe = outRe + g;
                LaneOf<V>* oIm = outIm + g;
                store(oRe + k, r0 * scale);
                store(oIm + k, i0 * scale);
                store(oRe + f + k, r1 * scale);
                store(oIm + f + k, i1 * scale);
                store(oRe + 2 * f + k, r2 * scale);
                store(oIm + 2 * f + k, i2 * scale);
                store(oRe + 3 * f + k, r3 * scale);
                store(oIm + 3 * f + k, i3 * scale);
            } else {
                store(r + k, r0);
                store(i + k, i0);
                store(r + f + k, r1);
                store(i + f + k, i1);
                store(r + 2 * f + k, r2);
                store(i + 2 * f + k, i2);
                store(r + 3 * f + k, r3);
                store(i + 3 * f + k, i3);
            }
        }
    }
}

// Half-spans from f up to (not including) `end` over `size` values, two per pass where both fit;
// returns the next half-span.
template <bool Inverse, class V>
inline std::size_t stages(LaneOf<V>* re, LaneOf<V>* im, std::size_t size, std::size_t f, std::size_t end,
                          const TransformTables<LaneOf<V>>& t) noexcept {
    for (; 2 * f < end; f *= 4) stagePair<Inverse, V, false>(re, im, size, f, t, nullptr);
    if (f < end) {
        stage<Inverse, V, false>(re, im, size, f, t, nullptr);
        f *= 2;
    }
    return f;
}

// Values per array that the cache-blocked stages keep together: 8 KiB per array.
template <class V>
inline constexpr std::size_t cacheBlock = 8192 / sizeof(LaneOf<V>);

// The whole transform; size >= L * L.
template <bool Inverse, class V>
inline void run(const TransformTables<LaneOf<V>>& t, const LaneOf<V>* sourceRe, const LaneOf<V>* sourceIm,
                LaneOf<V>* re, LaneOf<V>* im, const TransformOutput<LaneOf<V>>& output) noexcept {
    constexpr std::size_t L = lanes<V>;
    constexpr std::size_t block = cacheBlock<V>;
    firstPass<Inverse, V>(t, sourceRe, sourceIm, re, im);
    const std::size_t last = t.size / 2;
    std::size_t f = L;
    // Stages whose butterflies stay inside one block run block by block, in the first-level
    // cache; butterflies of one stage are independent, so the order changes no result. A
    // transform that fits one block is in the cache already.
    if (t.size > block) {
        for (std::size_t b = 0; b < t.size; b += block) f = stages<Inverse, V>(re + b, im + b, block, L, block, t);
    }
    const bool toOutput = output.re != nullptr;
    const bool lastTwoPaired = f < last;
    f = stages<Inverse, V>(re, im, t.size, f, lastTwoPaired ? last / 2 : last, t);
    if (lastTwoPaired) {
        if (toOutput) {
            stagePair<Inverse, V, true>(re, im, t.size, f, t, &output);
        } else {
            stagePair<Inverse, V, false>(re, im, t.size, f, t, nullptr);
        }
    } else if (toOutput) {
        stage<Inverse, V, true>(re, im, t.size, last, t, &output);
    } else {
        stage<Inverse, V, false>(re, im, t.size, last, t, nullptr);
    }
}

template <class V>
inline void runEither(const TransformTables<LaneOf<V>>& t, const LaneOf<V>* sourceRe, const LaneOf<V>* sourceIm,
                      LaneOf<V>* re, LaneOf<V>* im, bool inverse, const TransformOutput<LaneOf<V>>& output) noexcept {
    if (inverse) {
        run<true, V>(t, sourceRe, sourceIm, re, im, output);
    } else {
        run<false, V>(t, sourceRe, sourceIm, re, im, output);
    }
}

} // namespace tovin::fft::butterflies
