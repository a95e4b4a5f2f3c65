// The 8-lane butterflies. Only these functions are compiled for AVX2 and FMA, so the rest of the
// program keeps the SSE2 baseline and runs on any x86-64 processor.
#include "dsp/spectral/FftKernels.h"

#include <cstdint>
#include <immintrin.h>



namespace tovin::fft {
namespace {

__attribute__((target("avx2,fma"))) inline __m256 signMask8(std::uint32_t laneBits) noexcept {
    alignas(32) std::int32_t lanes[8];
    for (int l = 0; l < 8; ++l) lanes[l] = (laneBits >> l) & 1u ? INT32_MIN : 0;
    return _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes)));
}

// Half-spans 1, 2 and 4 inside each block of eight. Half-spans 1 and 2 have the twiddles (1, 0)
// and (0, -+1) and reduce to signed additions in each 128-bit half; half-span 4 uses the table.
template <bool Inverse>
__attribute__((target("avx2,fma"))) void firstThreeStagesAvx2(float* re, float* im, std::size_t size, const float* twiddleCos,
                                     const float* twiddleSin) noexcept {
    const __m256 oddLanes = signMask8(0b10101010u);
    const __m256 upperPairs = signMask8(0b11001100u);
    const __m256 upperHalf = signMask8(0b11110000u);
    const __m256 c4 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(twiddleCos + 3));
    const __m256 s4 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(twiddleSin + 3));
    for (std::size_t b = 0; b < size; b += 8) {
        const __m256 r = _mm256_load_ps(re + b);
        const __m256 i = _mm256_load_ps(im + b);
        const __m256 r1 = _mm256_add_ps(_mm256_moveldup_ps(r), _mm256_xor_ps(_mm256_movehdup_ps(r), oddLanes));
        const __m256 i1 = _mm256_add_ps(_mm256_moveldup_ps(i), _mm256_xor_ps(_mm256_movehdup_ps(i), oddLanes));

        const __m256 upper = _mm256_shuffle_ps(r1, i1, _MM_SHUFFLE(3, 2, 3, 2));
        __m256 tr = _mm256_shuffle_ps(upper, upper, _MM_SHUFFLE(3, 0, 3, 0));
        __m256 ti = _mm256_shuffle_ps(upper, upper, _MM_SHUFFLE(1, 2, 1, 2));
        if (Inverse) {
            tr = _mm256_xor_ps(tr, oddLanes);
        } else {
            ti = _mm256_xor_ps(ti, oddLanes);
        }
        const __m256 r2 = _mm256_add_ps(_mm256_shuffle_ps(r1, r1, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_xor_ps(tr, upperPairs));
        const __m256 i2 = _mm256_add_ps(_mm256_shuffle_ps(i1, i1, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_xor_ps(ti, upperPairs));

        const __m256 lowR = _mm256_permute2f128_ps(r2, r2, 0x00);
        const __m256 lowI = _mm256_permute2f128_ps(i2, i2, 0x00);
        const __m256 highR = _mm256_permute2f128_ps(r2, r2, 0x11);
        const __m256 highI = _mm256_permute2f128_ps(i2, i2, 0x11);
        __m256 t4r;
        __m256 t4i;
        if (Inverse) {
            t4r = _mm256_fmadd_ps(c4, highR, _mm256_mul_ps(s4, highI));
            t4i = _mm256_fmsub_ps(c4, highI, _mm256_mul_ps(s4, highR));
        } else {
            t4r = _mm256_fmsub_ps(c4, highR, _mm256_mul_ps(s4, highI));
            t4i = _mm256_fmadd_ps(c4, highI, _mm256_mul_ps(s4, highR));
        }
        _mm256_store_ps(re + b, _mm256_add_ps(lowR, _mm256_xor_ps(t4r, upperHalf)));
        _mm256_store_ps(im + b, _mm256_add_ps(lowI, _mm256_xor_ps(t4i, upperHalf)));
    }
}

template <bool Inverse>
__attribute__((target("avx2,fma"))) void stagesAvx2(float* re, float* im, std::size_t size, const float* twiddleCos,
                           const float* twiddleSin) noexcept {
    firstThreeStagesAvx2<Inverse>(re, im, size, twiddleCos, twiddleSin);
    for (std::size_t f = 8; f < size; f *= 2) {
        const float* wc = twiddleCos + (f - 1);
        const float* ws = twiddleSin + (f - 1);
        for (std::size_t g = 0; g < size; g += 2 * f) {
            float* r0 = re + g;
            float* i0 = im + g;
            float* r1 = r0 + f;
            float* i1 = i0 + f;
            for (std::size_t k = 0; k < f; k += 8) {
                const __m256 c = _mm256_loadu_ps(wc + k);
                const __m256 s = _mm256_loadu_ps(ws + k);
                const __m256 xr = _mm256_load_ps(r1 + k);
                const __m256 xi = _mm256_load_ps(i1 + k);
                __m256 tr;
                __m256 ti;
                if (Inverse) {
                    tr = _mm256_fmadd_ps(c, xr, _mm256_mul_ps(s, xi));
                    ti = _mm256_fmsub_ps(c, xi, _mm256_mul_ps(s, xr));
                } else {
                    tr = _mm256_fmsub_ps(c, xr, _mm256_mul_ps(s, xi));
                    ti = _mm256_fmadd_ps(c, xi, _mm256_mul_ps(s, xr));
                }
                const __m256 ar = _mm256_load_ps(r0 + k);
                const __m256 ai = _mm256_load_ps(i0 + k);
                _mm256_store_ps(r1 + k, _mm256_sub_ps(ar, tr));
                _mm256_store_ps(i1 + k, _mm256_sub_ps(ai, ti));
                _mm256_store_ps(r0 + k, _mm256_add_ps(ar, tr));
                _mm256_store_ps(i0 + k, _mm256_add_ps(ai, ti));
            }
        }
    }
}

} // namespace

void butterfliesAvx2(float* re, float* im, std::size_t size, const float* twiddleCos, const float* twiddleSin,
                     bool inverse) noexcept {
    if (size < 8) {
        butterfliesSse2(re, im, size, twiddleCos, twiddleSin, inverse);
    } else if (inverse) {
        stagesAvx2<true>(re, im, size, twiddleCos, twiddleSin);
    } else {
        stagesAvx2<false>(re, im, size, twiddleCos, twiddleSin);
    }
}

__attribute__((target("avx2,fma"))) bool multiplyAddAvx2(float* accumulator, const float* source,
                                                          std::size_t count, float gain) noexcept {
    const __m256 g = _mm256_set1_ps(gain);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 sum = _mm256_fmadd_ps(g, _mm256_loadu_ps(source + i), _mm256_loadu_ps(accumulator + i));
        _mm256_storeu_ps(accumulator + i, sum);
    }
    for (; i < count; ++i) accumulator[i] = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(gain), _mm_set_ss(source[i]), _mm_set_ss(accumulator[i])));
    return allFinite(accumulator, count);
}

bool avx2Supported() noexcept {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return supported;
}

} // namespace tovin::fft
