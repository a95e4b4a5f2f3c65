#pragma once
// The engine's two per-bin passes around the filter design, written once over a lane type
// (private to dsp/spectral): SpectralEngine.cpp runs them four floats per vector,
// FilterLoopsAvx2.cpp eight. Each value is the same products and sums at either width, so the
// bits do not depend on it.

#include "dsp/simd/Lanes.h"

#include <complex>
#include <cstddef>

namespace tovin::filterLoops {

using simd::Float4;
using simd::Float8;

// x * 0 is 0 for every finite x and NaN otherwise, so a sum of such products tells whether all
// values were finite while they are still in registers.
template <class F>
inline bool allZero(F marks) noexcept {
    if constexpr (simd::lanes<F> == 1) {
        return marks == 0.0f;
    } else {
        for (std::size_t j = 0; j < simd::lanes<F>; ++j)
            if (marks[j] != 0.0f) return false;
        return true;
    }
}

// t[k] = unity + g * gain[k]; false if any t is not finite.
template <class F>
inline bool filterCurve(const float* gain, float unity, float g, float* t, std::size_t bins) noexcept {
    constexpr std::size_t L = simd::lanes<F>;
    const F u = simd::splat<F>(unity);
    const F gv = simd::splat<F>(g);
    F marks{};
    float tailMark = 0.0f;
    std::size_t k = 0;
    for (; k + L <= bins; k += L) {
        const F v = u + gv * simd::load<F>(gain + k);
        simd::store(t + k, v);
        marks += v * 0.0f;
    }
    for (; k < bins; ++k) {
        t[k] = unity + g * gain[k];
        tailMark += t[k] * 0.0f;
    }
    return allZero(marks) && tailMark == 0.0f;
}

// y[k] = x[k] h[k] on the float pairs (std::complex's product checks for NaN/inf and does not
// vectorise); false if any part is not finite. Half a vector's lanes of bins per step: re = xr hr
// - xi hi and im = xi hr + xr hi, the same products and sums as written one bin at a time.
template <class F>
inline bool filterSpectrum(const std::complex<float>* xIn, const std::complex<float>* hIn, std::complex<float>* yOut,
                           std::size_t bins) noexcept {
    constexpr std::size_t L = simd::lanes<F>;
    const auto* x = reinterpret_cast<const float*>(xIn);
    const auto* h = reinterpret_cast<const float*>(hIn);
    auto* y = reinterpret_cast<float*>(yOut);
    F signs;
    for (std::size_t j = 0; j < L; ++j) signs[j] = j % 2 == 0 ? -1.0f : 1.0f;
    F marks{};
    float tailMark = 0.0f;
    std::size_t k = 0;
    for (; k + L / 2 <= bins; k += L / 2) {
        const F xv = simd::load<F>(x + 2 * k);
        const F hv = simd::load<F>(h + 2 * k);
        F hr, hi, swapped;
        if constexpr (L == 4) {
            hr = __builtin_shufflevector(hv, hv, 0, 0, 2, 2);
            hi = __builtin_shufflevector(hv, hv, 1, 1, 3, 3);
            swapped = __builtin_shufflevector(xv, xv, 1, 0, 3, 2);
        } else {
            hr = __builtin_shufflevector(hv, hv, 0, 0, 2, 2, 4, 4, 6, 6);
            hi = __builtin_shufflevector(hv, hv, 1, 1, 3, 3, 5, 5, 7, 7);
            swapped = __builtin_shufflevector(xv, xv, 1, 0, 3, 2, 5, 4, 7, 6);
        }
        const F v = xv * hr + signs * (swapped * hi);
        simd::store(y + 2 * k, v);
        marks += v * 0.0f;
    }
    for (; k < bins; ++k) {
        const float xr = x[2 * k], xi = x[2 * k + 1], hr = h[2 * k], hi = h[2 * k + 1];
        y[2 * k] = xr * hr - xi * hi;
        y[2 * k + 1] = xr * hi + xi * hr;
        tailMark += y[2 * k] * 0.0f + y[2 * k + 1] * 0.0f;
    }
    return allZero(marks) && tailMark == 0.0f;
}

// The wide forms (FilterLoopsAvx2.cpp), only where simd::widest() is wide.
bool filterCurveWide(const float* gain, float unity, float g, float* t, std::size_t bins) noexcept;
bool filterSpectrumWide(const std::complex<float>* x, const std::complex<float>* h, std::complex<float>* y,
                        std::size_t bins) noexcept;

} // namespace tovin::filterLoops
