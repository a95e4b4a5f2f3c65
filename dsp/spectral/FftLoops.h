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

// spectrum[k] = (ln values[k], 0) for the lanes at k.
struct LogToSpectrum {
    const float* values;
    float* spectrum; // interleaved pairs
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        const F y = vmath::log(vmath::load<F>(values + k));
        if constexpr (std::is_same_v<F, float>) {
            spectrum[2 * k] = y;
            spectrum[2 * k + 1] = 0.0f;
        } else {
            F low;
            F high;
            interleave(y, F{}, low, high);
            vmath::store(spectrum + 2 * k, low);
            vmath::store(spectrum + 2 * k + lanesOf<F>, high);
        }
    }
};

// spectrum[k] = magnitude[k] * (cos p, sin p), p = spectrum[k].imag().
struct PolarFromPhase {
    const float* magnitude;
    float* spectrum; // interleaved pairs
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        if constexpr (std::is_same_v<F, float>) {
            float sine;
            float cosine;
            vmath::sinCos(spectrum[2 * k + 1], sine, cosine);
            spectrum[2 * k] = magnitude[k] * cosine;
            spectrum[2 * k + 1] = magnitude[k] * sine;
        } else {
            F unused;
            F phase;
            deinterleave(vmath::load<F>(spectrum + 2 * k), vmath::load<F>(spectrum + 2 * k + lanesOf<F>), unused,
                         phase);
            F sine;
            F cosine;
            vmath::sinCos(phase, sine, cosine);
            const F m = vmath::load<F>(magnitude + k);
            F low;
            F high;
            interleave(m * cosine, m * sine, low, high);
            vmath::store(spectrum + 2 * k, low);
            vmath::store(spectrum + 2 * k + lanesOf<F>, high);
        }
    }
};

// spectrum[k] = (re[k], im[k]) for the lanes at k.
struct JoinComplex {
    const float* re;
    const float* im;
    float* spectrum; // interleaved pairs
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        if constexpr (std::is_same_v<F, float>) {
            spectrum[2 * k] = re[k];
            spectrum[2 * k + 1] = im[k];
        } else {
            F low;
            F high;
            interleave(vmath::load<F>(re + k), vmath::load<F>(im + k), low, high);
            vmath::store(spectrum + 2 * k, low);
            vmath::store(spectrum + 2 * k + lanesOf<F>, high);
        }
    }
};

// destination[k] = source[k] * factor for the lanes at k.
struct ScaledCopy {
    const float* source;
    float* destination;
    float factor;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        vmath::store(destination + k, vmath::load<F>(source + k) * factor);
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
