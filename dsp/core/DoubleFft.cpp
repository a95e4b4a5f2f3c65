#include "dsp/core/DoubleFft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace tovin {

DoubleFft::DoubleFft(std::size_t size) {
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument("DoubleFft size must be a power of two");
    twiddles.resize(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k) {
        // Each twiddle from its own angle, not by repeated rotation, so errors do not accumulate.
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        twiddles[k] = {std::cos(angle), std::sin(angle)};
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
    transform(data, false);
    return true;
}

bool DoubleFft::inverse(std::span<std::complex<double>> data) const noexcept {
    if (data.size() != size()) return false;
    transform(data, true);
    const double scale = 1.0 / static_cast<double>(size());
    for (auto& value : data) value *= scale;
    return true;
}

void DoubleFft::transform(std::span<std::complex<double>> data, bool invert) const noexcept {
    const std::size_t n = data.size();
    for (std::size_t i = 0; i < n; ++i)
        if (i < reversed[i]) std::swap(data[i], data[reversed[i]]);

    for (std::size_t half = 1; half < n; half *= 2) {
        const std::size_t stride = n / (2 * half);
        for (std::size_t start = 0; start < n; start += 2 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> w = twiddles[k * stride];
                const double wr = w.real();
                const double wi = invert ? -w.imag() : w.imag();
                std::complex<double>& a = data[start + k];
                std::complex<double>& b = data[start + k + half];
                // Plain products: std::complex's operator* adds inf/NaN recovery we do not want.
                const double br = b.real() * wr - b.imag() * wi;
                const double bi = b.real() * wi + b.imag() * wr;
                b = {a.real() - br, a.imag() - bi};
                a = {a.real() + br, a.imag() + bi};
            }
        }
    }
}

} // namespace tovin
