// The wide forms of the engine's two elementwise kernels (compiled for AVX2 with FMA, as every
// *Avx2.cpp).

#include "dsp/spectral/VectorKernels.h"

#include <cmath>
#include <cstddef>

#include <immintrin.h>

namespace tovin::vectorKernels {

// Four bins per step: the squares summed and rooted in double precision, where the square root
// rounds correctly just as in the two-bin form, so the same bits.
__attribute__((flatten)) void magnitudeWide(const float* values, float* result, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d first = _mm256_cvtps_pd(_mm_loadu_ps(values + 2 * i));      // re0 im0 re1 im1
        const __m256d second = _mm256_cvtps_pd(_mm_loadu_ps(values + 2 * i + 4)); // re2 im2 re3 im3
        const __m256d s0 = _mm256_mul_pd(first, first);
        const __m256d s1 = _mm256_mul_pd(second, second);
        // (re0² + im0², re2² + im2², re1² + im1², re3² + im3²) back into bin order.
        const __m256d sums = _mm256_permute4x64_pd(_mm256_hadd_pd(s0, s1), 0xd8);
        _mm_storeu_ps(result + i, _mm256_cvtpd_ps(_mm256_sqrt_pd(sums)));
    }
    for (; i < count; ++i) {
        const double re = values[2 * i];
        const double im = values[2 * i + 1];
        result[i] = static_cast<float>(std::sqrt(re * re + im * im));
    }
}

// The processor's FMA, where it has one, rounds exactly as the emulation in VectorKernels.cpp.
__attribute__((flatten)) void multiplyAddWide(const float* x, const float* y, float* z, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(z + i,
                         _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i), _mm256_loadu_ps(z + i)));
    }
    for (; i < count; ++i) z[i] = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(x[i]), _mm_set_ss(y[i]), _mm_set_ss(z[i])));
}

} // namespace tovin::vectorKernels
