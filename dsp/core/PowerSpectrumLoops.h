#pragma once
// The automatic amount's per-analysis loops around its transform, written once over a lane type
// (private to dsp/core): AutoAmountAnalyzer.cpp runs them two doubles per vector,
// PowerSpectrumLoopsAvx2.cpp four. Every value sees the same products and sums in the same order
// at either width, so the bits do not depend on it.

#include "dsp/simd/Lanes.h"

#include <cstddef>

namespace tovin::powerSpectrumLoops {

using simd::Double2;
using simd::Double4;

struct Frame {
    const double* left;
    const double* right;
    const double* window;
    double* windowedLeft;
    double* windowedRight;
    std::size_t length; // a multiple of 4
};

// The mirror bins read as one vector: lanes in the opposite order.
template <class V>
inline V reversed(V v) noexcept {
    if constexpr (simd::lanes<V> == 1) {
        return v;
    } else if constexpr (simd::lanes<V> == 2) {
        return __builtin_shufflevector(v, v, 1, 0);
    } else {
        return __builtin_shufflevector(v, v, 3, 2, 1, 0);
    }
}

// Both channels windowed; returns the windowed energy, summed in four interleaved sums (sum j
// takes the samples i = j mod 4) added as (s0 + s1) + (s2 + s3).
template <class V>
inline double windowFrame(const Frame& f) noexcept {
    constexpr std::size_t L = simd::lanes<V>;
    constexpr std::size_t sums = 4 / L;
    V energy[sums] = {};
    for (std::size_t i = 0; i < f.length; i += 4) {
        for (std::size_t j = 0; j < sums; ++j) {
            const std::size_t at = i + j * L;
            const V w = simd::load<V>(f.window + at);
            const V l = simd::load<V>(f.left + at) * w;
            const V r = simd::load<V>(f.right + at) * w;
            simd::store(f.windowedLeft + at, l);
            simd::store(f.windowedRight + at, r);
            energy[j] += l * l + r * r;
        }
    }
    double s[4];
    for (std::size_t j = 0; j < sums; ++j) simd::store(s + j * L, energy[j]);
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// power[k] = (|Z[k]|^2 + |Z[N - k]|^2) / 4 for k = 1 .. bins - 1, from the N-point transform Z of
// left + i right: the two channels' summed power.
template <class V>
inline void powerFromTransform(const double* re, const double* im, std::size_t n, std::size_t bins,
                               double* power) noexcept {
    constexpr std::size_t L = simd::lanes<V>;
    std::size_t k = 1;
    for (; k + L <= bins; k += L) {
        const std::size_t mirror = n - k - (L - 1);
        const V r = simd::load<V>(re + k);
        const V i = simd::load<V>(im + k);
        const V mr = reversed(simd::load<V>(re + mirror));
        const V mi = reversed(simd::load<V>(im + mirror));
        simd::store(power + k, simd::splat<V>(0.25) * ((r * r + i * i) + (mr * mr + mi * mi)));
    }
    for (; k < bins; ++k) {
        power[k] = 0.25 * ((re[k] * re[k] + im[k] * im[k]) + (re[n - k] * re[n - k] + im[n - k] * im[n - k]));
    }
}

// The wide forms (PowerSpectrumLoopsAvx2.cpp), only where cpu::hasAvx2().
double windowFrameWide(const Frame& f) noexcept;
void powerFromTransformWide(const double* re, const double* im, std::size_t n, std::size_t bins,
                            double* power) noexcept;

} // namespace tovin::powerSpectrumLoops
