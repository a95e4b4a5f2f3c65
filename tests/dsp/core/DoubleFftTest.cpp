#include "dsp/core/DoubleFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace tovin {
namespace {

std::vector<std::complex<double>> naiveDft(const std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * i) % n) / static_cast<double>(n);
            sum += x[i] * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

TEST(DoubleFft, MatchesDirectTransformAndInvertsAtEverySize) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::size_t n = 2; n <= 2048; n *= 2) {
        std::vector<std::complex<double>> x(n);
        for (auto& v : x) v = {uniform(rng), uniform(rng)};
        const auto expected = naiveDft(x);
        auto y = x;
        const DoubleFft fft(n);
        ASSERT_TRUE(fft.forward(y));
        // Round-off grows like log2(n) relative to the spectrum's size (about sqrt(n)).
        const double tolerance = 1e-13 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n) + 1);
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_LT(std::abs(y[k] - expected[k]), tolerance) << "size " << n << " bin " << k;
        ASSERT_TRUE(fft.inverse(y));
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_LT(std::abs(y[i] - x[i]), 1e-14 * std::log2(static_cast<double>(n) + 1)) << "size " << n;
    }
}

TEST(DoubleFft, RejectsBadSizes) {
    for (const std::size_t n : {0u, 1u, 3u, 1000u, 2047u})
        EXPECT_THROW(DoubleFft{n}, std::invalid_argument) << n;

    const DoubleFft fft(8);
    std::vector<std::complex<double>> wrong(4, {1.0, 0.0});
    EXPECT_FALSE(fft.forward(wrong));
    EXPECT_FALSE(fft.inverse(wrong));
    EXPECT_EQ(wrong[0], std::complex<double>(1.0, 0.0));
}

} // namespace
} // namespace tovin
