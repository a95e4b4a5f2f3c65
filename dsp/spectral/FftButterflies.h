#pragma once
// The butterfly bodies behind SplitFft.h (private to dsp/spectral), written once over a lane type
// V: a float or a double, or a GCC vector of them. FftKernels.cpp runs them one value and 16
// bytes at a time, FftKernelsAvx2.cpp 32 bytes at a time; the arithmetic per value is the same.
//
// The first pass does the bit-reversed load together with the first three stages, across eight
// row vectors, and transposes the columns into blocks (firstPass); those stages use the exact
// twiddles 1 and -i where they fall and the table's elsewhere. The later stages take every
// twiddle from the table and run several to a pass, each group of values kept in registers
// across them: stages that stay inside one cache block run block by block, three to a pass, the
// rest two to a pass.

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
// Every lane x, the sign of a zero included: the processor's broadcast (GCC builds a vector from
// a scalar on the stack otherwise).
__attribute__((target("avx2"))) inline Float8 broadcast8(float x) noexcept {
    return reinterpret_cast<Float8>(_mm256_set1_ps(x));
}
__attribute__((target("avx2"))) inline Double4 broadcast4(double x) noexcept {
    return reinterpret_cast<Double4>(_mm256_set1_pd(x));
}

template <class V>
inline V splat(LaneOf<V> x) noexcept {
    if constexpr (std::is_same_v<V, Float8>) {
        return broadcast8(x);
    } else if constexpr (std::is_same_v<V, Double4>) {
        return broadcast4(x);
    } else if constexpr (std::is_same_v<V, Float4>) {
        return reinterpret_cast<Float4>(_mm_set1_ps(x));
    } else if constexpr (std::is_same_v<V, Double2>) {
        return reinterpret_cast<Double2>(_mm_set1_pd(x));
    } else {
        return x;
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

// v[l] lane j becomes v[j] lane l, for two and four lanes (eight lanes: the overload below).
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

// Twiddle -i (forward) or +i (inverse), exactly: the product is a swap with one sign.
template <bool Inverse, class V>
inline void quarter(V& rm, V& im, V& rn, V& in) noexcept {
    const V r = rm;
    const V i = im;
    const V tr = Inverse ? -in : in;
    const V ti = Inverse ? rn : -rn;
    rm = r + tr;
    im = i + ti;
    rn = r - tr;
    in = i - ti;
}

// The butterfly of half-span f <= 4 and twiddle k across row vectors: twiddles 1 and -i (k = 0
// and k = f / 2) exactly, the others from the table in every lane.
template <bool Inverse, class V, class T>
inline void rowButterfly(const TransformTables<T>& t, std::size_t f, std::size_t k, V& rm, V& im, V& rn,
                         V& in) noexcept {
    if (k == 0) {
        plain(rm, im, rn, in);
    } else if (2 * k == f) {
        quarter<Inverse>(rm, im, rn, in);
    } else {
        twiddled<Inverse>(splat<V>(t.twiddleCos[f - 1 + k]), splat<V>(t.twiddleSin[f - 1 + k]), rm, im, rn, in);
    }
}

// The stages of half-span f .. R/2 across R row vectors.
template <bool Inverse, class V, std::size_t R, std::size_t f>
inline void rowStages(const TransformTables<LaneOf<V>>& t, V (&r)[R], V (&i)[R]) noexcept {
    if constexpr (f < R) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < R / 2; ++j) {
            const std::size_t m = (j / f) * 2 * f + j % f;
            rowButterfly<Inverse>(t, f, j % f, r[m], i[m], r[m + f], i[m + f]);
        }
        rowStages<Inverse, V, R, 2 * f>(t, r, i);
    }
}

// The 8 x 8 transpose with AVX's in-lane shuffles and one cross-lane step per pair.
__attribute__((target("avx2"))) inline void transpose(Float8 (&v)[8]) noexcept {
    __m256 x[8];
    for (std::size_t j = 0; j < 8; ++j) x[j] = reinterpret_cast<__m256>(v[j]);
    const __m256 t0 = _mm256_unpacklo_ps(x[0], x[1]);
    const __m256 t1 = _mm256_unpackhi_ps(x[0], x[1]);
    const __m256 t2 = _mm256_unpacklo_ps(x[2], x[3]);
    const __m256 t3 = _mm256_unpackhi_ps(x[2], x[3]);
    const __m256 t4 = _mm256_unpacklo_ps(x[4], x[5]);
    const __m256 t5 = _mm256_unpackhi_ps(x[4], x[5]);
    const __m256 t6 = _mm256_unpacklo_ps(x[6], x[7]);
    const __m256 t7 = _mm256_unpackhi_ps(x[6], x[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    v[0] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s0, s4, 0x20));
    v[1] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s1, s5, 0x20));
    v[2] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s2, s6, 0x20));
    v[3] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s3, s7, 0x20));
    v[4] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s0, s4, 0x31));
    v[5] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s1, s5, 0x31));
    v[6] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s2, s6, 0x31));
    v[7] = reinterpret_cast<Float8>(_mm256_permute2f128_ps(s3, s7, 0x31));
}

// What a transform reads: separate real and imaginary arrays, real values alone, or one array of
// (real, imaginary) pairs.
enum class Source { split, real, pairs };

// L consecutive (real, imaginary) pairs at p as a vector of real parts and one of imaginary parts.
template <class V>
inline void splitPairs(const LaneOf<V>* p, V& re, V& im) noexcept {
    constexpr std::size_t L = lanes<V>;
    if constexpr (L == 1) {
        re = p[0];
        im = p[1];
    } else {
        const V a = load<V>(p);
        const V b = load<V>(p + L);
        if constexpr (L == 2) {
            re = __builtin_shufflevector(a, b, 0, 2);
            im = __builtin_shufflevector(a, b, 1, 3);
        } else if constexpr (L == 4) {
            re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
            im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
        } else {
            re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
            im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        }
    }
}

// Rows g L .. g L + L - 1 of R turned into L column pieces, in place: afterwards v[g L + j] holds
// column j's values of those rows.
template <class V, std::size_t R>
inline void transposeGroup(V (&v)[R], std::size_t g) noexcept {
    constexpr std::size_t L = lanes<V>;
    if constexpr (L == 8) {
        static_assert(R == 8);
        transpose(v);
    } else if constexpr (L > 1) {
        V square[L];
        for (std::size_t j = 0; j < L; ++j) square[j] = v[g * L + j];
        transpose(square);
        for (std::size_t j = 0; j < L; ++j) v[g * L + j] = square[j];
    }
}

// Bit-reversed load plus the stages of half-span 1 .. R/2 (R = 2, 4 or 8 rows). Viewing the
// source as R rows of N/R, column j goes, read down the rows in reversed row order, to the R
// consecutive positions from R bitReverse[R j]; so L consecutive columns are R vector loads, the
// stages run across those rows, and transposing each L x L group of rows turns the columns into
// those blocks. size >= R * L. A real source (no imaginary array) starts from zero imaginary
// parts, which the compiler then adds as constants, with the same results; a source of pairs is
// one array of (real, imaginary) values, split as it is loaded.
template <bool Inverse, class V, std::size_t R, Source From>
inline void firstPass(const TransformTables<LaneOf<V>>& t, const LaneOf<V>* sourceRe, const LaneOf<V>* sourceIm,
                      LaneOf<V>* re, LaneOf<V>* im) noexcept {
    constexpr std::size_t L = lanes<V>;
    static_assert(R >= L);
    const std::size_t columns = t.size / R;
    // The row stages' few twiddles and the table pointers as locals: the stores below may alias
    // any memory, which would otherwise reload them for every column.
    LaneOf<V> rowCos[R];
    LaneOf<V> rowSin[R];
    for (std::size_t j = 0; j + 1 < R; ++j) {
        rowCos[j] = t.twiddleCos[j];
        rowSin[j] = t.twiddleSin[j];
    }
    const TransformTables<LaneOf<V>> rows{t.size, rowCos, rowSin, nullptr};
    const std::uint32_t* const bitReverse = t.bitReverse;
    std::size_t rowOffset[R];
    for (std::size_t l = 0; l < R; ++l) rowOffset[l] = reverseBits(l, log2Of(R)) * columns;
    for (std::size_t c = 0; c < columns; c += L) {
        V r[R];
        V i[R];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < R; ++l) {
            if constexpr (From == Source::pairs) {
                splitPairs(sourceRe + 2 * (rowOffset[l] + c), r[l], i[l]);
            } else {
                r[l] = load<V>(sourceRe + rowOffset[l] + c);
                i[l] = From == Source::real ? V{} : load<V>(sourceIm + rowOffset[l] + c);
            }
        }
        rowStages<Inverse, V, R, 1>(rows, r, i);
#pragma GCC unroll 8
        for (std::size_t g = 0; g < R / L; ++g) {
            transposeGroup(r, g);
            transposeGroup(i, g);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < L; ++j) {
                const std::size_t block = R * static_cast<std::size_t>(bitReverse[R * (c + j)]) + g * L;
                store(re + block, r[g * L + j]);
                store(im + block, i[g * L + j]);
            }
        }
    }
}

// Half-spans f, 2f, .. 2^(Count-1) f in one pass: each group of 2^Count f values is loaded once,
// runs through every stage in registers and is stored once. Every value sees the same butterflies
// in the same order as in separate passes, so the same bits with a fraction of the memory
// traffic. In-place, or (ToOutput) scaled into the caller's arrays.
template <bool Inverse, class V, std::size_t Count, bool ToOutput>
inline void stageGroup(LaneOf<V>* re, LaneOf<V>* im, std::size_t size, std::size_t f,
                       const TransformTables<LaneOf<V>>& t, const TransformOutput<LaneOf<V>>* out) noexcept {
    constexpr std::size_t L = lanes<V>;
    constexpr std::size_t P = std::size_t{1} << Count; // values per butterfly group
    const V scale = splat<V>(ToOutput ? out->scale : LaneOf<V>{1});
    const LaneOf<V>* const twiddleCos = t.twiddleCos;
    const LaneOf<V>* const twiddleSin = t.twiddleSin;
    for (std::size_t g = 0; g < size; g += P * f) {
        LaneOf<V>* const r = re + g;
        LaneOf<V>* const i = im + g;
        for (std::size_t k = 0; k < f; k += L) {
            V xr[P];
            V xi[P];
#pragma GCC unroll 8
            for (std::size_t j = 0; j < P; ++j) {
                xr[j] = load<V>(r + j * f + k);
                xi[j] = load<V>(i + j * f + k);
            }
#pragma GCC unroll 3
            for (std::size_t s = 0; s < Count; ++s) {
                // Half-span h = 2^s f: value j pairs with j + 2^s; its butterfly index within
                // the stage's group is (j mod 2^s) f + k.
                const std::size_t stride = std::size_t{1} << s;
                const std::size_t h = stride * f;
#pragma GCC unroll 4
                for (std::size_t q = 0; q < stride; ++q) {
                    const V c = load<V>(twiddleCos + h - 1 + q * f + k);
                    const V sn = load<V>(twiddleSin + h - 1 + q * f + k);
#pragma GCC unroll 4
                    for (std::size_t a = q; a < P; a += 2 * stride) {
                        twiddled<Inverse>(c, sn, xr[a], xi[a], xr[a + stride], xi[a + stride]);
                    }
                }
            }
            LaneOf<V>* const oRe = ToOutput ? out->re + g : r;
            LaneOf<V>* const oIm = ToOutput ? out->im + g : i;
#pragma GCC unroll 8
            for (std::size_t j = 0; j < P; ++j) {
                store(oRe + j * f + k, ToOutput ? xr[j] * scale : xr[j]);
                store(oIm + j * f + k, ToOutput ? xi[j] * scale : xi[j]);
            }
        }
    }
}

// How many stages the next pass of the half-spans f .. end/2 takes: three at a time, with four
// left as two pairs.
// How many stages the next pass over the half-spans f .. end/2 takes, at most `most`; with
// three, four left go as two pairs. Passes inside a cache block take three, passes over the
// whole transform two: the fastest at the engine's sizes (three stages hold sixteen vectors,
// more than there are registers, so they pay only where the stack stays as close as the data).
inline std::size_t groupCount(std::size_t f, std::size_t end, std::size_t most) noexcept {
    const std::size_t left = log2Of(end / f);
    if (left <= most) return left == 4 ? 2 : left;
    return left == 4 && most == 3 ? 2 : most;
}

template <bool Inverse, class V, bool ToOutput>
inline void runGroup(std::size_t count, LaneOf<V>* re, LaneOf<V>* im, std::size_t size, std::size_t f,
                     const TransformTables<LaneOf<V>>& t, const TransformOutput<LaneOf<V>>* out) noexcept {
    if (count == 3) {
        stageGroup<Inverse, V, 3, ToOutput>(re, im, size, f, t, out);
    } else if (count == 2) {
        stageGroup<Inverse, V, 2, ToOutput>(re, im, size, f, t, out);
    } else {
        stageGroup<Inverse, V, 1, ToOutput>(re, im, size, f, t, out);
    }
}

// Stages per pass inside a cache block: three where the multiply-add is one instruction; the
// exact emulation of the narrower float forms needs the registers for itself.
template <class V>
inline constexpr std::size_t inBlockStages = std::is_same_v<LaneOf<V>, double> || std::is_same_v<V, Float8> ? 3 : 2;

// Half-spans from f up to (not including) `end` over `size` values, in place.
template <bool Inverse, class V>
inline void stages(LaneOf<V>* re, LaneOf<V>* im, std::size_t size, std::size_t f, std::size_t end,
                   const TransformTables<LaneOf<V>>& t) noexcept {
    while (f < end) {
        const std::size_t count = groupCount(f, end, inBlockStages<V>);
        runGroup<Inverse, V, false>(count, re, im, size, f, t, nullptr);
        f <<= count;
    }
}

// Values per array that the cache-blocked stages keep together: 8 KiB per array.
template <class V>
inline constexpr std::size_t cacheBlock = 8192 / sizeof(LaneOf<V>);

// The whole transform; size >= R * L, R = 8 unless the transform is shorter.
template <bool Inverse, class V, std::size_t R, Source From>
inline void run(const TransformTables<LaneOf<V>>& t, const LaneOf<V>* sourceRe, const LaneOf<V>* sourceIm,
                LaneOf<V>* re, LaneOf<V>* im, const TransformOutput<LaneOf<V>>& output) noexcept {
    constexpr std::size_t block = cacheBlock<V>;
    firstPass<Inverse, V, R, From>(t, sourceRe, sourceIm, re, im);
    const bool toOutput = output.re != nullptr;
    if (t.size == R) { // the first pass did every stage
        if (toOutput) {
            for (std::size_t j = 0; j < R; ++j) {
                output.re[j] = re[j] * output.scale;
                output.im[j] = im[j] * output.scale;
            }
        }
        return;
    }
    std::size_t f = R;
    // Stages whose butterflies stay inside one block run block by block, in the first-level
    // cache; butterflies of one stage are independent, so the order changes no result. A
    // transform that fits one block is in the cache already, and unless its last pass stores
    // into the caller's arrays it runs as one block (three stages to a pass, as measured faster
    // for the real transforms' half sizes).
    if (t.size > block) {
        for (std::size_t b = 0; b < t.size; b += block) stages<Inverse, V>(re + b, im + b, block, R, block, t);
        f = block;
    } else if (!toOutput) {
        stages<Inverse, V>(re, im, t.size, R, t.size, t);
        return;
    }
    // The rest, the last pass storing into the caller's arrays where asked.
    std::size_t count = groupCount(f, t.size, 2);
    for (; (f << count) < t.size; count = groupCount(f, t.size, 2)) {
        runGroup<Inverse, V, false>(count, re, im, t.size, f, t, nullptr);
        f <<= count;
    }
    if (toOutput) {
        runGroup<Inverse, V, true>(count, re, im, t.size, f, t, &output);
    } else {
        runGroup<Inverse, V, false>(count, re, im, t.size, f, t, nullptr);
    }
}

template <class V, std::size_t R = 8>
inline void runEither(const TransformTables<LaneOf<V>>& t, const LaneOf<V>* sourceRe, const LaneOf<V>* sourceIm,
                      LaneOf<V>* re, LaneOf<V>* im, bool inverse, const TransformOutput<LaneOf<V>>& output) noexcept {
    const bool realSource = sourceIm == nullptr;
    if (inverse) {
        realSource ? run<true, V, R, Source::real>(t, sourceRe, sourceIm, re, im, output)
                   : run<true, V, R, Source::split>(t, sourceRe, sourceIm, re, im, output);
    } else {
        realSource ? run<false, V, R, Source::real>(t, sourceRe, sourceIm, re, im, output)
                   : run<false, V, R, Source::split>(t, sourceRe, sourceIm, re, im, output);
    }
}

// The forward transform of a source of (real, imaginary) pairs, results in the work arrays.
template <class V, std::size_t R = 8>
inline void runPairs(const TransformTables<LaneOf<V>>& t, const LaneOf<V>* pairs, LaneOf<V>* re,
                     LaneOf<V>* im) noexcept {
    run<false, V, R, Source::pairs>(t, pairs, nullptr, re, im, {});
}

// Transforms too short for the vector widths: one value at a time, with as many rows as fit.
template <class T>
inline void runShort(const TransformTables<T>& t, const T* sourceRe, const T* sourceIm, T* re, T* im, bool inverse,
                     const TransformOutput<T>& output) noexcept {
    if (t.size >= 8) {
        runEither<T, 8>(t, sourceRe, sourceIm, re, im, inverse, output);
    } else if (t.size == 4) {
        runEither<T, 4>(t, sourceRe, sourceIm, re, im, inverse, output);
    } else {
        runEither<T, 2>(t, sourceRe, sourceIm, re, im, inverse, output);
    }
}

template <class T>
inline void runPairsShort(const TransformTables<T>& t, const T* pairs, T* re, T* im) noexcept {
    if (t.size >= 8) {
        runPairs<T, 8>(t, pairs, re, im);
    } else if (t.size == 4) {
        runPairs<T, 4>(t, pairs, re, im);
    } else {
        runPairs<T, 2>(t, pairs, re, im);
    }
}

} // namespace tovin::fft::butterflies
