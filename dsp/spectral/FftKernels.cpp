#include "dsp/spectral/FftKernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace tovin::fft {
namespace {

template <bool Inverse>
void scalarStages(float* re, float* im, std::size_t size, std::size_t firstHalfSpan, const float* twiddleCos,
                  const float* twiddleSin) noexcept {
    for (std::size_t f = firstHalfSpan; f < size; f *= 2) {
        const float* wc = twiddleCos + (f - 1);
        const float* ws = twiddleSin + (f - 1);
        for (std::size_t g = 0; g < size; g += 2 * f) {
            float* r0 = re + g;
            float* i0 = im + g;
            float* r1 = r0 + f;
            float* i1 = i0 + f;
            for (std::size_t k = 0; k < f; ++k) {
                const float c = wc[k];
                const float s = Inverse ? -ws[k] : ws[k];
                const float tr = c * r1[k] - s * i1[k];
                const float ti = c * i1[k] + s * r1[k];
                r1[k] = r0[k] - tr;
                i1[k] = i0[k] - ti;
                r0[k] = r0[k] + tr;
                i0[k] = i0[k] + ti;
            }
        }
    }
}

inline __m128 signMask(bool l0, bool l1, bool l2, bool l3) noexcept {
    return _mm_castsi128_ps(_mm_set_epi32(l3 ? INT32_MIN : 0, l2 ? INT32_MIN : 0, l1 ? INT32_MIN : 0,
                                          l0 ? INT32_MIN : 0));
}

// Half-spans 1 and 2 inside each block of four, where the twiddles are (1, 0) and (0, -+1):
// the products reduce to copies and swaps, so only additions with flipped signs remain.
template <bool Inverse>
void firstTwoStagesSse2(float* re, float* im, std::size_t size) noexcept {
    const __m128 oddLanes = signMask(false, true, false, true);
    const __m128 upperLanes = signMask(false, false, true, true);
    for (std::size_t b = 0; b < size; b += 4) {
        const __m128 r = _mm_load_ps(re + b);
        const __m128 i = _mm_load_ps(im + b);
        // Half-span 1: (x0 + x1, x0 - x1, x2 + x3, x2 - x3).
        const __m128 r1 = _mm_add_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 0, 0)),
                                     _mm_xor_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 1, 1)), oddLanes));
        const __m128 i1 = _mm_add_ps(_mm_shuffle_ps(i, i, _MM_SHUFFLE(2, 2, 0, 0)),
                                     _mm_xor_ps(_mm_shuffle_ps(i, i, _MM_SHUFFLE(3, 3, 1, 1)), oddLanes));
        // Half-span 2: t = (a2, w * a3) with w = -i forward, +i inverse.
        const __m128 upper = _mm_shuffle_ps(r1, i1, _MM_SHUFFLE(3, 2, 3, 2)); // a2r a3r a2i a3i
        __m128 tr = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(3, 0, 3, 0));   // a2r a3i a2r a3i
        __m128 ti = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(1, 2, 1, 2));   // a2i a3r a2i a3r
        if (Inverse) {
            tr = _mm_xor_ps(tr, oddLanes);
        } else {
            ti = _mm_xor_ps(ti, oddLanes);
        }
        const __m128 lowR = _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 lowI = _mm_shuffle_ps(i1, i1, _MM_SHUFFLE(1, 0, 1, 0));
        _mm_store_ps(re + b, _mm_add_ps(lowR, _mm_xor_ps(tr, upperLanes)));
        _mm_store_ps(im + b, _mm_add_ps(lowI, _mm_xor_ps(ti, upperLanes)));
    }
}

template <bool Inverse>
void stagesSse2(float* re, float* im, std::size_t size, const float* twiddleCos, const float* twiddleSin) noexcept {
    firstTwoStagesSse2<Inverse>(re, im, size);
    for (std::size_t f = 4; f < size; f *= 2) {
        const float* wc = twiddleCos + (f - 1);
        const float* ws = twiddleSin + (f - 1);
        for (std::size_t g = 0; g < size; g += 2 * f) {
            float* r0 = re + g;
            float* i0 = im + g;
            float* r1 = r0 + f;
            float* i1 = i0 + f;
            for (std::size_t k = 0; k < f; k += 4) {
                const __m128 c = _mm_loadu_ps(wc + k);
                const __m128 s = _mm_loadu_ps(ws + k);
                const __m128 xr = _mm_load_ps(r1 + k);
                const __m128 xi = _mm_load_ps(i1 + k);
                __m128 tr;
                __m128 ti;
                if (Inverse) {
                    tr = _mm_add_ps(_mm_mul_ps(c, xr), _mm_mul_ps(s, xi));
                    ti = _mm_sub_ps(_mm_mul_ps(c, xi), _mm_mul_ps(s, xr));
                } else {
                    tr = _mm_sub_ps(_mm_mul_ps(c, xr), _mm_mul_ps(s, xi));
                    ti = _mm_add_ps(_mm_mul_ps(c, xi), _mm_mul_ps(s, xr));
                }
                const __m128 ar = _mm_load_ps(r0 + k);
                const __m128 ai = _mm_load_ps(i0 + k);
                _mm_store_ps(r1 + k, _mm_sub_ps(ar, tr));
                _mm_store_ps(i1 + k, _mm_sub_ps(ai, ti));
                _mm_store_ps(r0 + k, _mm_add_ps(ar, tr));
                _mm_store_ps(i0 + k, _mm_add_ps(ai, ti));
            }
        }
    }
}

} // namespace

void butterfliesScalar(float* re, float* im, std::size_t size, const float* twiddleCos, const float* twiddleSin,
                       bool inverse) noexcept {
    if (inverse) {
        scalarStages<true>(re, im, size, 1, twiddleCos, twiddleSin);
    } else {
        scalarStages<false>(re, im, size, 1, twiddleCos, twiddleSin);
    }
}

void butterfliesSse2(float* re, float* im, std::size_t size, const float* twiddleCos, const float* twiddleSin,
                     bool inverse) noexcept {
    if (size < 4) {
        butterfliesScalar(re, im, size, twiddleCos, twiddleSin, inverse);
    } else if (inverse) {
        stagesSse2<true>(re, im, size, twiddleCos, twiddleSin);
    } else {
        stagesSse2<false>(re, im, size, twiddleCos, twiddleSin);
    }
}

bool multiplyAddScalar(float* accumulator, const float* source, std::size_t count, float gain) noexcept {
    for (std::size_t i = 0; i < count; ++i) accumulator[i] = std::fma(gain, source[i], accumulator[i]);
    return allFinite(accumulator, count);
}

bool allFinite(const float* values, std::size_t count) noexcept {
    // A float is an infinity or a NaN exactly when all its exponent bits are set.
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(exponentBits));
    __m128i bad = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i bits = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), exponent);
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(bits, exponent));
    }
    bool finite = _mm_movemask_epi8(bad) == 0;
    for (; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        finite = finite && (bits & exponentBits) != exponentBits;
    }
    return finite;
}

} // namespace tovin::fft
