#include "dsp/spectral/VectorKernels.h"

#include "dsp/spectral/CpuFeatures.h"
#include "dsp/spectral/VectorMath.h"

#include <cmath>
#include <cstddef>

#include <immintrin.h>

namespace tovin {

namespace {

// Four bins per step: the squares summed and rooted in double precision, where the square root
// rounds correctly just as in the two-bin form, so the same bits.
__attribute__((target("avx2"))) void magnitudeWide(const float* values, float* result, std::size_t count) noexcept {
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

} // namespace

bool vectorMagnitudeKernel(std::span<const std::complex<float>> in, std::span<float> out, void*) noexcept {
    if (in.size() != out.size()) return false;
    const auto* values = reinterpret_cast<const float*>(in.data());
    float* result = out.data();
    const std::size_t count = in.size();
    if (cpu::hasAvx2()) {
        magnitudeWide(values, result, count);
        return true;
    }
    std::size_t i = 0;
    // Two bins per step: (re, im, re, im) widened to double, squared, pairs summed, square root.
    for (; i + 2 <= count; i += 2) {
        const __m128 pair = _mm_loadu_ps(values + 2 * i);
        const __m128d first = _mm_cvtps_pd(pair);                       // re0, im0
        const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(pair, pair)); // re1, im1
        const __m128d s0 = _mm_mul_pd(first, first);
        const __m128d s1 = _mm_mul_pd(second, second);
        const __m128d sums = _mm_add_pd(_mm_unpacklo_pd(s0, s1), _mm_unpackhi_pd(s0, s1));
        const __m128 roots = _mm_cvtpd_ps(_mm_sqrt_pd(sums));
        _mm_storel_pi(reinterpret_cast<__m64*>(result + i), roots);
    }
    for (; i < count; ++i) {
        const double re = values[2 * i];
        const double im = values[2 * i + 1];
        result[i] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    return true;
}

namespace {

// The processor's FMA, where it has one, rounds exactly as the emulation below.
__attribute__((target("avx2,fma"))) void multiplyAddWide(const float* x, const float* y, float* z,
                                                         std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(z + i,
                         _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i), _mm256_loadu_ps(z + i)));
    }
    for (; i < count; ++i) z[i] = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(x[i]), _mm_set_ss(y[i]), _mm_set_ss(z[i])));
}

} // namespace

bool vectorMultiplyAddKernel(std::span<const float> a, std::span<const float> b, std::span<float> c, void*) noexcept {
    if (a.size() != b.size() || a.size() != c.size()) return false;
    const float* x = a.data();
    const float* y = b.data();
    float* z = c.data();
    if (cpu::hasAvx2()) {
        multiplyAddWide(x, y, z, a.size());
        return true;
    }
    vmath::forEachBin(a.size(), [&](std::size_t i, auto lanes) noexcept {
        using F = decltype(lanes);
        vmath::store(z + i,
                     vmath::fusedMultiplyAdd(vmath::load<F>(x + i), vmath::load<F>(y + i), vmath::load<F>(z + i)));
    });
    return true;
}

} // namespace tovin
