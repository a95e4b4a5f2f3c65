/*
 * Computes bin magnitudes and elementwise multiply-adds, taking the wide form when the processor
 * supports it and otherwise 16-byte steps with a scalar tail. Both kernels compare lengths before
 * touching an element, so a mismatch returns false with the output unchanged, and empty spans
 * succeed without work.
 */
#include "dsp/spectral/VectorKernels.h"

#include "dsp/simd/Width.h"
#include "dsp/spectral/VectorMath.h"

#include <cmath>
#include <cstddef>

#include <immintrin.h>

namespace tovin {

bool vectorMagnitudeKernel(std::span<const std::complex<float>> in, std::span<float> out, void*) noexcept {
    if (in.size() != out.size()) return false;
    const auto* values = reinterpret_cast<const float*>(in.data());
    float* result = out.data();
    const std::size_t count = in.size();
    if (simd::widest() == simd::Width::wide) {
        vectorKernels::magnitudeWide(values, result, count);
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
        // The unpacks gather (re0², re1²) and (im0², im1²), so one addition gives both sums in bin
        // order: bins 3+4i and 6+8i give 25 and 100, with roots 5 and 10.
        const __m128d sums = _mm_add_pd(_mm_unpacklo_pd(s0, s1), _mm_unpackhi_pd(s0, s1));
        const __m128 roots = _mm_cvtpd_ps(_mm_sqrt_pd(sums));
        // Only the two low floats hold results; storing just those keeps the last step from
        // writing past result.
        _mm_storel_pi(reinterpret_cast<__m64*>(result + i), roots);
    }
    for (; i < count; ++i) {
        const double re = values[2 * i];
        const double im = values[2 * i + 1];
        result[i] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    return true;
}

bool vectorMultiplyAddKernel(std::span<const float> a, std::span<const float> b, std::span<float> c, void*) noexcept {
    if (a.size() != b.size() || a.size() != c.size()) return false;
    const float* x = a.data();
    const float* y = b.data();
    float* z = c.data();
    if (simd::widest() == simd::Width::wide) {
        vectorKernels::multiplyAddWide(x, y, z, a.size());
        return true;
    }
    // lanes matters only for its type, which picks the four-lane or one-float overloads: 6
    // elements run as Float4 at 0, then as float at 4 and 5.
    vmath::forEachBin(a.size(), [&](std::size_t i, auto lanes) noexcept {
        using F = decltype(lanes);
        vmath::store(z + i,
                     vmath::fusedMultiplyAdd(vmath::load<F>(x + i), vmath::load<F>(y + i), vmath::load<F>(z + i)));
    });
    return true;
}

} // namespace tovin
