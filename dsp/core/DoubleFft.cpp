#include "dsp/core/DoubleFft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovin {

DoubleFft::DoubleFft(std::size_t size) {
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument("DoubleFft size must be a power of two");
    twiddleRe.resize(size - 1);
    twiddleIm.resize(size - 1);
    for (std::size_t half = 1; half < size; half *= 2) {
        for (std::size_t k = 0; k < half; ++k) {
            // Each twiddle from its own angle, not by repeated rotation, so errors do not accumulate.
            const double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half);
            twiddleRe[half - 1 + k] = std::cos(angle);
            twiddleIm[half - 1 + k] = std::sin(angle);
        }
    }
    reversed.resize(size);
    int bits = 0;
    while ((std::size_t{1} << bits) < size) ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
        reversed[i] = r;
        if (i < r) swaps.push_back({i, r});
    }
}

bool DoubleFft::forward(std::span<std::complex<double>> data) const noexcept {
    if (data.size() != size()) return false;
    transform<false>(data);
    return true;
}

bool DoubleFft::inverse(std::span<std::complex<double>> data) const noexcept {
    if (data.size() != size()) return false;
    transform<true>(data);
    const double scale = 1.0 / static_cast<double>(size());
    for (auto& value : data) value *= scale;
    return true;
}

template <bool invert>
void DoubleFft::transform(std::span<std::complex<double>> data) const noexcept {
    const std::size_t n = data.size();
    for (const auto& [i, r] : swaps) std::swap(data[i], data[r]);

    // std::complex<double> is laid out as two doubles; plain arithmetic on them avoids
    // std::complex's inf/NaN recovery in operator*, which we do not want and which is slow.
    double* x = reinterpret_cast<double*>(data.data());
#if defined(__SSE2__)
    // One complex value per SSE2 register. The butterfly rounds exactly as the scalar form below:
    // br = bRe wr - bIm wi is computed as bRe wr + (-(bIm wi)), bi = bRe wi + bIm wr as
    // bIm wr + bRe wi; negation and the order of a single addition's operands round alike.
    // The sign mask puts -wi in the real lane (the inverse runs with -wi, so it flips the other).
    const __m128d sign = invert ? _mm_set_pd(-0.0, 0.0) : _mm_set_pd(0.0, -0.0);
    const auto butterfly = [sign](__m128d& a, __m128d& b, double wRe, double wIm) noexcept {
        const __m128d wr = _mm_set1_pd(wRe);
        const __m128d wi = _mm_xor_pd(_mm_set1_pd(wIm), sign);
        const __m128d t = _mm_add_pd(_mm_mul_pd(b, wr), _mm_mul_pd(_mm_shuffle_pd(b, b, 1), wi));
        b = _mm_sub_pd(a, t);
        a = _mm_add_pd(a, t);
    };
    // Two stages per pass over the data, each value kept in a register between them: the same
    // butterflies in the same order per value, half the loads and stores.
    std::size_t half = 1;
    for (; 2 * half < n; half *= 4) {
        const double* wRe = twiddleRe.data() + half - 1;
        const double* wIm = twiddleIm.data() + half - 1;
        const double* vRe = twiddleRe.data() + 2 * half - 1;
        const double* vIm = twiddleIm.data() + 2 * half - 1;
        for (std::size_t start = 0; start < n; start += 4 * half) {
            double* p = x + 2 * start;
            for (std::size_t k = 0; k < half; ++k) {
                double* p0 = p + 2 * k;
                double* p1 = p0 + 2 * half;
                double* p2 = p1 + 2 * half;
                double* p3 = p2 + 2 * half;
                __m128d x0 = _mm_loadu_pd(p0), x1 = _mm_loadu_pd(p1);
                __m128d x2 = _mm_loadu_pd(p2), x3 = _mm_loadu_pd(p3);
                butterfly(x0, x1, wRe[k], wIm[k]);
                butterfly(x2, x3, wRe[k], wIm[k]);
                butterfly(x0, x2, vRe[k], vIm[k]);
                butterfly(x1, x3, vRe[k + half], vIm[k + half]);
                _mm_storeu_pd(p0, x0);
                _mm_storeu_pd(p1, x1);
                _mm_storeu_pd(p2, x2);
                _mm_storeu_pd(p3, x3);
            }
        }
    }
    if (half < n) {
        const double* wRe = twiddleRe.data() + half - 1;
        const double* wIm = twiddleIm.data() + half - 1;
        double* a = x;
        double* b = x + 2 * half;
        for (std::size_t k = 0; k < half; ++k) {
            __m128d av = _mm_loadu_pd(a + 2 * k), bv = _mm_loadu_pd(b + 2 * k);
            butterfly(av, bv, wRe[k], wIm[k]);
            _mm_storeu_pd(a + 2 * k, av);
            _mm_storeu_pd(b + 2 * k, bv);
        }
    }
#else
    for (std::size_t half = 1; half < n; half *= 2) {
        const double* wRe = twiddleRe.data() + half - 1;
        const double* wIm = twiddleIm.data() + half - 1;
        for (std::size_t start = 0; start < n; start += 2 * half) {
            double* a = x + 2 * start;
            double* b = x + 2 * (start + half);
            for (std::size_t k = 0; k < half; ++k) {
                const double wr = wRe[k];
                const double wi = invert ? -wIm[k] : wIm[k];
                const double br = b[2 * k] * wr - b[2 * k + 1] * wi;
                const double bi = b[2 * k] * wi + b[2 * k + 1] * wr;
                const double ar = a[2 * k];
                const double ai = a[2 * k + 1];
                b[2 * k] = ar - br;
                b[2 * k + 1] = ai - bi;
                a[2 * k] = ar + br;
                a[2 * k + 1] = ai + bi;
            }
        }
    }
#endif
}

} // namespace tovin
