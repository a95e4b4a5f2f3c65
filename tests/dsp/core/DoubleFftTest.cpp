/*
 * Checks DoubleFft at each power of two from 2 to 2048, first against a direct transform within a
 * tolerance and then, value for value, against a plain radix-2 transform. The helpers split a
 * complex vector into two arrays, run it through the DoubleFft object and copy the result back out
 * as complex values. Since the object holds its latest result, the last test can also check that
 * refused calls leave the earlier one standing. Random input comes from fixed seeds, so a failure
 * can be repeated.
 */
#include "dsp/core/DoubleFft.h"

#include "tests/support/TestFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace tovin {
namespace {

struct Split {
    std::vector<double> re, im;
};

Split split(const std::vector<std::complex<double>>& x) {
    Split s;
    for (const auto& v : x) {
        s.re.push_back(v.real());
        s.im.push_back(v.imag());
    }
    return s;
}

// Copies the result out of the object, so that a later transform on the same object cannot change
// values a test still compares.
std::vector<std::complex<double>> resultOf(const DoubleFft& fft) {
    std::vector<std::complex<double>> y(fft.size());
    for (std::size_t k = 0; k < y.size(); ++k) y[k] = {fft.real()[k], fft.imag()[k]};
    return y;
}

std::vector<std::complex<double>> transformed(DoubleFft& fft, const std::vector<std::complex<double>>& x, bool invert) {
    const Split s = split(x);
    EXPECT_TRUE(invert ? fft.inverse(s.re, s.im) : fft.forward(s.re, s.im));
    return resultOf(fft);
}

TEST(DoubleFft, MatchesDirectTransformAndInvertsAtEverySize) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::size_t n = 2; n <= 2048; n *= 2) {
        std::vector<std::complex<double>> x(n);
        for (auto& v : x) v = {uniform(rng), uniform(rng)};
        // The direct transform shares no butterfly or twiddle order with the class, so it checks
        // the definition itself, including the sign of the exponent.
        const auto expected = test::dft(std::span<const std::complex<double>>(x));
        DoubleFft fft(n);
        auto y = transformed(fft, x, false);
        // Round-off grows like log2(n) relative to the spectrum's size (about sqrt(n)).
        const double tolerance = 1e-13 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n) + 1);
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_LT(std::abs(y[k] - expected[k]), tolerance) << "size " << n << " bin " << k;
        // The computed spectrum goes back in, so the round trip closes only if inverse applies the
        // 1/n scale. The result is then about as large as x, which is why the limit below has no
        // sqrt(n) factor: about 1.1e-13 at n = 2048, against 5e-11 for the spectrum.
        y = transformed(fft, y, true);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_LT(std::abs(y[i] - x[i]), 1e-14 * std::log2(static_cast<double>(n) + 1)) << "size " << n;
    }
}

// The plain radix-2 transform: every butterfly rounded as written.
// The analysis publishes quantised values, so one changed rounding can change its output.
std::vector<std::complex<double>> writtenOutTransform(std::vector<std::complex<double>> data, bool invert) {
    const std::size_t n = data.size();
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < n) ++bits;
    for (std::size_t i = 0; i < n; ++i) {
        // r is i with its bits in reverse order: for n = 8, i = 3 (011) gives r = 6 (110). This
        // needs n to be a power of two.
        std::size_t r = 0;
        for (std::size_t b = 0; b < bits; ++b)
            if (i & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
        // Each pair is swapped only from its lower index; swapping again from the higher one would
        // undo it.
        if (i < r) std::swap(data[i], data[r]);
    }
    for (std::size_t half = 1; half < n; half *= 2) {
        for (std::size_t start = 0; start < n; start += 2 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                const double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half);
                const double wr = std::cos(angle);
                const double wi = invert ? -std::sin(angle) : std::sin(angle);
                const std::complex<double> a = data[start + k];
                const std::complex<double> b = data[start + half + k];
                double br = b.real() * wr - b.imag() * wi;
                double bi = b.real() * wi + b.imag() * wr;
                // The first three stages take the twiddles 1 and -i exactly.
                if (half <= 4 && k == 0) {
                    // The branch for 2 * k == half covers half = 2, k = 1 and half = 4, k = 2.
                    // There std::cos(-pi / 2) gives about 6e-17 instead of 0, which would leak
                    // into the sums. From half = 8 on, that rounded cosine is used as it is.
                    br = b.real();
                    bi = b.imag();
                } else if (half <= 4 && 2 * k == half) {
                    br = invert ? -b.imag() : b.imag();
                    bi = invert ? b.real() : -b.real();
                }
                data[start + half + k] = {a.real() - br, a.imag() - bi};
                data[start + k] = {a.real() + br, a.imag() + bi};
            }
        }
    }
    if (invert) {
        // n is a power of two, so 1/n is exact and the scaling adds no rounding of its own.
        const double scale = 1.0 / static_cast<double>(n);
        for (auto& v : data) v *= scale;
    }
    return data;
}

TEST(DoubleFft, RoundsEveryButterflyAsWrittenOut) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Both the baseline form and, where the processor has it, the AVX2 form.
    for (const bool allowAvx2 : {false, true})
        for (std::size_t n = 2; n <= 2048; n *= 2) {
            std::vector<std::complex<double>> x(n);
            for (auto& v : x) v = {uniform(rng), uniform(rng)};
            DoubleFft fft(n, allowAvx2);
            SCOPED_TRACE(fft.usesAvx2() ? "AVX2" : "SSE2");
            for (const bool invert : {false, true}) {
                const auto y = transformed(fft, x, invert);
                const auto expected = writtenOutTransform(x, invert);
                for (std::size_t k = 0; k < n; ++k) {
                    // Exact equality, with no tolerance: a fused multiply-add or a reordered sum
                    // in the class would show here. Zeros of opposite sign still compare equal.
                    ASSERT_EQ(y[k].real(), expected[k].real()) << "size " << n << " bin " << k << " inverse " << invert;
                    ASSERT_EQ(y[k].imag(), expected[k].imag()) << "size " << n << " bin " << k << " inverse " << invert;
                }
            }
            // A real input: the imaginary parts are zero.
            std::vector<double> real(n);
            for (std::size_t i = 0; i < n; ++i) real[i] = x[i].real();
            // An empty imaginary span stands for zeros, so the result must equal that of a complex
            // input whose imaginary parts are 0.0.
            ASSERT_TRUE(fft.forward(real, {}));
            std::vector<std::complex<double>> realComplex(n);
            for (std::size_t i = 0; i < n; ++i) realComplex[i] = {real[i], 0.0};
            const auto expectedReal = writtenOutTransform(realComplex, false);
            for (std::size_t k = 0; k < n; ++k) {
                ASSERT_EQ(fft.real()[k], expectedReal[k].real()) << "real input, size " << n << " bin " << k;
                ASSERT_EQ(fft.imag()[k], expectedReal[k].imag()) << "real input, size " << n << " bin " << k;
            }
        }
}

TEST(DoubleFft, RejectsBadSizes) {
    // Sizes below 2 and sizes that are not powers of two must throw from the constructor.
    for (const std::size_t n : {0u, 1u, 3u, 1000u, 2047u}) EXPECT_THROW(DoubleFft{n}, std::invalid_argument) << n;

    DoubleFft fft(8);
    const std::vector<double> wrong(4, 1.0), right(8, 1.0);
    ASSERT_TRUE(fft.forward(right, right));
    // The valid input gives 8 in real bin 0, so a refused call that cleared or overwrote the real
    // part would differ from this copy.
    const std::vector<double> before(fft.real().begin(), fft.real().end());
    EXPECT_FALSE(fft.forward(wrong, {}));
    EXPECT_FALSE(fft.inverse(wrong, {}));
    EXPECT_FALSE(fft.forward(right, wrong));
    EXPECT_FALSE(fft.forward(wrong, right));
    EXPECT_EQ(std::vector<double>(fft.real().begin(), fft.real().end()), before);
}

} // namespace
} // namespace tovin
