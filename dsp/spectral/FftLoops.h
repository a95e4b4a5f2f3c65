#pragma once
// The bodies of the elementwise kernels of FftKernels.h (private to dsp/spectral), one per
// kernel over a lane type F (float, vmath::Float4 or vmath::Float8), in the manner of
// ResonanceLoops.h.

#include "dsp/spectral/VectorMath.h"

#include <cstddef>

namespace tovin::fft::loops {

// (a0, b0, a1, b1, ...) as two vectors: the lower lanes' pairs, then the upper ones'.
template <class F>
inline void interleave(F a, F b, F& low, F& high) noexcept {
    if constexpr (sizeof(F) == 16) {
        low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    } else {
        low = __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
        high = __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    }
}

// The even and the odd entries of (low, high): the inverse of interleave.
template <class F>
inline void deinterleave(F low, F high, F& even, F& odd) noexcept {
    if constexpr (sizeof(F) == 16) {
        even = __builtin_shufflevector(low, high, 0, 2, 4, 6);
        odd = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    } else {
        even = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
        odd = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
    }
}

template <class F>
inline constexpr std::size_t lanesOf = sizeof(F) / sizeof(float);

// (re, im) stored as interleaved pairs at p, for the lanes of one vector.
template <class F>
inline void storePairs(float* p, F re, F im) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        p[0] = re;
        p[1] = im;
    } else {
        F low;
        F high;
        interleave(re, im, low, high);
        vmath::store(p, low);
        vmath::store(p + lanesOf<F>, high);
    }
}

// The interleaved pairs at p split into a vector of real and one of imaginary parts.
template <class F>
inline void loadPairs(const float* p, F& re, F& im) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        re = p[0];
        im = p[1];
    } else {
        deinterleave(vmath::load<F>(p), vmath::load<F>(p + lanesOf<F>), re, im);
    }
}

// spectrum[k] = (ln values[k], 0) for the lanes at k.
struct LogToSpectrum {
    const float* values;
    float* spectrum; // interleaved pairs
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        storePairs(spectrum + 2 * k, vmath::log(vmath::load<F>(values + k)), F{});
    }
};

// spectrum[k] = magnitude[k] * (cos p, sin p), p = spectrum[k].imag().
struct PolarFromPhase {
    const float* magnitude;
    float* spectrum; // interleaved pairs
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        F unused;
        F phase;
        loadPairs(spectrum + 2 * k, unused, phase);
        F sine;
        F cosine;
        vmath::sinCos(phase, sine, cosine);
        const F m = vmath::load<F>(magnitude + k);
        storePairs(spectrum + 2 * k, m * cosine, m * sine);
    }
};

// The lanes in the opposite order: the mirror bins half - k, read as one vector.
template <class F>
inline F reversed(F v) noexcept {
    if constexpr (sizeof(F) == 16) {
        return __builtin_shufflevector(v, v, 3, 2, 1, 0);
    } else if constexpr (sizeof(F) == 32) {
        return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    } else {
        return v;
    }
}

// spectrum[k] = (re[k], im[k]) * factor for the lanes at k.
struct JoinComplex {
    const float* re;
    const float* im;
    float* spectrum; // interleaved pairs
    float factor;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        storePairs(spectrum + 2 * k, vmath::load<F>(re + k) * factor, vmath::load<F>(im + k) * factor);
    }
};

// Bins k = j + 1 of the spectrum X of N = 2 half real samples from the half-size transform z of
// their pairs x[2m] + i x[2m + 1]: with z's even part h = z[k] + conj z[half - k] and odd part
// g = (z[k] - conj z[half - k]) / i, X[k] = (h + w^k g) / 2, w^k = e^(-i pi k / half) from
// (cosK, sinK). Plain products and sums, so every width rounds alike.
struct SpectrumFromPairs {
    const float* zRe;
    const float* zIm;
    const float* cosK;
    const float* sinK;
    std::size_t half;
    float* spectrum; // interleaved pairs
    template <class F>
    void operator()(std::size_t j, F) const noexcept {
        const std::size_t k = j + 1;
        const std::size_t mirror = half - k - (lanesOf<F> - 1);
        const F zr = vmath::load<F>(zRe + k);
        const F zi = vmath::load<F>(zIm + k);
        const F mr = reversed(vmath::load<F>(zRe + mirror));
        const F mi = reversed(vmath::load<F>(zIm + mirror));
        const F c = vmath::load<F>(cosK + k);
        const F s = vmath::load<F>(sinK + k);
        const F hr = zr + mr;
        const F hi = zi - mi;
        const F gr = zi + mi;
        const F gi = mr - zr;
        storePairs(spectrum + 2 * k, (hr + (c * gr - s * gi)) * 0.5f, (hi + (c * gi + s * gr)) * 0.5f);
    }
};

// The inverse step: from bins k = j + 1 and half - k of X, z[k] = a + i w^-k b with
// a = X[k] + conj X[half - k] and b = X[k] - conj X[half - k], which is twice the half-size
// spectrum whose inverse transform gives the pairs of x.
struct PairsFromSpectrum {
    const float* spectrum; // interleaved pairs
    const float* cosK;
    const float* sinK;
    std::size_t half;
    float* zRe;
    float* zIm;
    template <class F>
    void operator()(std::size_t j, F) const noexcept {
        const std::size_t k = j + 1;
        const std::size_t mirror = half - k - (lanesOf<F> - 1);
        F xr;
        F xi;
        F mr;
        F mi;
        loadPairs(spectrum + 2 * k, xr, xi);
        loadPairs(spectrum + 2 * mirror, mr, mi);
        mr = reversed(mr);
        mi = reversed(mi);
        const F c = vmath::load<F>(cosK + k);
        const F s = vmath::load<F>(sinK + k);
        const F ar = xr + mr;
        const F ai = xi - mi;
        const F br = xr - mr;
        const F bi = xi + mi;
        vmath::store(zRe + k, ar - (c * bi - s * br));
        vmath::store(zIm + k, ai + (c * br + s * bi));
    }
};

// Runs body over count entries with F (vmath::Float4 or Float8) and then one by one.
template <class F, class Body>
inline void run(std::size_t count, const Body& body) noexcept {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) body(k, F{});
    for (; k < count; ++k) body(k, float{});
}

} // namespace tovin::fft::loops
