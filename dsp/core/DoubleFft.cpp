#include "dsp/core/DoubleFft.h"

#include "dsp/spectral/FftKernels.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tovin {

namespace {

#if defined(__SSE2__)
// (w[k], w[k], w[k + 1], w[k + 1]) for the real and the signed imaginary parts.
__attribute__((target("avx2"))) inline void twiddleAvx2(const double* wRe, const double* wIm, const __m256d& sign,
                                                        __m256d& wr, __m256d& wi) noexcept {
    wr = _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(wRe)), 0x50);
    wi = _mm256_xor_pd(_mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(wIm)), 0x50), sign);
}

__attribute__((target("avx2"))) inline void butterflyAvx2(__m256d& a, __m256d& b, const __m256d& wr,
                                                          const __m256d& wi) noexcept {
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(b, wr), _mm256_mul_pd(_mm256_permute_pd(b, 0x5), wi));
    b = _mm256_sub_pd(a, t);
    a = _mm256_add_pd(a, t);
}

// The stages after the first, two neighbouring butterflies per 256-bit register; the arithmetic
// of each is that of the SSE2 form (no FMA, so nothing is contracted). Only where
// fft::avx2Supported().
template <bool invert, std::size_t count>
__attribute__((target("avx2"))) void laterStagesAvx2(const std::array<double*, count>& xs, std::size_t n,
                                                     const double* twiddleRe, const double* twiddleIm,
                                                     std::size_t firstHalf) noexcept {
    const __m256d sign = invert ? _mm256_set_pd(-0.0, 0.0, -0.0, 0.0) : _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
    std::size_t half = firstHalf;
    for (; 2 * half < n; half *= 4) {
        const double* wRe = twiddleRe + half - 1;
        const double* wIm = twiddleIm + half - 1;
        const double* vRe = twiddleRe + 2 * half - 1;
        const double* vIm = twiddleIm + 2 * half - 1;
        for (std::size_t start = 0; start < n; start += 4 * half) {
            for (std::size_t k = 0; k < half; k += 2) {
                __m256d wr, wi, v0r, v0i, v1r, v1i;
                twiddleAvx2(wRe + k, wIm + k, sign, wr, wi);
                twiddleAvx2(vRe + k, vIm + k, sign, v0r, v0i);
                twiddleAvx2(vRe + k + half, vIm + k + half, sign, v1r, v1i);
                for (double* x : xs) {
                    double* p0 = x + 2 * (start + k);
                    double* p1 = p0 + 2 * half;
                    double* p2 = p1 + 2 * half;
                    double* p3 = p2 + 2 * half;
                    __m256d x0 = _mm256_loadu_pd(p0), x1 = _mm256_loadu_pd(p1);
                    __m256d x2 = _mm256_loadu_pd(p2), x3 = _mm256_loadu_pd(p3);
                    butterflyAvx2(x0, x1, wr, wi);
                    butterflyAvx2(x2, x3, wr, wi);
                    butterflyAvx2(x0, x2, v0r, v0i);
                    butterflyAvx2(x1, x3, v1r, v1i);
                    _mm256_storeu_pd(p0, x0);
                    _mm256_storeu_pd(p1, x1);
                    _mm256_storeu_pd(p2, x2);
                    _mm256_storeu_pd(p3, x3);
                }
            }
        }
    }
    if (half < n) {
        const double* wRe = twiddleRe + half - 1;
        const double* wIm = twiddleIm + half - 1;
        for (std::size_t k = 0; k < half; k += 2) {
            __m256d wr, wi;
            twiddleAvx2(wRe + k, wIm + k, sign, wr, wi);
            for (double* x : xs) {
                double* a = x + 2 * k;
                double* b = a + 2 * half;
                __m256d av = _mm256_loadu_pd(a), bv = _mm256_loadu_pd(b);
                butterflyAvx2(av, bv, wr, wi);
                _mm256_storeu_pd(a, av);
                _mm256_storeu_pd(b, bv);
            }
        }
    }
    _mm256_zeroupper();
}
#endif

} // namespace

DoubleFft::DoubleFft(std::size_t size, bool allowAvx2) : useAvx2(allowAvx2 && fft::avx2Supported()) {
    if (size < 2 || (size & (size - 1)) != 0) throw std::invalid_argument("DoubleFft size must be a power of two");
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
    transform<false, 1>({data.data()}, false);
    return true;
}

bool DoubleFft::forward(std::span<std::complex<double>> first, std::span<std::complex<double>> second) const noexcept {
    if (first.size() != size() || second.size() != size()) return false;
    transform<false, 2>({first.data(), second.data()}, false);
    return true;
}

bool DoubleFft::inverse(std::span<std::complex<double>> data) const noexcept {
    if (data.size() != size()) return false;
    transform<true, 1>({data.data()}, false);
    const double scale = 1.0 / static_cast<double>(size());
    for (auto& value : data) value *= scale;
    return true;
}

bool DoubleFft::forwardPermuted(std::span<std::complex<double>> first,
                                std::span<std::complex<double>> second) const noexcept {
    if (first.size() != size() || second.size() != size()) return false;
    transform<false, 2>({first.data(), second.data()}, true);
    return true;
}

bool DoubleFft::inversePermuted(std::span<std::complex<double>> data) const noexcept {
    if (data.size() != size()) return false;
    transform<true, 1>({data.data()}, true);
    const double scale = 1.0 / static_cast<double>(size());
    for (auto& value : data) value *= scale;
    return true;
}

template <bool invert, std::size_t count>
void DoubleFft::transform(std::array<std::complex<double>*, count> data, bool permuted) const noexcept {
    const std::size_t n = size();
    for (std::complex<double>* d : data) {
        if (!permuted) {
            for (const auto& [i, r] : swaps) std::swap(d[i], d[r]);
        }
    }

    // std::complex<double> is laid out as two doubles; plain arithmetic on them avoids
    // std::complex's inf/NaN recovery in operator*, which we do not want and which is slow.
    std::array<double*, count> xs;
    for (std::size_t c = 0; c < count; ++c) xs[c] = reinterpret_cast<double*>(data[c]);
#if defined(__SSE2__)
    // One complex value per SSE2 register. The butterfly rounds exactly as the scalar form below:
    // br = bRe wr - bIm wi is computed as bRe wr + (-(bIm wi)), bi = bRe wi + bIm wr as
    // bIm wr + bRe wi; negation and the order of a single addition's operands round alike.
    // The sign mask puts -wi in the real lane (the inverse runs with -wi, so it flips the other).
    const __m128d sign = invert ? _mm_set_pd(-0.0, 0.0) : _mm_set_pd(0.0, -0.0);
    struct Twiddle {
        __m128d wr, wi;
    };
    const auto twiddle = [sign](double wRe, double wIm) noexcept {
        return Twiddle{_mm_set1_pd(wRe), _mm_xor_pd(_mm_set1_pd(wIm), sign)};
    };
    const auto butterfly = [](__m128d& a, __m128d& b, const Twiddle& w) noexcept {
        const __m128d t = _mm_add_pd(_mm_mul_pd(b, w.wr), _mm_mul_pd(_mm_shuffle_pd(b, b, 1), w.wi));
        b = _mm_sub_pd(a, t);
        a = _mm_add_pd(a, t);
    };
    // Two stages per pass over the data, each value kept in a register between them: the same
    // butterflies in the same order per value, half the loads and stores. Several transforms
    // share each twiddle.
    if (useAvx2 && n >= 4) {
        // The first stage (one butterfly per block) on its own, the rest two butterflies wide.
        const Twiddle w = twiddle(twiddleRe[0], twiddleIm[0]);
        for (double* x : xs) {
            for (std::size_t start = 0; start < n; start += 2) {
                __m128d av = _mm_loadu_pd(x + 2 * start), bv = _mm_loadu_pd(x + 2 * start + 2);
                butterfly(av, bv, w);
                _mm_storeu_pd(x + 2 * start, av);
                _mm_storeu_pd(x + 2 * start + 2, bv);
            }
        }
        laterStagesAvx2<invert, count>(xs, n, twiddleRe.data(), twiddleIm.data(), 2);
        return;
    }
    std::size_t half = 1;
    for (; 2 * half < n; half *= 4) {
        const double* wRe = twiddleRe.data() + half - 1;
        const double* wIm = twiddleIm.data() + half - 1;
        const double* vRe = twiddleRe.data() + 2 * half - 1;
        const double* vIm = twiddleIm.data() + 2 * half - 1;
        for (std::size_t start = 0; start < n; start += 4 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                const Twiddle w = twiddle(wRe[k], wIm[k]);
                const Twiddle v0 = twiddle(vRe[k], vIm[k]);
                const Twiddle v1 = twiddle(vRe[k + half], vIm[k + half]);
                for (double* x : xs) {
                    double* p0 = x + 2 * (start + k);
                    double* p1 = p0 + 2 * half;
                    double* p2 = p1 + 2 * half;
                    double* p3 = p2 + 2 * half;
                    __m128d x0 = _mm_loadu_pd(p0), x1 = _mm_loadu_pd(p1);
                    __m128d x2 = _mm_loadu_pd(p2), x3 = _mm_loadu_pd(p3);
                    butterfly(x0, x1, w);
                    butterfly(x2, x3, w);
                    butterfly(x0, x2, v0);
                    butterfly(x1, x3, v1);
                    _mm_storeu_pd(p0, x0);
                    _mm_storeu_pd(p1, x1);
                    _mm_storeu_pd(p2, x2);
                    _mm_storeu_pd(p3, x3);
                }
            }
        }
    }
    if (half < n) {
        const double* wRe = twiddleRe.data() + half - 1;
        const double* wIm = twiddleIm.data() + half - 1;
        for (std::size_t k = 0; k < half; ++k) {
            const Twiddle w = twiddle(wRe[k], wIm[k]);
            for (double* x : xs) {
                double* a = x + 2 * k;
                double* b = a + 2 * half;
                __m128d av = _mm_loadu_pd(a), bv = _mm_loadu_pd(b);
                butterfly(av, bv, w);
                _mm_storeu_pd(a, av);
                _mm_storeu_pd(b, bv);
            }
        }
    }
#else
    for (double* x : xs) {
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
    }
#endif
}

} // namespace tovin
