#pragma once
// The tests' one independent Fourier transform, in double precision, to check the product's
// transforms and to measure spectra: the defining sum (slow, exact to rounding) and a plain
// radix-2 transform with twiddles by repeated rotation (fast, for long signals).

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

namespace tovin::test {

// X[k] = sum over j of x[j] e^(-2 pi i j k / n), with n = `size` (x zero-padded up to it).
template <class T>
std::complex<double> dftBin(std::span<const T> x, std::size_t k, std::size_t size) {
    std::complex<double> sum = 0.0;
    for (std::size_t j = 0; j < x.size(); ++j) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>((j * k) % size) / static_cast<double>(size);
        sum += std::complex<double>(x[j]) * std::polar(1.0, angle);
    }
    return sum;
}

// Every bin of the defining sum.
template <class T>
std::vector<std::complex<double>> dft(std::span<const T> x) {
    std::vector<std::complex<double>> out(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) out[k] = dftBin(x, k, x.size());
    return out;
}

// In place, forward, unscaled; data.size() a power of two.
inline void fft(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = data[i + k], v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
            }
        }
    }
}

// Averaged power spectrum of x[0, count): Hann segments of `size` (a power of two), half
// overlapped; size / 2 + 1 bins.
template <class T>
std::vector<double> averagedPowerSpectrum(const T* x, std::size_t count, std::size_t size) {
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> segment(size);
    for (std::size_t start = 0; start + size <= count; start += size / 2) {
        for (std::size_t i = 0; i < size; ++i) {
            const double window =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size));
            segment[i] = window * static_cast<double>(x[start + i]);
        }
        fft(segment);
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(segment[k]);
    }
    return power;
}

} // namespace tovin::test
