#include "dsp/core/DoubleFft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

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
    for (std::size_t i = 0; i < n; ++i)
        if (i < reversed[i]) std::swap(data[i], data[reversed[i]]);

    // std::complex<double> is laid out as two doubles; plain arithmetic on them avoids
    // std::complex's inf/NaN recovery in operator*, which we do not want and which is slow.
    double* x = reinterpret_cast<double*>(data.data());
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

} // namespace tovin
