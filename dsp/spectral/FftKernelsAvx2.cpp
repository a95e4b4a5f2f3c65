// The 8-lane kernels. Only the functions in this file are compiled for AVX2 and FMA, so the rest
// of the program keeps the SSE2 baseline and runs on any x86-64 processor.
#include "dsp/spectral/FftKernels.h"

#include <cstring>
#include <immintrin.h>
#include <limits>

namespace tovin::fft {
namespace {

__attribute__((target("avx2,fma"))) inline void plainButterfly(__m256& rm, __m256& im, __m256& rn,
                                                               __m256& in) noexcept {
    const __m256 r = rm;
    const __m256 i = im;
    rm = _mm256_add_ps(r, rn);
    im = _mm256_add_ps(i, in);
    rn = _mm256_sub_ps(r, rn);
    in = _mm256_sub_ps(i, in);
}

// Twiddle -i (forward) or +i (inverse): the product is a swap with one sign.
template <bool Inverse>
__attribute__((target("avx2,fma"))) inline void quarterButterfly(__m256& rm, __m256& im, __m256& rn,
                                                                 __m256& in) noexcept {
    const __m256 r = rm;
    const __m256 i = im;
    if (Inverse) {
        rm = _mm256_sub_ps(r, in);
        im = _mm256_add_ps(i, rn);
        const __m256 newRn = _mm256_add_ps(r, in);
        in = _mm256_sub_ps(i, rn);
        rn = newRn;
    } else {
        rm = _mm256_add_ps(r, in);
        im = _mm256_sub_ps(i, rn);
        const __m256 newRn = _mm256_sub_ps(r, in);
        in = _mm256_add_ps(i, rn);
        rn = newRn;
    }
}

// General twiddle (c, s), conjugated for the inverse.
template <bool Inverse>
__attribute__((target("avx2,fma"))) inline void twiddleButterfly(__m256 c, __m256 s, __m256& rm, __m256& im,
                                                                 __m256& rn, __m256& in) noexcept {
    __m256 tr;
    __m256 ti;
    if (Inverse) {
        tr = _mm256_fmadd_ps(c, rn, _mm256_mul_ps(s, in));
        ti = _mm256_fmsub_ps(c, in, _mm256_mul_ps(s, rn));
    } else {
        tr = _mm256_fmsub_ps(c, rn, _mm256_mul_ps(s, in));
        ti = _mm256_fmadd_ps(c, in, _mm256_mul_ps(s, rn));
    }
    const __m256 r = rm;
    const __m256 i = im;
    rm = _mm256_add_ps(r, tr);
    im = _mm256_add_ps(i, ti);
    rn = _mm256_sub_ps(r, tr);
    in = _mm256_sub_ps(i, ti);
}

__attribute__((target("avx2,fma"))) inline void transpose8(__m256& v0, __m256& v1, __m256& v2, __m256& v3,
                                                           __m256& v4, __m256& v5, __m256& v6, __m256& v7) noexcept {
    const __m256 t0 = _mm256_unpacklo_ps(v0, v1);
    const __m256 t1 = _mm256_unpackhi_ps(v0, v1);
    const __m256 t2 = _mm256_unpacklo_ps(v2, v3);
    const __m256 t3 = _mm256_unpackhi_ps(v2, v3);
    const __m256 t4 = _mm256_unpacklo_ps(v4, v5);
    const __m256 t5 = _mm256_unpackhi_ps(v4, v5);
    const __m256 t6 = _mm256_unpacklo_ps(v6, v7);
    const __m256 t7 = _mm256_unpackhi_ps(v6, v7);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    v0 = _mm256_permute2f128_ps(s0, s4, 0x20);
    v1 = _mm256_permute2f128_ps(s1, s5, 0x20);
    v2 = _mm256_permute2f128_ps(s2, s6, 0x20);
    v3 = _mm256_permute2f128_ps(s3, s7, 0x20);
    v4 = _mm256_permute2f128_ps(s0, s4, 0x31);
    v5 = _mm256_permute2f128_ps(s1, s5, 0x31);
    v6 = _mm256_permute2f128_ps(s2, s6, 0x31);
    v7 = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Eight rows of the source, at `source` plus each row's offset.
__attribute__((target("avx2,fma"))) inline void loadRows(const float* source, const std::size_t (&rowOffset)[8],
                                                         __m256& v0, __m256& v1, __m256& v2, __m256& v3, __m256& v4,
                                                         __m256& v5, __m256& v6, __m256& v7) noexcept {
    v0 = _mm256_loadu_ps(source + rowOffset[0]);
    v1 = _mm256_loadu_ps(source + rowOffset[1]);
    v2 = _mm256_loadu_ps(source + rowOffset[2]);
    v3 = _mm256_loadu_ps(source + rowOffset[3]);
    v4 = _mm256_loadu_ps(source + rowOffset[4]);
    v5 = _mm256_loadu_ps(source + rowOffset[5]);
    v6 = _mm256_loadu_ps(source + rowOffset[6]);
    v7 = _mm256_loadu_ps(source + rowOffset[7]);
}

// Turns eight columns into eight blocks (in place) and stores block l at 8 * reverse[8 l]; aligned,
// as the work arrays are 64-byte aligned and every block starts at a multiple of 8.
__attribute__((target("avx2,fma"))) inline void storeBlocks(float* out, const std::uint32_t* reverse, __m256& v0,
                                                            __m256& v1, __m256& v2, __m256& v3, __m256& v4,
                                                            __m256& v5, __m256& v6, __m256& v7) noexcept {
    transpose8(v0, v1, v2, v3, v4, v5, v6, v7);
    _mm256_store_ps(out + 8 * std::size_t{reverse[0]}, v0);
    _mm256_store_ps(out + 8 * std::size_t{reverse[8]}, v1);
    _mm256_store_ps(out + 8 * std::size_t{reverse[16]}, v2);
    _mm256_store_ps(out + 8 * std::size_t{reverse[24]}, v3);
    _mm256_store_ps(out + 8 * std::size_t{reverse[32]}, v4);
    _mm256_store_ps(out + 8 * std::size_t{reverse[40]}, v5);
    _mm256_store_ps(out + 8 * std::size_t{reverse[48]}, v6);
    _mm256_store_ps(out + 8 * std::size_t{reverse[56]}, v7);
}

// Bit-reversed load plus half-spans 1, 2 and 4, eight blocks of eight at a time. Viewing the
// source as 8 rows of N/8, block b of the reversed order is column bitReverse[8b] read down the
// rows in 3-bit reversed order; so eight consecutive columns are eight vector loads per array,
// the three stages run across those vectors with no shuffles, and one transpose per array turns
// the columns into blocks.
template <bool Inverse>
__attribute__((target("avx2,fma"))) void firstPassAvx2(const TransformTables& t, const float* sourceRe,
                                                       const float* sourceIm, float* re, float* im) noexcept {
    const std::size_t columns = t.size / 8;
    const std::size_t rowOffset[8] = {0, 4 * columns, 2 * columns, 6 * columns,
                                      columns, 5 * columns, 3 * columns, 7 * columns};
    // Half-span 4 twiddles k = 1 and k = 3; k = 0 and k = 2 are 1 and -i.
    const __m256 c1 = _mm256_set1_ps(t.twiddleCos[4]);
    const __m256 s1 = _mm256_set1_ps(t.twiddleSin[4]);
    const __m256 c3 = _mm256_set1_ps(t.twiddleCos[6]);
    const __m256 s3 = _mm256_set1_ps(t.twiddleSin[6]);
    for (std::size_t c = 0; c < columns; c += 8) {
        __m256 r0, r1, r2, r3, r4, r5, r6, r7;
        loadRows(sourceRe + c, rowOffset, r0, r1, r2, r3, r4, r5, r6, r7);
        __m256 i0 = _mm256_setzero_ps(), i1 = i0, i2 = i0, i3 = i0, i4 = i0, i5 = i0, i6 = i0, i7 = i0;
        if (sourceIm != nullptr) loadRows(sourceIm + c, rowOffset, i0, i1, i2, i3, i4, i5, i6, i7);
        plainButterfly(r0, i0, r1, i1);
        plainButterfly(r2, i2, r3, i3);
        plainButterfly(r4, i4, r5, i5);
        plainButterfly(r6, i6, r7, i7);

        plainButterfly(r0, i0, r2, i2);
        quarterButterfly<Inverse>(r1, i1, r3, i3);
        plainButterfly(r4, i4, r6, i6);
        quarterButterfly<Inverse>(r5, i5, r7, i7);

        plainButterfly(r0, i0, r4, i4);
        twiddleButterfly<Inverse>(c1, s1, r1, i1, r5, i5);
        quarterButterfly<Inverse>(r2, i2, r6, i6);
        twiddleButterfly<Inverse>(c3, s3, r3, i3, r7, i7);

        const std::uint32_t* reverse = t.bitReverse + 8 * c;
        storeBlocks(re, reverse, r0, r1, r2, r3, r4, r5, r6, r7);
        storeBlocks(im, reverse, i0, i1, i2, i3, i4, i5, i6, i7);
    }
}

// One stage with half-span f >= 8 over `size` samples.
template <bool Inverse>
__attribute__((target("avx2,fma"))) void stageAvx2(float* re, float* im, std::size_t size, std::size_t f,
                                                   const float* twiddleCos, const float* twiddleSin) noexcept {
    const float* wc = twiddleCos + (f - 1);
    const float* ws = twiddleSin + (f - 1);
    for (std::size_t g = 0; g < size; g += 2 * f) {
        float* r0 = re + g;
        float* i0 = im + g;
        float* r1 = r0 + f;
        float* i1 = i0 + f;
        for (std::size_t k = 0; k < f; k += 8) {
            __m256 ar = _mm256_load_ps(r0 + k);
            __m256 ai = _mm256_load_ps(i0 + k);
            __m256 br = _mm256_load_ps(r1 + k);
            __m256 bi = _mm256_load_ps(i1 + k);
            twiddleButterfly<Inverse>(_mm256_loadu_ps(wc + k), _mm256_loadu_ps(ws + k), ar, ai, br, bi);
            _mm256_store_ps(r0 + k, ar);
            _mm256_store_ps(i0 + k, ai);
            _mm256_store_ps(r1 + k, br);
            _mm256_store_ps(i1 + k, bi);
        }
    }
}

// The last stage (one group of half-span f = N/2) storing into the caller's arrays, scaled.
template <bool Inverse>
__attribute__((target("avx2,fma"))) void lastStageToOutputAvx2(const float* re, const float* im, std::size_t f,
                                                               const float* twiddleCos, const float* twiddleSin,
                                                               const TransformOutput& output) noexcept {
    const float* wc = twiddleCos + (f - 1);
    const float* ws = twiddleSin + (f - 1);
    const __m256 scale = _mm256_set1_ps(output.scale);
    for (std::size_t k = 0; k < f; k += 8) {
        __m256 ar = _mm256_load_ps(re + k);
        __m256 ai = _mm256_load_ps(im + k);
        __m256 br = _mm256_load_ps(re + f + k);
        __m256 bi = _mm256_load_ps(im + f + k);
        twiddleButterfly<Inverse>(_mm256_loadu_ps(wc + k), _mm256_loadu_ps(ws + k), ar, ai, br, bi);
        _mm256_storeu_ps(output.re + k, _mm256_mul_ps(ar, scale));
        _mm256_storeu_ps(output.im + k, _mm256_mul_ps(ai, scale));
        _mm256_storeu_ps(output.re + f + k, _mm256_mul_ps(br, scale));
        _mm256_storeu_ps(output.im + f + k, _mm256_mul_ps(bi, scale));
    }
}

// Half-spans f and 2f in one pass: each group of 4f samples is loaded once, runs its two
// butterflies of half-span f and then its two of half-span 2f in registers, and is stored once.
// Every value sees the same butterflies in the same order as two separate passes, so the results
// are the same bits with half the memory traffic. With `output` set (only for the last two
// stages, one group), the results go to the caller's arrays, scaled.
template <bool Inverse>
__attribute__((target("avx2,fma"))) void stagePairAvx2(float* re, float* im, std::size_t size, std::size_t f,
                                                       const float* twiddleCos, const float* twiddleSin,
                                                       const TransformOutput* output) noexcept {
    const float* wcNear = twiddleCos + (f - 1);
    const float* wsNear = twiddleSin + (f - 1);
    const float* wcFar = twiddleCos + (2 * f - 1);
    const float* wsFar = twiddleSin + (2 * f - 1);
    const __m256 scale = _mm256_set1_ps(output != nullptr ? output->scale : 1.0f);
    for (std::size_t g = 0; g < size; g += 4 * f) {
        float* r = re + g;
        float* i = im + g;
        for (std::size_t k = 0; k < f; k += 8) {
            __m256 r0 = _mm256_load_ps(r + k);
            __m256 i0 = _mm256_load_ps(i + k);
            __m256 r1 = _mm256_load_ps(r + f + k);
            __m256 i1 = _mm256_load_ps(i + f + k);
            __m256 r2 = _mm256_load_ps(r + 2 * f + k);
            __m256 i2 = _mm256_load_ps(i + 2 * f + k);
            __m256 r3 = _mm256_load_ps(r + 3 * f + k);
            __m256 i3 = _mm256_load_ps(i + 3 * f + k);
            const __m256 c = _mm256_loadu_ps(wcNear + k);
            const __m256 s = _mm256_loadu_ps(wsNear + k);
            twiddleButterfly<Inverse>(c, s, r0, i0, r1, i1);
            twiddleButterfly<Inverse>(c, s, r2, i2, r3, i3);
            twiddleButterfly<Inverse>(_mm256_loadu_ps(wcFar + k), _mm256_loadu_ps(wsFar + k), r0, i0, r2, i2);
            twiddleButterfly<Inverse>(_mm256_loadu_ps(wcFar + f + k), _mm256_loadu_ps(wsFar + f + k), r1, i1, r3,
                                      i3);
            if (output != nullptr) {
                _mm256_storeu_ps(output->re + k, _mm256_mul_ps(r0, scale));
                _mm256_storeu_ps(output->im + k, _mm256_mul_ps(i0, scale));
                _mm256_storeu_ps(output->re + f + k, _mm256_mul_ps(r1, scale));
                _mm256_storeu_ps(output->im + f + k, _mm256_mul_ps(i1, scale));
                _mm256_storeu_ps(output->re + 2 * f + k, _mm256_mul_ps(r2, scale));
                _mm256_storeu_ps(output->im + 2 * f + k, _mm256_mul_ps(i2, scale));
                _mm256_storeu_ps(output->re + 3 * f + k, _mm256_mul_ps(r3, scale));
                _mm256_storeu_ps(output->im + 3 * f + k, _mm256_mul_ps(i3, scale));
            } else {
                _mm256_store_ps(r + k, r0);
                _mm256_store_ps(i + k, i0);
                _mm256_store_ps(r + f + k, r1);
                _mm256_store_ps(i + f + k, i1);
                _mm256_store_ps(r + 2 * f + k, r2);
                _mm256_store_ps(i + 2 * f + k, i2);
                _mm256_store_ps(r + 3 * f + k, r3);
                _mm256_store_ps(i + 3 * f + k, i3);
            }
        }
    }
}

// Stages whose butterflies stay inside blocks of this many samples (16 KiB of data with its
// imaginary half) run block by block, so those passes work in the first-level cache; the wider
// stages then run over the whole array. Butterflies of one stage are independent, so the order
// changes no result.
constexpr std::size_t cacheBlock = 2048;

// Half-spans from f up to (not including) `end` over `size` samples, two stages per pass where
// both fit, so that an odd stage count leaves one single pass at the end.
template <bool Inverse>
__attribute__((target("avx2,fma"))) std::size_t stagesAvx2(float* re, float* im, std::size_t size, std::size_t f,
                                                           std::size_t end, const TransformTables& t) noexcept {
    for (; 2 * f < end; f *= 4) stagePairAvx2<Inverse>(re, im, size, f, t.twiddleCos, t.twiddleSin, nullptr);
    if (f < end) {
        stageAvx2<Inverse>(re, im, size, f, t.twiddleCos, t.twiddleSin);
        f *= 2;
    }
    return f;
}

template <bool Inverse>
__attribute__((target("avx2,fma"))) void transformAvx2Impl(const TransformTables& t, const float* sourceRe,
                                                           const float* sourceIm, float* re, float* im,
                                                           const TransformOutput& output) noexcept {
    firstPassAvx2<Inverse>(t, sourceRe, sourceIm, re, im);
    const std::size_t last = t.size / 2;
    std::size_t f = 8;
    // A transform that fits one block is in the cache already; splitting it would only cost an
    // odd stage.
    if (t.size > cacheBlock) {
        for (std::size_t b = 0; b < t.size; b += cacheBlock) {
            f = stagesAvx2<Inverse>(re + b, im + b, cacheBlock, 8, cacheBlock, t);
        }
    }
    // The last stage, or the last two, may store into the caller's arrays; the ones before run
    // in place.
    const bool lastTwoPaired = f < last;
    f = stagesAvx2<Inverse>(re, im, t.size, f, lastTwoPaired ? last / 2 : last, t);
    const TransformOutput* destination = output.re != nullptr ? &output : nullptr;
    if (lastTwoPaired) {
        stagePairAvx2<Inverse>(re, im, t.size, f, t.twiddleCos, t.twiddleSin, destination);
    } else if (destination != nullptr) {
        lastStageToOutputAvx2<Inverse>(re, im, last, t.twiddleCos, t.twiddleSin, output);
    } else {
        stageAvx2<Inverse>(re, im, t.size, last, t.twiddleCos, t.twiddleSin);
    }
}

// Natural logarithm of positive normal floats: x = m * 2^e with m in [sqrt(1/2), sqrt(2)), then
// ln(m) from a minimax polynomial in m - 1 and e * ln 2 split in two parts for exactness.
__attribute__((target("avx2,fma"))) inline __m256 log8(__m256 x) noexcept {
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(x), 23);
    // Mantissa scaled into [0.5, 1).
    __m256 m = _mm256_or_ps(_mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x007fffff))), _mm256_set1_ps(0.5f));
    __m256 e = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(exponent, _mm256_set1_epi32(0x7f))), one);
    const __m256 small = _mm256_cmp_ps(m, _mm256_set1_ps(0.707106781186547524f), _CMP_LT_OQ);
    e = _mm256_sub_ps(e, _mm256_and_ps(one, small));
    m = _mm256_add_ps(_mm256_sub_ps(m, one), _mm256_and_ps(m, small));
    const __m256 z = _mm256_mul_ps(m, m);
    __m256 y = _mm256_set1_ps(7.0376836292e-2f);
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-1.1514610310e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(1.1676998740e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-1.2420140846e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(1.4249322787e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-1.6668057665e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(2.0000714765e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(-2.4999993993e-1f));
    y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(3.3333331174e-1f));
    y = _mm256_mul_ps(_mm256_mul_ps(y, m), z);
    y = _mm256_fmadd_ps(e, _mm256_set1_ps(-2.12194440e-4f), y); // low part of ln 2
    y = _mm256_fnmadd_ps(_mm256_set1_ps(0.5f), z, y);
    return _mm256_fmadd_ps(e, _mm256_set1_ps(0.693359375f), _mm256_add_ps(m, y)); // high part of ln 2, exact in float
}

// Largest |x| for which the three-part reduction by pi/4 below stays accurate.
constexpr float sinCosLimit = 8192.0f;

// Sine and cosine: reduce by multiples of pi/4 (pi/4 split in three parts, so the reduction is
// exact for |x| <= sinCosLimit), then the octant's minimax polynomials.
__attribute__((target("avx2,fma"))) inline void sinCos8(__m256 x, __m256& sine, __m256& cosine) noexcept {
    const __m256 signMask = _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN));
    __m256 sineSign = _mm256_and_ps(x, signMask);
    x = _mm256_andnot_ps(signMask, x);
    __m256i octant = _mm256_cvttps_epi32(_mm256_mul_ps(x, _mm256_set1_ps(1.27323954473516f))); // 4 / pi
    octant = _mm256_and_si256(_mm256_add_epi32(octant, _mm256_set1_epi32(1)), _mm256_set1_epi32(~1));
    const __m256 y = _mm256_cvtepi32_ps(octant);
    const __m256i swapSine = _mm256_slli_epi32(_mm256_and_si256(octant, _mm256_set1_epi32(4)), 29);
    const __m256 usePolynomialAsIs =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(octant, _mm256_set1_epi32(2)), _mm256_setzero_si256()));
    const __m256i cosineSign =
        _mm256_slli_epi32(_mm256_andnot_si256(_mm256_sub_epi32(octant, _mm256_set1_epi32(2)), _mm256_set1_epi32(4)), 29);
    x = _mm256_fnmadd_ps(y, _mm256_set1_ps(0.78515625f), x);
    x = _mm256_fnmadd_ps(y, _mm256_set1_ps(2.4187564849853515625e-4f), x);
    x = _mm256_fnmadd_ps(y, _mm256_set1_ps(3.77489497744594108e-8f), x);
    sineSign = _mm256_xor_ps(sineSign, _mm256_castsi256_ps(swapSine));

    const __m256 z = _mm256_mul_ps(x, x);
    __m256 c = _mm256_set1_ps(2.443315711809948e-5f);
    c = _mm256_fmadd_ps(c, z, _mm256_set1_ps(-1.388731625493765e-3f));
    c = _mm256_fmadd_ps(c, z, _mm256_set1_ps(4.166664568298827e-2f));
    c = _mm256_mul_ps(_mm256_mul_ps(c, z), z);
    c = _mm256_fnmadd_ps(_mm256_set1_ps(0.5f), z, c);
    c = _mm256_add_ps(c, _mm256_set1_ps(1.0f));
    __m256 s = _mm256_set1_ps(-1.9515295891e-4f);
    s = _mm256_fmadd_ps(s, z, _mm256_set1_ps(8.3321608736e-3f));
    s = _mm256_fmadd_ps(s, z, _mm256_set1_ps(-1.6666654611e-1f));
    s = _mm256_fmadd_ps(_mm256_mul_ps(s, z), x, x);

    sine = _mm256_xor_ps(_mm256_blendv_ps(c, s, usePolynomialAsIs), sineSign);
    cosine = _mm256_xor_ps(_mm256_blendv_ps(s, c, usePolynomialAsIs), _mm256_castsi256_ps(cosineSign));
}

} // namespace

__attribute__((target("avx2,fma"))) void expandHermitianAvx2(const std::complex<float>* half, std::size_t size,
                                                             float* re, float* im) noexcept {
    const float* in = reinterpret_cast<const float*>(half);
    const std::size_t middle = size / 2;
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256 signMask = _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN));
    // Bins below the middle, 8 at a time: deinterleaved in place, and reversed and conjugated into
    // their mirror entries size - bin. Bin 0 has no mirror, so the first block skips that part.
    std::size_t vectorEnd = 0;
    for (; vectorEnd + 8 <= middle; vectorEnd += 8) {
        const std::size_t i = vectorEnd;
        const __m256 a = _mm256_loadu_ps(in + 2 * i);
        const __m256 b = _mm256_loadu_ps(in + 2 * i + 8);
        // The shuffles leave the 64-bit pairs in the order 0 2 1 3, which the permutes undo.
        const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 m = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 re8 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 im8 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(m), _MM_SHUFFLE(3, 1, 2, 0)));
        _mm256_storeu_ps(re + i, re8);
        _mm256_storeu_ps(im + i, im8);
        if (i > 0) {
            _mm256_storeu_ps(re + size - i - 7, _mm256_permutevar8x32_ps(re8, reversed));
            _mm256_storeu_ps(im + size - i - 7, _mm256_xor_ps(_mm256_permutevar8x32_ps(im8, reversed), signMask));
        }
    }
    for (std::size_t bin = vectorEnd; bin <= middle; ++bin) {
        re[bin] = half[bin].real();
        im[bin] = half[bin].imag();
    }
    const auto mirror = [&](std::size_t bin) {
        re[size - bin] = half[bin].real();
        im[size - bin] = -half[bin].imag();
    };
    for (std::size_t bin = 1; bin < 8 && bin < vectorEnd; ++bin) mirror(bin);
    for (std::size_t bin = vectorEnd > 1 ? vectorEnd : 1; bin < middle; ++bin) mirror(bin);
}

__attribute__((target("avx2,fma"))) void logToSpectrumAvx2(const float* values, std::complex<float>* spectrum,
                                                           std::size_t count) noexcept {
    float* out = reinterpret_cast<float*>(spectrum);
    const __m256 zero = _mm256_setzero_ps();
    std::size_t k = 0;
    const __m256 smallestNormal = _mm256_set1_ps(std::numeric_limits<float>::min());
    for (; k + 8 <= count; k += 8) {
        const __m256 x = _mm256_loadu_ps(values + k);
        // Subnormal inputs have no implicit leading bit for the mantissa split; leave them to the
        // library.
        if (_mm256_movemask_ps(_mm256_cmp_ps(x, smallestNormal, _CMP_LT_OQ)) != 0) {
            logToSpectrumScalar(values + k, spectrum + k, 8);
            continue;
        }
        const __m256 y = log8(x);
        const __m256 low = _mm256_unpacklo_ps(y, zero);  // y0 0 y1 0 | y4 0 y5 0
        const __m256 high = _mm256_unpackhi_ps(y, zero); // y2 0 y3 0 | y6 0 y7 0
        _mm256_storeu_ps(out + 2 * k, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(out + 2 * k + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    logToSpectrumScalar(values + k, spectrum + k, count - k);
}

__attribute__((target("avx2,fma"))) void polarFromPhaseAvx2(const float* magnitude, std::complex<float>* spectrum,
                                                            std::size_t count) noexcept {
    float* data = reinterpret_cast<float*>(spectrum);
    const __m256 limit = _mm256_set1_ps(sinCosLimit);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 a = _mm256_loadu_ps(data + 2 * k);     // complex k .. k + 3
        const __m256 b = _mm256_loadu_ps(data + 2 * k + 8); // complex k + 4 .. k + 7
        // Phases in the order k, k+1, k+4, k+5 | k+2, k+3, k+6, k+7, which unpacking restores.
        const __m256 phase = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(phase, absMask), limit, _CMP_NLE_UQ)) != 0) {
            polarFromPhaseScalar(magnitude + k, spectrum + k, 8);
            continue;
        }
        const __m256 m = _mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_loadu_ps(magnitude + k)), _MM_SHUFFLE(3, 1, 2, 0)));
        __m256 sine;
        __m256 cosine;
        sinCos8(phase, sine, cosine);
        const __m256 re = _mm256_mul_ps(m, cosine);
        const __m256 im = _mm256_mul_ps(m, sine);
        _mm256_storeu_ps(data + 2 * k, _mm256_unpacklo_ps(re, im));
        _mm256_storeu_ps(data + 2 * k + 8, _mm256_unpackhi_ps(re, im));
    }
    polarFromPhaseScalar(magnitude + k, spectrum + k, count - k);
}

void firstStagesAvx2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                     float* im, bool inverse) noexcept {
    if (inverse) {
        firstPassAvx2<true>(tables, sourceRe, sourceIm, re, im);
    } else {
        firstPassAvx2<false>(tables, sourceRe, sourceIm, re, im);
    }
}

void transformAvx2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                   float* im, bool inverse, const TransformOutput& output) noexcept {
    if (tables.size < 64) {
        transformSse2(tables, sourceRe, sourceIm, re, im, inverse, output);
    } else if (inverse) {
        transformAvx2Impl<true>(tables, sourceRe, sourceIm, re, im, output);
    } else {
        transformAvx2Impl<false>(tables, sourceRe, sourceIm, re, im, output);
    }
}

__attribute__((target("avx2,fma"))) bool multiplyAddAvx2(float* accumulator, const float* source, std::size_t count,
                                                         float gain) noexcept {
    const __m256 g = _mm256_set1_ps(gain);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(accumulator + i,
                         _mm256_fmadd_ps(g, _mm256_loadu_ps(source + i), _mm256_loadu_ps(accumulator + i)));
    }
    for (; i < count; ++i) {
        accumulator[i] = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(gain), _mm_set_ss(source[i]), _mm_set_ss(accumulator[i])));
    }
    return allFiniteAvx2(accumulator, count);
}

__attribute__((target("avx2,fma"))) bool allFiniteAvx2(const float* values, std::size_t count) noexcept {
    // A float is an infinity or a NaN exactly when all its exponent bits are set.
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    const __m256i exponent = _mm256_set1_epi32(static_cast<int>(exponentBits));
    __m256i badA = _mm256_setzero_si256();
    __m256i badB = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i + 8));
        badA = _mm256_or_si256(badA, _mm256_cmpeq_epi32(_mm256_and_si256(a, exponent), exponent));
        badB = _mm256_or_si256(badB, _mm256_cmpeq_epi32(_mm256_and_si256(b, exponent), exponent));
    }
    bool finite = _mm256_testz_si256(badA, badA) && _mm256_testz_si256(badB, badB);
    for (; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        finite = finite && (bits & exponentBits) != exponentBits;
    }
    return finite;
}

bool avx2Supported() noexcept {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return supported;
}

} // namespace tovin::fft
